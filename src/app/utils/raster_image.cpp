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

DecodedPicture decodeRasterImage(QByteArray bytes,
                                 const std::function<QSize(QSize own)> &scaledSize)
{
    const std::optional<RasterFormat> format = rasterFormatOf(bytes);
    if (!format) {
        return {{}, QStringLiteral("the data is not a PNG, JPEG, GIF, BMP or WebP picture")};
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the reader of that format: never one that the content or a name would pick.
    QImageReader reader(&buffer, readerFormat(*format));
    reader.setAutoDetectImageFormat(false);
    const QSize own = reader.size();
    if (!own.isValid()) {
        return {{}, QStringLiteral("the data is not a picture: %1").arg(reader.errorString())};
    }
    if (own.width() > kMaxPictureSide || own.height() > kMaxPictureSide ||
        qint64(own.width()) * own.height() > kMaxPicturePixels) {
        return {{},
                QStringLiteral("the picture is %1 x %2 pixels, more than the limit")
                    .arg(own.width())
                    .arg(own.height())};
    }
    if (scaledSize) {
        const QSize scaled = scaledSize(own);
        if (scaled.isValid() && scaled != own) {
            reader.setScaledSize(scaled);
        }
    }
    QImage image;
    if (!reader.read(&image)) {
        return {{}, reader.errorString()};
    }
    return {image, {}};
}
