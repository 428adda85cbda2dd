#include "utils/raster_image.h"

#include <QBuffer>
#include <QImageReader>

std::optional<RasterFormat> rasterFormatOf(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8))) {
        return RasterFormat::Png;
    }
    if (bytes.startsWith(QByteArrayView("\xFF\xD8\xFF", 3))) {
        return RasterFormat::Jpeg;
    }
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        return RasterFormat::Gif;
    }
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.sliced(8, 4) == "WEBP") {
        return RasterFormat::WebP;
    }
    if (bytes.size() >= 26 && bytes.startsWith("BM")) {
        return RasterFormat::Bmp;
    }
    return std::nullopt;
}

namespace {

QByteArray readerFormat(RasterFormat format)
{
    switch (format) {
    case RasterFormat::Png:
        return "png";
    case RasterFormat::Jpeg:
        return "jpeg";
    case RasterFormat::Gif:
        return "gif";
    case RasterFormat::Bmp:
        return "bmp";
    case RasterFormat::WebP:
        return "webp";
    }
    return {};
}

} // namespace

namespace {

// Sets reader on buffer for the raster format of the bytes' signature only (never one that
// the content or a name would pick) and reads the picture's own size from its header. An error
// when the bytes are no picture of those formats or the picture is over the limits.
std::optional<QString> readHeader(QBuffer &buffer, QImageReader &reader, QSize &own)
{
    const std::optional<RasterFormat> format = rasterFormatOf(buffer.data());
    if (!format) {
        return QStringLiteral("the data is not a PNG, JPEG, GIF, BMP or WebP picture");
    }
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setFormat(readerFormat(*format));
    reader.setAutoDetectImageFormat(false);
    own = reader.size();
    if (!own.isValid()) {
        return QStringLiteral("the data is not a picture: %1").arg(reader.errorString());
    }
    if (own.width() > kMaxPictureSide || own.height() > kMaxPictureSide ||
        qint64(own.width()) * own.height() > kMaxPicturePixels) {
        return QStringLiteral("the picture is %1 x %2 pixels, more than the limit")
            .arg(own.width())
            .arg(own.height());
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> rasterImageProblem(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    QImageReader reader;
    QSize own;
    return readHeader(buffer, reader, own);
}

DecodedPicture decodeRasterImage(QByteArray bytes,
                                 const std::function<QSize(QSize own)> &scaledSize)
{
    QBuffer buffer(&bytes);
    QImageReader reader;
    QSize own;
    if (const std::optional<QString> problem = readHeader(buffer, reader, own)) {
        return {{}, *problem, {}};
    }
    if (scaledSize) {
        const QSize scaled = scaledSize(own);
        if (scaled.isValid() && scaled != own) {
            reader.setScaledSize(scaled);
        }
    }
    QImage image;
    if (!reader.read(&image)) {
        return {{}, reader.errorString(), own};
    }
    return {image, {}, own};
}
