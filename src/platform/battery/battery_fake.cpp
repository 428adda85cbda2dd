#include "battery_fake.h"

QCoro::Task<Battery::LevelReading> FakeBattery::level()
{
    ++m_readings;
    if (m_noBattery) {
        co_return LevelReading{false, 0, true, noBatteryMessage()};
    }
    if (!m_error.isEmpty()) {
        co_return LevelReading{false, 0, false, m_error};
    }
    co_return LevelReading{true, m_level, false, {}};
}

QCoro::Task<Battery::StateReading> FakeBattery::state()
{
    ++m_readings;
    if (m_noBattery) {
        co_return StateReading{false, State::Unknown, true, noBatteryMessage()};
    }
    if (!m_error.isEmpty()) {
        co_return StateReading{false, State::Unknown, false, m_error};
    }
    co_return StateReading{true, m_state, false, {}};
}

void FakeBattery::setState(State state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    Q_EMIT stateChanged(state);
}
