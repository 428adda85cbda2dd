#pragma once

#include "utils/screen_timer.h"

#include <QLoggingCategory>

#include <chrono>
#include <functional>

class AppLifecycle;
class Clipboard;
class WindowManager;

Q_DECLARE_LOGGING_CATEGORY(lcExamPages)

// A clock that only moves forward and keeps counting while the computer is suspended. The time
// limits of an attempt run on it, never on the device's wall clock.
using MonotonicClock = std::function<std::chrono::microseconds()>;

// The system's monotonic clock, including time spent suspended where the system counts it.
std::chrono::microseconds examClockNow();

// What the exam pages work with. Empty members take the application's own: the window manager,
// lifecycle and clipboard of the service registry, the event loop's timers and examClockNow.
// Tests pass fakes and stepped timers.
struct ExamServices
{
    WindowManager *window = nullptr;
    AppLifecycle *lifecycle = nullptr;
    Clipboard *clipboard = nullptr;
    ScreenTimerFactory timers;
    MonotonicClock clock;

    // A copy with every empty member filled in (a service missing from the registry stays
    // empty).
    ExamServices resolved() const;
};
