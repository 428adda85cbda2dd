/*
 * Builds fonts in the application's family and rescales given ones, rounding pixel sizes to whole
 * numbers of at least 1.
 */
#include "controls/app_font.h"

#include <cmath>

QFont appFont(double pixelSize, QFont::Weight weight)
{
    QFont font(appFontFamily());
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

QFont resizedFont(QFont font, double factor, double extraPixels)
{
    // Qt reports -1 for the unit a font was not sized in: 16 pixels with factor 1.5 and 2 extra
    // give 26.
    if (font.pixelSize() > 0) {
        font.setPixelSize(
            std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor + extraPixels))));
    } else if (font.pointSizeF() > 0) {
        // A point is 4/3 of a logical pixel.
        font.setPointSizeF(font.pointSizeF() * factor + extraPixels * 0.75);
    }
    return font;
}
