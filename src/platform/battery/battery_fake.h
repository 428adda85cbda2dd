#pragma once

#include "battery.h"

// A battery for tests: answers with the values set here; setState() reports the change.
class FakeBattery final : public Battery
{
    Q_OBJECT

public:
    using Battery::Battery;

    QCoro::Task<LevelReading> level() override;
    QCoro::Task<StateReading> state() override;

    void setLevel(int percent) { m_level = percent; }
    // Stores state and emits stateChanged() when it differs from the current one.
    void setState(State state);
    // Every reading fails with error (empty: readings succeed again).
    void setError(const QString &error) { m_error = error; }
    void setNoBattery(bool noBattery) { m_noBattery = noBattery; }
    int readings() const { return m_readings; }

private:
    int m_level = 100;
    State m_state = State::Full;
    QString m_error;
    bool m_noBattery = false;
    int m_readings = 0;
};
