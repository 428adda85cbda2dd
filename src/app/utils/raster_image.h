#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// Pictures from documents and records are decoded only as raster formats, chosen from the
// bytes' own signature (never from a file name or a declared type). Formats that can refer to
// other files or the network (SVG and the like) are never decoded, so a picture reads nothing
// but its own bytes.
enum class RasterFormat { Png, Jpeg, Gif, Bmp, WebP };

std::optional<RasterFormat> rasterFormatOf(QByteArrayView bytes);

// Pictures larger than this are refused before anything is allocated for them.
inline constexpr int kMaxPictureSide = 8192;
inline constexpr qint64 kMaxPicturePixels = 32 * 1024 * 1024;

struct DecodedPicture
{
    QImage image; // null when the bytes could not be decoded
    QString error;
    QSize own; // the picture's own size, as its header gives it (invalid when unread)
};

// Why bytes are no picture that decodeRasterImage would decode, judged from their signature and
// their header alone (the format, and a size within the limits above), without decoding the
// pixels; none when they are one. What passes decodes unless the pixel data itself is damaged.
std::optional<QString> rasterImageProblem(QByteArray bytes);

// Decodes bytes as the raster format of their signature. scaledSize, when given, picks the size
// to decode at from the picture's own size (an invalid size decodes at the own size).
DecodedPicture decodeRasterImage(QByteArray bytes,
                                 const std::function<QSize(QSize own)> &scaledSize = {});
