#pragma once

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
extern const QColor green;
extern const QColor amber;
extern const QColor red;
extern const QColor blue;
} // namespace BatteryColors
