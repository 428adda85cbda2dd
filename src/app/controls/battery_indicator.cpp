#include "controls/battery_indicator.h"

namespace BatteryColors {
const QColor green = QColor(0x4C, 0xAF, 0x50);
const QColor amber = QColor(0xFF, 0xC1, 0x07);
const QColor red = QColor(0xF4, 0x43, 0x36);
const QColor blue = QColor(0x21, 0x96, 0xF3);
} // namespace BatteryColors

BatteryLook batteryLook(int level, bool charging)
{
    BatteryLook look;
    if (charging) {
        look.icon = IconKind::BatteryCharging;
        look.color = BatteryColors::blue;
        look.boldText = true;
        look.textColored = true;
        return look;
    }
    if (level >= 80) {
        look.icon = IconKind::BatteryFull;
        look.color = BatteryColors::green;
    } else if (level >= 60) {
        look.icon = IconKind::Battery6Bar;
        look.color = BatteryColors::green;
    } else if (level >= 40) {
        look.icon = IconKind::Battery5Bar;
        look.color = BatteryColors::amber;
    } else if (level >= 20) {
        look.icon = IconKind::Battery3Bar;
        look.color = BatteryColors::amber;
    } else {
        look.icon = IconKind::BatteryAlert;
        look.color = BatteryColors::red;
    }
    return look;
}
