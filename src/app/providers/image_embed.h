#pragma once

#include "richtext/embed_builder.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QThreadPool;

namespace richtext {
class Controller;
}

// Pictures inside documents: image embeds whose data is an ImageData with a data URL. Only
// "data:image/<type>;base64,<data>" URLs are drawn, and only as PNG, JPEG, GIF, BMP or WebP
// chosen from the bytes' own signature (utils/raster_image); nothing is ever fetched or read
// from a file. Sizes are capped before anything is allocated for them.
inline constexpr qint64 kMaxImageFileBytes = 16 * 1024 * 1024;
inline constexpr qsizetype kMaxImageBase64Chars = (kMaxImageFileBytes / 3 + 1) * 4;
// What the decoded pictures of documents may hold in memory together.
inline constexpr qint64 kDefaultImageCacheBytes = 256 * 1024 * 1024;

struct DecodedImage
{
    QImage image; // null when the URL could not be drawn
    QString error;
    QSize own; // the picture's own size (invalid when its header could not be read)
};

// The picture of a data URL decoded height device pixels high (at its own size when it is
// smaller, or when height is 0), kept in a cache shared by the whole application: equal URLs
// share one decoded picture, decoded the first time it is asked for and again only when it is
// asked for larger than it was decoded (the smaller sizes are drawn from it). The cache holds at
// most its limit of bytes; the least recently drawn pictures leave it first and are decoded again
// when they are drawn next.
DecodedImage imageFromDataUrl(const QString &url, int height = 0);
void setImageCacheLimitForTesting(qint64 bytes);
// The worker threads that read, encode and decode large pictures away from the UI thread. The
// cache above is touched only on the UI thread.
QThreadPool &pictureWorkers();
// The bytes the cache holds now, and how many times a URL was decoded so far (its misses).
qint64 imageCacheBytes();
int imageDecodeCount();

// Draws "image" embeds: the picture 6 times the surrounding font size high, centred, 4 pixels
// above and below; a tap opens the enlarged view. Plain text "<image>". A large picture is read
// and decoded on a picture worker: its view draws a placeholder of the same size until then.
class ImageEmbedBuilder final : public richtext::EmbedBuilder
{
public:
    QString key() const override;
    std::shared_ptr<richtext::EmbedView>
    build(const richtext::EmbedContext &context) const override;
    QString toPlainText(const richtext::Embed &embed) const override;
};

// Asks the user for one image file; nullopt when cancelled.
using ImagePicker = std::function<QCoro::Task<std::optional<QString>>()>;
// The platform's file dialog for image files.
ImagePicker systemImagePicker(QWidget *parent);

// What became of a chosen picture file: inserted, or refused with the message that tells the
// user why (it names the file).
struct ImageInsertion
{
    bool inserted = false;
    QString refusal;

    explicit operator bool() const { return inserted; }
};

// Inserts a picture chosen with picker at the base of the controller's selection (a selected
// range stays, after the picture) and puts the caret just after it. The file is read, checked and
// encoded on a picture worker, so a photograph of many megabytes never holds the window; the
// bytes stored are the file's own. A file that cannot be read, is too large (in bytes, or in
// pixels: the message gives its size), is no picture that can be shown by its own bytes (a text
// file named .png), or whose picture is damaged or cut short (read through to its end) is
// refused: it is logged ("Image embed failed: ..."), changes nothing, and its message is the
// result (empty when the picture went in or nothing was picked). A field that is closed or
// loaded with another document while the file is read takes nothing. A failing picker passes its
// failure on.
QCoro::Task<QString> insertImageFromDevice(richtext::Controller *controller, ImagePicker picker);
// The same for a file already chosen.
QCoro::Task<ImageInsertion> insertImageFile(richtext::Controller *controller, QString path);

// The enlarged view of a picture: an in-window dialog over the navigator of context that zooms
// (0.5 to 4 times) and pans, and closes with a tap outside it.
void showEnlargedImage(QWidget *context, const QImage &image);

class EnlargedImageView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnlargedImageView)

public:
    explicit EnlargedImageView(QImage image, QWidget *parent = nullptr);

    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    qreal m_zoom = 1.0;
    QPointF m_pan;
    QPointF m_dragStart;
};
