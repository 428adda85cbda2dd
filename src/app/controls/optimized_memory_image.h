#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <optional>

// How a picture is fitted into its box.
enum class ImageFit { Contain, Cover, Fill };

// The size at which a picture is decoded: cacheWidth when given, else the box width in device
// pixels; the box height in device pixels. A size that is missing, infinite or not above 0 sets
// nothing.
struct DecodeSize
{
    std::optional<int> width;
    std::optional<int> height;
};
DecodeSize imageDecodeSize(std::optional<double> width, std::optional<double> height,
                           std::optional<int> cacheWidth, double devicePixelRatio);

// Decodes bytes at the decode size (never larger than the picture; a dimension that is not set
// follows the picture's proportions). A null image when the bytes cannot be decoded.
QImage decodeImageBytes(const QByteArray &bytes, const DecodeSize &size);

// Shows a picture held as bytes, decoded at the size at which it is displayed, centred in its
// box and fitted by fit. Undecodable bytes leave the box empty.
class OptimizedMemoryImage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptimizedMemoryImage)

public:
    struct Fields
    {
        QByteArray bytes;
        std::optional<double> width;
        std::optional<double> height;
        ImageFit fit = ImageFit::Contain;
        Qt::TransformationMode filterQuality = Qt::SmoothTransformation;
        std::optional<int> cacheWidth;
    };

    explicit OptimizedMemoryImage(Fields fields, QWidget *parent = nullptr);

    // The decoded picture (null until first shown, or when undecodable).
    QImage image() const { return m_image; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void decode();
    double ratio() const;

    Fields m_fields;
    QImage m_image;
    double m_decodedAtRatio = 0;
};
