#include "battery_sysfs.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace {

QString readText(const QString &folder, const char *name)
{
    QFile file(folder + u'/' + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.read(256)).trimmed();
}

std::optional<double> readNumber(const QString &folder, const char *name)
{
    bool ok = false;
    const double value = readText(folder, name).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

SysfsBattery::SysfsBattery(QString root, std::chrono::milliseconds pollInterval, QObject *parent)
    : Battery(parent)
    , m_root(std::move(root))
{
    m_timer.setInterval(pollInterval);
    connect(&m_timer, &QTimer::timeout, this, &SysfsBattery::poll);
    m_timer.start();
}

QCoro::Task<Battery::LevelReading> SysfsBattery::level()
{
    co_return readLevel();
}

QCoro::Task<Battery::StateReading> SysfsBattery::state()
{
    co_return readState();
}

QStringList SysfsBattery::batteryFolders() const
{
    QStringList folders;
    const QDir root(m_root);
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = root.filePath(entry);
        if (readText(folder, "type") != QLatin1String("Battery") ||
            readText(folder, "scope") == QLatin1String("Device") ||
            readText(folder, "present") == QLatin1String("0")) {
            continue;
        }
        folders.append(folder);
    }
    return folders;
}

Battery::LevelReading SysfsBattery::readLevel() const
{
    const QStringList folders = batteryFolders();
    if (folders.isEmpty()) {
        return {false, 0, true, noBatteryMessage()};
    }
    double now = 0;
    double full = 0;
    double capacitySum = 0;
    int capacities = 0;
    bool energyKnown = true;
    for (const QString &folder : folders) {
        const auto energyNow = readNumber(folder, "energy_now");
        const auto energyFull = readNumber(folder, "energy_full");
        const auto chargeNow = readNumber(folder, "charge_now");
        const auto chargeFull = readNumber(folder, "charge_full");
        if (energyNow && energyFull && *energyFull > 0) {
            now += *energyNow;
            full += *energyFull;
        } else if (chargeNow && chargeFull && *chargeFull > 0) {
            now += *chargeNow;
            full += *chargeFull;
        } else {
            energyKnown = false;
        }
        if (const auto capacity = readNumber(folder, "capacity")) {
            capacitySum += *capacity;
            ++capacities;
        }
    }
    double percent = 0;
    if (folders.size() > 1 && energyKnown && full > 0) {
        percent = 100.0 * now / full;
    } else if (capacities > 0) {
        percent = capacitySum / capacities;
    } else if (energyKnown && full > 0) {
        percent = 100.0 * now / full;
    } else {
        return {false, 0, false, QStringLiteral("The battery reports no charge level")};
    }
    return {true, int(std::clamp(std::lround(percent), 0L, 100L)), false, {}};
}

Battery::StateReading SysfsBattery::readState() const
{
    const QStringList folders = batteryFolders();
    if (folders.isEmpty()) {
        return {false, State::Unknown, true, noBatteryMessage()};
    }
    QList<State> states;
    for (const QString &folder : folders) {
        states.append(stateFromStatus(readText(folder, "status")));
    }
    for (const State wanted : {State::Charging, State::Discharging, State::ConnectedNotCharging}) {
        if (states.contains(wanted)) {
            return {true, wanted, false, {}};
        }
    }
    const bool allFull =
        std::all_of(states.cbegin(), states.cend(), [](State s) { return s == State::Full; });
    return {true, allFull ? State::Full : State::Unknown, false, {}};
}

void SysfsBattery::poll()
{
    const StateReading reading = readState();
    if (!reading.ok) {
        return;
    }
    const bool changed = m_lastState && *m_lastState != reading.state;
    m_lastState = reading.state;
    if (changed) {
        Q_EMIT stateChanged(reading.state);
    }
}

Battery::State SysfsBattery::stateFromStatus(const QString &status)
{
    if (status == QLatin1String("Charging")) {
        return State::Charging;
    }
    if (status == QLatin1String("Discharging")) {
        return State::Discharging;
    }
    if (status == QLatin1String("Full")) {
        return State::Full;
    }
    if (status == QLatin1String("Not charging")) {
        return State::ConnectedNotCharging;
    }
    return State::Unknown;
}
