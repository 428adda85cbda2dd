#include "battery/battery.h"

namespace {

// Desktops without a battery service known to this build.
class NoBattery final : public Battery
{
public:
    QCoro::Task<LevelReading> level() override
    {
        co_return LevelReading{false, 0, true, noBatteryMessage()};
    }
    QCoro::Task<StateReading> state() override
    {
        co_return StateReading{false, State::Unknown, true, noBatteryMessage()};
    }
};

} // namespace

std::shared_ptr<Battery> createSystemBattery()
{
    return std::make_shared<NoBattery>();
}
