#include "controls/app_font.h"

#include <cmath>

QFont appFont(double pixelSize, QFont::Weight weight)
{
    QFont font(appFontFamily());
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}
