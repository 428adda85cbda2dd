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

// Why bytes are no picture that the views of a document can draw whole.
struct PictureProblem
{
    enum class Kind {
        NotAPicture, // no PNG, JPEG, GIF, BMP or WebP by its signature, or an unreadable header
        TooLarge,    // more pixels than the limits above: size holds the picture's own size
        Damaged,     // its pixel data cannot be read through, or the file is cut short
    };
    Kind kind = Kind::NotAPicture;
    QString reason; // for the log
    QSize size;     // the picture's own size, when its header gave it
};

// Reads the whole picture, pixels too, as a document's views would draw it: none when every
// byte of it reads. A PNG or WebP cut short fails to decode; a JPEG cut short, which Qt draws
// grey below where it ends, is read through by libjpeg (utils/jpeg_check); a BMP is cut short
// when the file is shorter than its header says. Runs on a picture worker: a photograph takes a
// fraction of a second.
std::optional<PictureProblem> wholePictureProblem(QByteArray bytes);

// Decodes bytes as the raster format of their signature. scaledSize, when given, picks the size
// to decode at from the picture's own size (an invalid size decodes at the own size).
DecodedPicture decodeRasterImage(QByteArray bytes,
                                 const std::function<QSize(QSize own)> &scaledSize = {});
