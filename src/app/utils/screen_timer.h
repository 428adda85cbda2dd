#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A timer that a screen starts and stops. Screens take a ScreenTimerFactory so that tests can
// step the time instead of waiting; the application uses qtScreenTimers().
class ScreenTimer
{
public:
    virtual ~ScreenTimer() = default;

    // Starts the timer, or restarts it when it runs: the callback runs once after interval,
    // and then every interval when periodic.
    virtual void start(std::chrono::milliseconds interval, bool periodic) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Makes a stopped timer that calls onTimeout. The callback is never called after the timer has
// been destroyed.
using ScreenTimerFactory =
    std::function<std::unique_ptr<ScreenTimer>(std::function<void()> onTimeout)>;

// Timers of the event loop (QTimer).
ScreenTimerFactory qtScreenTimers();
