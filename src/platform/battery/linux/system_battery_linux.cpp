#include "battery/battery.h"
#include "battery_sysfs.h"
#include "battery_upower.h"

std::shared_ptr<Battery> createSystemBattery()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (UPowerBattery::isAvailable(bus)) {
        return std::make_shared<UPowerBattery>(bus);
    }
    return std::make_shared<SysfsBattery>();
}
