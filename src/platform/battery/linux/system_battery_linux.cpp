#include "battery/linux/system_battery_linux.h"
#include "battery_sysfs.h"
#include "battery_upower.h"

#include <QDBusConnection>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <QCoro/QCoroFuture>

#include <memory>

namespace {

// UPower when the system bus offers it, else the kernel's power-supply files. Finding that out
// connects to the system bus and asks it, in calls that wait for their answers, so it is done on
// a thread of its own at the first reading: the window's thread never waits for the bus, and a
// program that shows no battery never asks it.
class SystemBattery final : public Battery
{
public:
    SystemBattery(std::function<bool()> hasUpower,
                  std::function<std::shared_ptr<Battery>(bool)> makeSource)
        : m_hasUpower(std::move(hasUpower))
        , m_makeSource(std::move(makeSource))
    {}

    ~SystemBattery() override
    {
        if (m_probe) {
            m_probe->wait();
        }
    }

    QCoro::Task<LevelReading> level() override
    {
        const std::shared_ptr<Battery> battery = co_await chosen();
        co_return co_await battery->level();
    }

    QCoro::Task<StateReading> state() override
    {
        const std::shared_ptr<Battery> battery = co_await chosen();
        co_return co_await battery->state();
    }

private:
    QCoro::Task<std::shared_ptr<Battery>> chosen()
    {
        if (!m_probe) {
            auto promise = std::make_shared<QPromise<bool>>();
            m_upower = promise->future();
            promise->start();
            m_probe.reset(QThread::create([promise, hasUpower = m_hasUpower] {
                promise->addResult(hasUpower());
                promise->finish();
            }));
            m_probe->start();
        }
        QFuture<bool> upower = m_upower;
        const bool hasUpower = co_await upower;
        if (!m_chosen) {
            m_chosen = m_makeSource(hasUpower);
            connect(m_chosen.get(), &Battery::stateChanged, this, &Battery::stateChanged);
        }
        // A copy: QCoro moves from a non-const lvalue that is co_returned, which would take the
        // source away from the battery after every reading.
        co_return std::shared_ptr<Battery>(m_chosen);
    }

    std::function<bool()> m_hasUpower;
    std::function<std::shared_ptr<Battery>(bool)> m_makeSource;
    std::unique_ptr<QThread> m_probe;
    QFuture<bool> m_upower;
    std::shared_ptr<Battery> m_chosen;
};

} // namespace

std::shared_ptr<Battery>
createSystemBattery(std::function<bool()> hasUpower,
                    std::function<std::shared_ptr<Battery>(bool)> makeSource)
{
    return std::make_shared<SystemBattery>(std::move(hasUpower), std::move(makeSource));
}

std::shared_ptr<Battery> createSystemBattery()
{
    return createSystemBattery(
        [] { return UPowerBattery::isAvailable(QDBusConnection::systemBus()); },
        [](bool hasUpower) -> std::shared_ptr<Battery> {
            if (hasUpower) {
                return std::make_shared<UPowerBattery>(QDBusConnection::systemBus());
            }
            return std::make_shared<SysfsBattery>();
        });
}
