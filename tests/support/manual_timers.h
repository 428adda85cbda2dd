#pragma once

#include "utils/screen_timer.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Screen timers on a clock that only the test moves. advance() fires every timer that falls due,
// in time order, and lets the event loop run after each one so that coroutines resumed by the
// callback get as far as they can.
class ManualTimers
{
public:
    using ms = std::chrono::milliseconds;

    ScreenTimerFactory factory()
    {
        return [this](std::function<void()> onTimeout) -> std::unique_ptr<ScreenTimer> {
            auto state = std::make_shared<State>();
            state->onTimeout = std::move(onTimeout);
            state->order = m_created++;
            m_states.push_back(state);
            return std::make_unique<Timer>(state, this);
        };
    }

    ms now() const { return m_now; }
    // How many times a timer was started so far.
    int starts() const { return m_starts; }
    // How long until the soonest running timer falls due; none when no timer runs.
    std::optional<ms> untilNext() const
    {
        std::optional<ms> soonest;
        for (const auto &weak : m_states) {
            const auto state = weak.lock();
            if (state && state->active && (!soonest || state->due - m_now < *soonest)) {
                soonest = state->due - m_now;
            }
        }
        return soonest;
    }

    void advance(ms by)
    {
        const ms target = m_now + by;
        settle();
        while (true) {
            std::shared_ptr<State> next;
            for (const auto &weak : m_states) {
                const auto state = weak.lock();
                if (!state || !state->active || state->due > target) {
                    continue;
                }
                if (!next || state->due < next->due ||
                    (state->due == next->due && state->order < next->order)) {
                    next = state;
                }
            }
            if (!next) {
                break;
            }
            m_now = next->due;
            if (next->periodic) {
                next->due += next->interval;
            } else {
                next->active = false;
            }
            const auto callback = next->onTimeout;
            callback();
            settle();
        }
        m_now = target;
    }

    // Runs what the event loop has queued, then the deferred deletes (in this order, as the
    // event loop does: a queued call posted before a deleteLater still reaches its object).
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

private:
    struct State
    {
        std::function<void()> onTimeout;
        bool active = false;
        bool periodic = false;
        ms interval{0};
        ms due{0};
        int order = 0;
    };

    class Timer final : public ScreenTimer
    {
    public:
        Timer(std::shared_ptr<State> state, ManualTimers *clock)
            : m_state(std::move(state))
            , m_clock(clock)
        {}
        ~Timer() override { m_state->active = false; }

        void start(ms interval, bool periodic) override
        {
            ++m_clock->m_starts;
            m_state->active = true;
            m_state->periodic = periodic;
            m_state->interval = interval;
            m_state->due = m_clock->now() + interval;
        }
        void stop() override { m_state->active = false; }
        bool isActive() const override { return m_state->active; }

    private:
        std::shared_ptr<State> m_state;
        ManualTimers *m_clock;
    };

    ms m_now{0};
    int m_created = 0;
    int m_starts = 0;
    std::vector<std::weak_ptr<State>> m_states;
};
