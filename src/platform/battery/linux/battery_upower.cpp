#include "battery_upower.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QLoggingCategory>

#include <QCoro/QCoroSignal>

#include <cmath>

Q_LOGGING_CATEGORY(lcBattery, "tundro.battery")

namespace {

const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString displayDevice = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr uint batteryType = 2;

bool hasBattery(const QVariantMap &values)
{
    return values.value(QStringLiteral("IsPresent")).toBool() &&
           values.value(QStringLiteral("Type")).toUInt() == batteryType;
}

} // namespace

UPowerBattery::UPowerBattery(QDBusConnection bus, std::chrono::milliseconds timeout,
                             QObject *parent)
    : Battery(parent)
    , m_bus(std::move(bus))
    , m_timeout(timeout)
{
    m_bus.connect(upowerService, displayDevice, propertiesInterface,
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
}

bool UPowerBattery::isAvailable(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    if (bus.interface()->isServiceRegistered(upowerService)) {
        return true;
    }
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(upowerService);
}

Battery::State UPowerBattery::stateFromUPower(uint state)
{
    switch (state) {
    case 1:
        return State::Charging;
    case 2:
    case 3:
    case 6:
        return State::Discharging;
    case 4:
        return State::Full;
    case 5:
        return State::ConnectedNotCharging;
    default:
        return State::Unknown;
    }
}

QCoro::Task<UPowerBattery::Properties> UPowerBattery::readProperties()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        upowerService, displayDevice, propertiesInterface, QStringLiteral("GetAll"));
    call << deviceInterface;
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(call, int(m_timeout.count())));
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished, std::chrono::milliseconds(-1));
    }
    const QDBusPendingReply<QVariantMap> reply = watcher;
    if (reply.isError()) {
        co_return Properties{false, {}, reply.error().message()};
    }
    co_return Properties{true, reply.value(), {}};
}

QCoro::Task<Battery::LevelReading> UPowerBattery::level()
{
    const Properties properties = co_await readProperties();
    if (!properties.ok) {
        co_return LevelReading{false, 0, false, properties.error};
    }
    if (!hasBattery(properties.values)) {
        co_return LevelReading{false, 0, true, noBatteryMessage()};
    }
    const double percent = properties.values.value(QStringLiteral("Percentage")).toDouble();
    co_return LevelReading{true, int(std::clamp(std::lround(percent), 0L, 100L)), false, {}};
}

QCoro::Task<Battery::StateReading> UPowerBattery::state()
{
    const Properties properties = co_await readProperties();
    if (!properties.ok) {
        co_return StateReading{false, State::Unknown, false, properties.error};
    }
    if (!hasBattery(properties.values)) {
        co_return StateReading{false, State::Unknown, true, noBatteryMessage()};
    }
    co_return StateReading{
        true,
        stateFromUPower(properties.values.value(QStringLiteral("State")).toUInt()),
        false,
        {}};
}

void UPowerBattery::onPropertiesChanged(const QString &interfaceName, const QVariantMap &changed,
                                        const QStringList &)
{
    if (interfaceName != deviceInterface || !changed.contains(QStringLiteral("State"))) {
        return;
    }
    const uint state = changed.value(QStringLiteral("State")).toUInt();
    if (state == m_lastState) {
        return;
    }
    m_lastState = state;
    qCDebug(lcBattery) << "battery state" << state;
    Q_EMIT stateChanged(stateFromUPower(state));
}
