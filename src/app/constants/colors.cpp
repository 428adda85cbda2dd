#include "constants/colors.h"

namespace Colors {

const QColor primary = QColor::fromRgba(0xFFF9F5F3);
const QColor secondary = QColor::fromRgba(0xFF6282A3);
const QColor accent = QColor::fromRgba(0xFFD17B1A);
const QColor extra = QColor::fromRgba(0xFFC6E0FF);
const QColor white = QColor::fromRgba(0xFFFFFFFF);
const QColor black = QColor::fromRgba(0xFF000000);

} // namespace Colors
