#pragma once

#include "constants/colors.h"
#include "controls/icons.h"

#include <QColor>

// How the battery indicator shows a level (percent) and whether the battery is charging.
struct BatteryLook
{
    IconKind icon = IconKind::BatteryAlert;
    QColor color;
    bool boldText = false; // the "L%" text; coloured like the icon while charging
    bool textColored = false;
};

BatteryLook batteryLook(int level, bool charging);

namespace BatteryColors {
inline const QColor &green = Colors::batteryFull;
inline const QColor &amber = Colors::batteryLow;
inline const QColor &red = Colors::batteryCritical;
inline const QColor &blue = Colors::batteryCharging;
} // namespace BatteryColors
