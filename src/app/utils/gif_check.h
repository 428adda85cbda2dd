#pragma once

#include <QByteArrayView>
#include <QString>

// Whether a GIF's stream runs to its end. Qt's reader draws a GIF cut short as far as its data
// goes and reports no error; giflib reads every block and every line of every frame, one line
// kept at a time, and tells when the data ran out before the GIF's trailer. giflib is loaded on
// first use.
enum class GifStream { Whole, CutShort, Damaged, Unchecked };

struct GifCheck
{
    GifStream stream = GifStream::Unchecked;
    // Damaged: giflib's message; Unchecked: why giflib could not be loaded.
    QString detail;
};

GifCheck checkGifStream(QByteArrayView bytes);
