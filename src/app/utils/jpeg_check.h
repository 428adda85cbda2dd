#pragma once

#include <QByteArrayView>
#include <QString>

// Whether a JPEG's stream runs to its end. A JPEG cut short (a copy that stopped, half a
// download) still decodes through Qt, grey below where the data ends; libjpeg reads it through,
// at an eighth of its size, and reports where its data ran out. libjpeg is loaded on first use.
enum class JpegStream { Whole, CutShort, Damaged, Unchecked };

struct JpegCheck
{
    JpegStream stream = JpegStream::Unchecked;
    // Damaged: libjpeg's message; Unchecked: why libjpeg could not be loaded.
    QString detail;
};

JpegCheck checkJpegStream(QByteArrayView bytes);
