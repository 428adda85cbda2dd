#include "utils/raster_image.h"

#include "utils/gif_check.h"
#include "utils/jpeg_check.h"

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
// the content or a name would pick) and reads the picture's own size from its header. A problem
// when the bytes are no picture of those formats or the picture is over the limits.
std::optional<PictureProblem> readHeader(QBuffer &buffer, QImageReader &reader, QSize &own)
{
    const std::optional<RasterFormat> format = rasterFormatOf(buffer.data());
    if (!format) {
        return PictureProblem{
            PictureProblem::Kind::NotAPicture,
            QStringLiteral("the data is not a PNG, JPEG, GIF, BMP or WebP picture"),
            {}};
    }
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setFormat(readerFormat(*format));
    reader.setAutoDetectImageFormat(false);
    own = reader.size();
    if (!own.isValid()) {
        return PictureProblem{
            PictureProblem::Kind::NotAPicture,
            QStringLiteral("the data is not a picture: %1").arg(reader.errorString()),
            {}};
    }
    if (own.width() > kMaxPictureSide || own.height() > kMaxPictureSide ||
        qint64(own.width()) * own.height() > kMaxPicturePixels) {
        return PictureProblem{PictureProblem::Kind::TooLarge,
                              QStringLiteral("the picture is %1 x %2 pixels, more than the limit")
                                  .arg(own.width())
                                  .arg(own.height()),
                              own};
    }
    return std::nullopt;
}

// The size a picture is decoded at to be read through: its own, or within a square of this
// side where the format decodes smaller without skipping data.
constexpr int kCheckSide = 512;

// The file size a BMP's header gives ("bfSize", little-endian at offset 2), 0 when it gives
// none.
quint32 bmpDeclaredSize(const QByteArray &bytes)
{
    const auto byte = [&bytes](int i) {
        return quint32(quint8(bytes.at(i)));
    };
    return byte(2) | byte(3) << 8 | byte(4) << 16 | byte(5) << 24;
}

} // namespace

std::optional<PictureProblem> wholePictureProblem(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    QImageReader reader;
    QSize own;
    if (std::optional<PictureProblem> problem = readHeader(buffer, reader, own)) {
        return problem;
    }
    const RasterFormat format = *rasterFormatOf(bytes);
    const auto damaged = [&own](const QString &reason) {
        return PictureProblem{PictureProblem::Kind::Damaged, reason, own};
    };
    if (format == RasterFormat::Jpeg) {
        const JpegCheck check = checkJpegStream(bytes);
        if (check.stream == JpegStream::CutShort) {
            return damaged(QStringLiteral("the JPEG data ends before the picture does"));
        }
        if (check.stream == JpegStream::Damaged) {
            return damaged(QStringLiteral("the JPEG data cannot be read: ") + check.detail);
        }
        if (check.stream == JpegStream::Whole) {
            return std::nullopt;
        }
        // Without libjpeg of its own, Qt's reader decides below.
    }
    if (format == RasterFormat::Gif) {
        const GifCheck check = checkGifStream(bytes);
        if (check.stream == GifStream::CutShort) {
            return damaged(QStringLiteral("the GIF data ends before the picture does: ") +
                           check.detail);
        }
        if (check.stream == GifStream::Damaged) {
            return damaged(QStringLiteral("the GIF data cannot be read: ") + check.detail);
        }
        // Whole, or without giflib: Qt's reader decides below.
    }
    if (format == RasterFormat::Bmp) {
        const quint32 declared = bmpDeclaredSize(bytes);
        if (declared > quint32(bytes.size())) {
            return damaged(QStringLiteral("the BMP file has %1 of the %2 bytes its header gives")
                               .arg(bytes.size())
                               .arg(declared));
        }
    }
    if (own.width() > kCheckSide || own.height() > kCheckSide) {
        reader.setScaledSize(own.scaled(kCheckSide, kCheckSide, Qt::KeepAspectRatio));
    }
    QImage image;
    if (!reader.read(&image)) {
        return damaged(QStringLiteral("the picture's data cannot be read: ") +
                       reader.errorString());
    }
    return std::nullopt;
}

DecodedPicture decodeRasterImage(QByteArray bytes,
                                 const std::function<QSize(QSize own)> &scaledSize)
{
    QBuffer buffer(&bytes);
    QImageReader reader;
    QSize own;
    if (const std::optional<PictureProblem> problem = readHeader(buffer, reader, own)) {
        return {{}, problem->reason, {}};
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
