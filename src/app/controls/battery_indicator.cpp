/*
 * Turns a battery level and charging state into an icon, a colour and text flags, with charging
 * taking precedence over the level.
 */
#include "controls/battery_indicator.h"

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
    // Tested from the top down, so each branch needs only its lower bound: 79 gives Battery6Bar,
    // 20 still amber, 19 red.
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
