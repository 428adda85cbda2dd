#include "providers/image_embed.h"

#include "constants/colors.h"
#include "providers/embed_data.h"
#include "richtext/controller.h"
#include "ui/navigator.h"
#include "utils/raster_image.h"
#include "utils/worker_thread.h"

#include <QApplication>
#include <QCache>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFuture>
#include <QHash>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

Q_LOGGING_CATEGORY(lcImageEmbed, "tundro.image_embed")

namespace {

int g_decodeCount = 0;

// The size to decode a picture of its own size at, to be drawn height device pixels high (its
// own size for 0, or when it is no higher).
QSize decodeSizeFor(QSize own, int height)
{
    if (height <= 0 || own.height() <= height) {
        return own;
    }
    const int width = std::max(1, int(std::lround(double(own.width()) * height / own.height())));
    return {width, height};
}

// The picture's bytes of a data URL, or the error that says why the URL is not drawn.
struct UrlBytes
{
    QByteArray bytes;
    QString error;
};

UrlBytes bytesOfDataUrl(const QString &url)
{
    const qsizetype comma = url.lastIndexOf(QLatin1Char(','));
    const QString header = comma < 0 ? QString() : url.left(comma);
    if (!header.startsWith(QLatin1String("data:image/")) ||
        !header.endsWith(QLatin1String(";base64"))) {
        return {{}, QStringLiteral("only data:image/...;base64 URLs are shown")};
    }
    if (url.size() - comma - 1 > kMaxImageBase64Chars) {
        return {{}, QStringLiteral("the picture is too large")};
    }
    auto bytes = QByteArray::fromBase64Encoding(QStringView(url).sliced(comma + 1).toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) {
        return {{}, QStringLiteral("the picture's data is not base64")};
    }
    return {std::move(*bytes), {}};
}

DecodedImage decodeBytes(const UrlBytes &source, int height)
{
    if (!source.error.isEmpty()) {
        return {{}, source.error, {}};
    }
    // Raster formats only, by the bytes' own signature: whatever the URL names, an SVG or any
    // other format that could read files or the network is refused. Formats that can (JPEG)
    // decode straight at the smaller size.
    DecodedPicture decoded =
        decodeRasterImage(source.bytes, [height](QSize own) { return decodeSizeFor(own, height); });
    return {std::move(decoded.image), std::move(decoded.error), decoded.own};
}

// A decoded picture and the height it was decoded for (0: its own size).
struct CachedImage
{
    DecodedImage decoded;
    int height = 0;

    // Whether it can be drawn height device pixels high without decoding it again.
    bool serves(int wanted) const
    {
        if (decoded.image.isNull() || height == 0) {
            return true;
        }
        return (wanted > 0 && wanted <= height) || decoded.image.size() == decoded.own;
    }
};

// Decoded pictures by data URL, least recently used out first once their bytes (and their
// URLs') pass the limit.
struct ImageCache
{
    QCache<QString, CachedImage> entries{kDefaultImageCacheBytes};
};

ImageCache &imageCache()
{
    static ImageCache cache;
    return cache;
}

qsizetype cacheCost(const QString &url, const DecodedImage &decoded)
{
    return qsizetype(decoded.image.sizeInBytes()) + url.size() * qsizetype(sizeof(QChar)) + 1;
}

// The cached picture of url when it can be drawn height device pixels high.
std::optional<DecodedImage> cachedImage(const QString &url, int height)
{
    if (const CachedImage *found = imageCache().entries.object(url);
        found && found->serves(height)) {
        return found->decoded;
    }
    return std::nullopt;
}

DecodedImage keepDecoded(const QString &url, int height, DecodedImage decoded)
{
    ++g_decodeCount;
    // A picture larger than the whole cache is drawn, just not kept.
    const qsizetype cost = cacheCost(url, decoded);
    imageCache().entries.insert(url, new CachedImage{decoded, height}, cost);
    return decoded;
}

// A decode of a picture at one size running on the picture workers, which every view that asks
// for the same picture at the same size meanwhile joins; its result is written by the worker
// before done finishes.
struct DecodeInFlight
{
    QFuture<void> done;
    std::shared_ptr<DecodedImage> result;
};

// The decodes running now, by URL and height. Touched only on the UI thread.
QHash<std::pair<QString, int>, DecodeInFlight> &decodesInFlight()
{
    static QHash<std::pair<QString, int>, DecodeInFlight> running;
    return running;
}

// The picture of url decoded height device pixels high on a picture worker and kept in the cache:
// a second request while the first runs waits for the same decode instead of starting another.
// The first request to resume keeps the picture; a request whose view is gone by then is still
// finished, and its caller drops what it got.
QCoro::Task<DecodedImage> decodeOnWorkers(QString url, int height)
{
    const std::pair<QString, int> key(url, height);
    auto found = decodesInFlight().constFind(key);
    if (found == decodesInFlight().constEnd()) {
        auto result = std::make_shared<DecodedImage>();
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        found = decodesInFlight().insert(key, DecodeInFlight{promise->future(), result});
        pictureWorkers().start([url, height, result, promise] {
            *result = decodeBytes(bytesOfDataUrl(url), height);
            promise->finish();
        });
    }
    const DecodeInFlight decoding = *found;
    co_await decoding.done;
    if (const auto kept = decodesInFlight().constFind(key);
        kept != decodesInFlight().constEnd() && kept->result == decoding.result) {
        decodesInFlight().erase(kept);
        co_return keepDecoded(url, height, *decoding.result);
    }
    co_return *decoding.result;
}

// The enlarged view shows pictures decoded at most this many device pixels high.
constexpr int kEnlargedDecodeHeight = 1200;

// Data texts longer than this (a picture file of some 190 KB) are read and decoded on the
// picture workers: the document is laid out and painted at once with a placeholder as high as
// the picture, which the picture replaces when it is ready.
constexpr qsizetype kDeferredDataChars = 256 * 1024;

// Draws one picture scaled to a height, keeping its proportions. The picture it holds is decoded
// for that height; a tap decodes a larger one for the enlarged view. Until its picture is set
// (or found not to be one) it draws a placeholder of the same height.
class ImageView final : public richtext::EmbedView, public std::enable_shared_from_this<ImageView>
{
public:
    explicit ImageView(qreal height)
        : m_height(height)
    {}
    ImageView(QString url, DecodedImage decoded, qreal height)
        : m_height(height)
    {
        setPicture(std::move(url), std::move(decoded));
    }

    void setPicture(QString url, DecodedImage decoded)
    {
        m_url = std::move(url);
        m_image = std::move(decoded.image);
        m_own = decoded.own.isValid() ? decoded.own : m_image.size();
        m_scaled = QImage();
    }
    void setError(std::shared_ptr<richtext::EmbedView> error) { m_error = std::move(error); }
    bool isPending() const { return m_image.isNull() && !m_error; }

    QSizeF size() const override
    {
        if (m_error) {
            return m_error->size();
        }
        if (isPending()) {
            return {m_height * 4 / 3, m_height + 8};
        }
        const qreal width = m_own.height() > 0 ? m_height * m_own.width() / m_own.height() : 0;
        return {width, m_height + 8};
    }

    void paint(QPainter *painter, const QRectF &rect) const override
    {
        if (m_error) {
            m_error->paint(painter, rect);
            return;
        }
        const QRectF target(rect.left(), rect.top() + 4, rect.width(), m_height);
        if (isPending()) {
            // A tile as large as the picture that says it is on its way.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(Colors::divider);
            painter->drawRoundedRect(target, 4, 4);
            painter->setPen(Colors::mutedText);
            const QRectF label = target.adjusted(4, 4, -4, -4);
            painter->drawText(label, Qt::AlignCenter,
                              painter->fontMetrics().elidedText(
                                  QStringLiteral("Loading…"), Qt::ElideRight, int(label.width())));
            painter->restore();
            return;
        }
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize pixels = (target.size() * ratio).toSize();
        if (m_scaled.size() != pixels) {
            m_scaled = m_image.size() == pixels
                           ? m_image
                           : m_image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        painter->drawImage(target, m_scaled);
    }

    Qt::CursorShape cursorShape() const override
    {
        return m_image.isNull() ? Qt::IBeamCursor : Qt::PointingHandCursor;
    }

    void tap(const richtext::EmbedContext &context) override
    {
        if (m_image.isNull()) {
            return;
        }
        if (m_url.size() > kDeferredDataChars) {
            if (!m_enlarging) {
                m_enlarging = true;
                QCoro::connect(enlargeLater(weak_from_this(), context.widget), context.widget,
                               [] {});
            }
            return;
        }
        const DecodedImage enlarged = imageFromDataUrl(m_url, kEnlargedDecodeHeight);
        showEnlargedImage(context.widget, enlarged.image.isNull() ? m_image : enlarged.image);
    }

private:
    // The enlarged view of a large picture, decoded on a picture worker and shown over widget
    // when the view and widget are both still there and widget is shown.
    static QCoro::Task<> enlargeLater(std::weak_ptr<ImageView> view, QPointer<QWidget> widget)
    {
        QString url;
        QImage drawn;
        if (const std::shared_ptr<ImageView> tapped = view.lock()) {
            url = tapped->m_url;
            drawn = tapped->m_image;
        } else {
            co_return;
        }
        DecodedImage enlarged;
        if (std::optional<DecodedImage> cached = cachedImage(url, kEnlargedDecodeHeight)) {
            enlarged = *std::move(cached);
        } else {
            QCoro::Task<DecodedImage> decoding = decodeOnWorkers(url, kEnlargedDecodeHeight);
            enlarged = co_await std::move(decoding);
        }
        const std::shared_ptr<ImageView> shown = view.lock();
        if (!shown) {
            co_return;
        }
        shown->m_enlarging = false;
        if (widget && widget->isVisible()) {
            showEnlargedImage(widget, enlarged.image.isNull() ? drawn : enlarged.image);
        }
    }

    QString m_url;
    QImage m_image;
    QSize m_own;
    bool m_enlarging = false;
    qreal m_height;
    mutable QImage m_scaled;
    std::shared_ptr<richtext::EmbedView> m_error;
};

// Lays the controller's document out again, so that views whose size changed are measured anew.
void relayout(richtext::Controller *controller)
{
    QTextDocument *document = controller->textDocument();
    document->markContentsDirty(0, document->characterCount());
}

// The picture's URL read from an embed's data text, or why it could not be read.
struct ReadUrl
{
    QString url;
    QString error;
};

// Reads the data text of a large picture, and then its bytes and their decoding, on the picture
// workers; sets the picture (or the error view) on view and lays the document out again. The UI
// thread only looks the URL up in the cache of decoded pictures and keeps what was decoded. The
// work finishes once started; only its showing is dropped when the view or the controller is
// gone meanwhile.
QCoro::Task<> decodeLater(std::weak_ptr<ImageView> view, QString dataText, int pixels,
                          richtext::EmbedContext context)
{
    const QPointer<richtext::Controller> controller = context.controller;
    context.controller = nullptr;
    context.widget = nullptr;
    // Shown on a later turn of the event loop, never at once: a job that ended before it was
    // awaited resumes this coroutine inside build(), that is inside the layout that asked for
    // the view, and laying the document out again there corrupts that layout.
    const auto show = [&view, &controller, &context](const QString &url, DecodedImage decoded) {
        if (!controller) {
            return;
        }
        QTimer::singleShot(
            0, controller.data(), [view, controller, context, url, decoded = std::move(decoded)] {
                const std::shared_ptr<ImageView> shown = view.lock();
                if (!shown || !controller) {
                    return;
                }
                if (decoded.image.isNull()) {
                    shown->setError(ImageEmbedBuilder().errorView(context, decoded.error));
                } else {
                    shown->setPicture(url, decoded);
                }
                relayout(controller);
            });
    };

    QCoro::Task<ReadUrl> reading = runOnWorkerThread(
        [dataText = std::move(dataText)] {
            QString error;
            std::optional<ImageData> data = ImageData::fromJsonText(dataText, &error);
            return data ? ReadUrl{std::move(data->url), {}} : ReadUrl{{}, std::move(error)};
        },
        &pictureWorkers());
    const ReadUrl read = co_await std::move(reading);
    if (view.expired() || !controller) {
        co_return;
    }
    if (!read.error.isEmpty()) {
        show({}, {{}, read.error, {}});
        co_return;
    }
    if (std::optional<DecodedImage> cached = cachedImage(read.url, pixels)) {
        show(read.url, *std::move(cached));
        co_return;
    }
    QCoro::Task<DecodedImage> decoding = decodeOnWorkers(read.url, pixels);
    DecodedImage decoded = co_await std::move(decoding);
    show(read.url, std::move(decoded));
}

} // namespace

QThreadPool &pictureWorkers()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(2);
        pool.setExpiryTimeout(30'000);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

DecodedImage imageFromDataUrl(const QString &url, int height)
{
    if (std::optional<DecodedImage> cached = cachedImage(url, height)) {
        return *std::move(cached);
    }
    return keepDecoded(url, height, decodeBytes(bytesOfDataUrl(url), height));
}

void setImageCacheLimitForTesting(qint64 bytes)
{
    imageCache().entries.setMaxCost(qsizetype(std::max<qint64>(bytes, 0)));
}

qint64 imageCacheBytes()
{
    return imageCache().entries.totalCost();
}

int imageDecodeCount()
{
    return g_decodeCount;
}

QString ImageEmbedBuilder::key() const
{
    return kImageEmbed;
}

QString ImageEmbedBuilder::toPlainText(const richtext::Embed &) const
{
    return QStringLiteral("<image>");
}

std::shared_ptr<richtext::EmbedView>
ImageEmbedBuilder::build(const richtext::EmbedContext &context) const
{
    const QString dataText = context.embed.dataText();
    const int fontSize = QFontInfo(context.font).pixelSize();
    // Decoded for the height it is drawn at on the screen that shows it.
    const qreal height = 6.0 * fontSize;
    const qreal ratio =
        context.widget ? context.widget->devicePixelRatioF() : qApp->devicePixelRatio();
    const int pixels = int(std::ceil(height * ratio));
    if (dataText.size() > kDeferredDataChars && fontSize > 0) {
        auto view = std::make_shared<ImageView>(height);
        QCoro::connect(decodeLater(view, dataText, pixels, context), context.controller, [] {});
        return view;
    }
    QString error;
    const auto data = ImageData::fromJsonText(dataText, &error);
    if (!data) {
        return errorView(context, error);
    }
    if (fontSize <= 0) {
        return errorView(context, QStringLiteral("the surrounding style has no font size"));
    }
    DecodedImage decoded = imageFromDataUrl(data->url, pixels);
    if (decoded.image.isNull()) {
        return errorView(context, decoded.error);
    }
    return std::make_shared<ImageView>(data->url, std::move(decoded), height);
}

ImagePicker systemImagePicker(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    return [owner]() -> QCoro::Task<std::optional<QString>> {
        const QString path = QFileDialog::getOpenFileName(
            owner, QStringLiteral("Choose a picture"), QString(),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
        if (path.isEmpty()) {
            co_return std::nullopt;
        }
        co_return path;
    };
}

namespace {

// What a chosen file makes: the text of its embed, or why it is refused (logged) and the message
// that tells the user.
struct EncodedFile
{
    QString dataText;
    QString reason;
    QString message;
};

// Reads the file at path and encodes it as an image embed's data text; runs on a picture
// worker. quoted is the file's name as the user's messages give it.
EncodedFile encodeImageFile(const QString &path, const QString &quoted)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {{}, file.errorString(), quoted + QStringLiteral(" could not be read")};
    }
    const EncodedFile tooLarge{
        {},
        QStringLiteral("the file is larger than %1 bytes").arg(kMaxImageFileBytes),
        quoted + QStringLiteral(" is too large to insert (more than %1 MB)")
                     .arg(kMaxImageFileBytes / (1024 * 1024))};
    if (file.size() > kMaxImageFileBytes) {
        return tooLarge;
    }
    QByteArray bytes;
    bytes.reserve(file.size());
    // A piece at a time, so that a file that grows while it is read stops at the limit.
    constexpr qint64 kPiece = 1024 * 1024;
    for (;;) {
        const QByteArray piece = file.read(kPiece);
        if (file.error() != QFileDevice::NoError) {
            return {{}, file.errorString(), quoted + QStringLiteral(" could not be read")};
        }
        if (piece.isEmpty()) {
            break;
        }
        bytes += piece;
        if (bytes.size() > kMaxImageFileBytes) {
            return tooLarge;
        }
    }
    // A document holds only pictures that its views can draw whole: a file that is no picture
    // by its own bytes (whatever its name says), a picture too large to decode, or one whose data
    // is damaged or cut short is refused here, read through to its end, instead of being drawn
    // as an error or half grey in every view of the document.
    if (const std::optional<PictureProblem> problem = wholePictureProblem(bytes)) {
        switch (problem->kind) {
        case PictureProblem::Kind::TooLarge:
            return {{},
                    problem->reason,
                    quoted + QStringLiteral(" is too large to insert (%1 x %2 pixels; at most %3 "
                                            "pixels a side and %4 megapixels in all)")
                                 .arg(problem->size.width())
                                 .arg(problem->size.height())
                                 .arg(kMaxPictureSide)
                                 .arg(kMaxPicturePixels / (1024 * 1024))};
        case PictureProblem::Kind::Damaged:
            return {{},
                    problem->reason,
                    quoted + QStringLiteral(" is damaged or incomplete and cannot be inserted")};
        case PictureProblem::Kind::NotAPicture:
            break;
        }
        return {
            {}, problem->reason, quoted + QStringLiteral(" is not a picture that can be shown")};
    }
    const QString name = QFileInfo(path).fileName();
    const qsizetype lastDot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype firstDot = name.indexOf(QLatin1Char('.'));
    const QString extension = lastDot < 0 ? name : name.mid(lastDot + 1);
    ImageData data;
    data.url = QStringLiteral("data:image/") + extension + QStringLiteral(";base64,") +
               QLatin1StringView(bytes.toBase64());
    data.alt = firstDot < 0 ? name : name.left(firstDot);
    return {data.toJsonText(), {}, {}};
}

} // namespace

QCoro::Task<ImageInsertion> insertImageFile(richtext::Controller *controller, QString path)
{
    QPointer<richtext::Controller> target(controller);
    if (!target) {
        co_return ImageInsertion{};
    }
    const QString name = QFileInfo(path).fileName();
    const QString quoted = QChar(0x201C) + name + QChar(0x201D);
    // The field may be given another document (another question shown) while the file is read:
    // the picture then belongs to none of them.
    bool reloaded = false;
    QObject watch;
    QObject::connect(target, &richtext::Controller::documentLoaded, &watch,
                     [&reloaded] { reloaded = true; });

    QCoro::Task<EncodedFile> encoding = runOnWorkerThread(
        [path, quoted] { return encodeImageFile(path, quoted); }, &pictureWorkers());
    const EncodedFile encoded = co_await std::move(encoding);
    if (!encoded.reason.isEmpty()) {
        qCDebug(lcImageEmbed).noquote() << "Image embed failed: " + encoded.reason;
        co_return ImageInsertion{false, encoded.message};
    }
    if (!target || reloaded) {
        qCDebug(lcImageEmbed).noquote()
            << "Image embed failed: the field changed while " + quoted + " was read";
        co_return ImageInsertion{};
    }
    const int base = target->selection().base;
    target->replaceText(base, 0, richtext::Embed(kImageEmbed, encoded.dataText),
                        richtext::Selection::collapsed(base + 1));
    co_return ImageInsertion{true, {}};
}

QCoro::Task<QString> insertImageFromDevice(richtext::Controller *controller, ImagePicker picker)
{
    QPointer<richtext::Controller> target(controller);
    const std::optional<QString> path = co_await picker();
    if (!path || !target) {
        co_return QString();
    }
    QCoro::Task<ImageInsertion> insertion = insertImageFile(target, *path);
    const ImageInsertion inserted = co_await std::move(insertion);
    co_return inserted.refusal;
}

// ---- enlarged view ----

void showEnlargedImage(QWidget *context, const QImage &image)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator || image.isNull()) {
        qCDebug(lcImageEmbed) << "no navigator to show the enlarged picture on";
        return;
    }
    DialogOptions options;
    options.barrierDismissible = true; // a tap outside closes it
    navigator->showDialog(new EnlargedImageView(image), options);
}

EnlargedImageView::EnlargedImageView(QImage image, QWidget *parent)
    : QWidget(parent)
    , m_image(std::move(image))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::OpenHandCursor);
}

QSize EnlargedImageView::sizeHint() const
{
    // 600 x 500 for the picture, a margin of 12, at least 16 from the window's edges.
    QSize size(600 + 24, 500 + 24);
    if (const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr) {
        size = size.boundedTo(window->size() - QSize(32, 32));
    }
    return size;
}

void EnlargedImageView::setZoom(qreal zoom)
{
    m_zoom = std::clamp(zoom, 0.5, 4.0);
    update();
}

void EnlargedImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath panel;
    panel.addRoundedRect(rect(), 12, 12);
    painter.fillPath(panel, Colors::imagePanel);
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    painter.setClipRect(area);
    QSizeF fitted = m_image.size().scaled(area.size().toSize(), Qt::KeepAspectRatio);
    fitted *= m_zoom;
    const QRectF target(area.center() - QPointF(fitted.width(), fitted.height()) / 2 + m_pan,
                        fitted);
    painter.drawImage(target, m_image);
}

void EnlargedImageView::wheelEvent(QWheelEvent *event)
{
    setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
    event->accept();
}

void EnlargedImageView::mousePressEvent(QMouseEvent *event)
{
    m_dragStart = event->position() - m_pan;
    event->accept();
}

void EnlargedImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        m_pan = event->position() - m_dragStart;
        update();
    }
    event->accept();
}
