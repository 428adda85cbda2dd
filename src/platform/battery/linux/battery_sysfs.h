#pragma once

#include "battery/battery.h"

#include <QTimer>

#include <chrono>
#include <optional>

// The battery from the kernel's power-supply files (/sys/class/power_supply/*/type "Battery";
// batteries of attached devices, scope "Device", are not the computer's). Several batteries
// count as one: their energy is added up, and the state is charging when one charges. State
// changes are found by reading the files every pollInterval.
class SysfsBattery final : public Battery
{
    Q_OBJECT

public:
    explicit SysfsBattery(QString root = QStringLiteral("/sys/class/power_supply"),
                          std::chrono::milliseconds pollInterval = std::chrono::seconds(5),
                          QObject *parent = nullptr);

    QCoro::Task<LevelReading> level() override;
    QCoro::Task<StateReading> state() override;

    LevelReading readLevel() const;
    StateReading readState() const;
    // Reads the state now and reports it when it changed since the last look.
    void poll();

    // "Charging", "Discharging", "Full", "Not charging", "Unknown" (as the kernel writes them).
    static State stateFromStatus(const QString &status);

private:
    QStringList batteryFolders() const;

    QString m_root;
    QTimer m_timer;
    std::optional<State> m_lastState;
};
