#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// The computer's battery: its charge and whether it is charging, with a stream of state changes.
// A computer without a battery answers every reading with noBattery set.
class Battery : public QObject
{
    Q_OBJECT

public:
    // Registry name of the service.
    static constexpr const char serviceName[] = "battery";

    enum class State { Full, Charging, Discharging, ConnectedNotCharging, Unknown };
    Q_ENUM(State)

    struct LevelReading
    {
        bool ok = false;
        int percent = 0;        // 0 to 100, set when ok
        bool noBattery = false; // the computer has no battery
        QString error;          // why the reading failed
    };

    struct StateReading
    {
        bool ok = false;
        State state = State::Unknown;
        bool noBattery = false;
        QString error;
    };

    using QObject::QObject;
    ~Battery() override = default;

    virtual QCoro::Task<LevelReading> level() = 0;
    virtual QCoro::Task<StateReading> state() = 0;

    static QString noBatteryMessage() { return QStringLiteral("This computer has no battery"); }

Q_SIGNALS:
    // The charging state changed (the level alone does not count as a change).
    void stateChanged(Battery::State state);
};

// The desktop's battery (the implementation is chosen when building).
std::shared_ptr<Battery> createSystemBattery();
