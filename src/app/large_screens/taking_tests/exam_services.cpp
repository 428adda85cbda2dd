#include "large_screens/taking_tests/exam_services.h"

#include "core/service_registry.h"
#include "ui/app_lifecycle.h"
#include "ui/clipboard.h"
#include "window/window_manager.h"

#include <ctime>

Q_LOGGING_CATEGORY(lcExamPages, "tundro.exam")

std::chrono::microseconds examClockNow()
{
#ifdef CLOCK_BOOTTIME
    // Unlike CLOCK_MONOTONIC (and steady_clock), it keeps counting while the computer sleeps,
    // so closing the lid does not stop the time limit.
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
        return std::chrono::seconds(now.tv_sec) +
               std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::nanoseconds(now.tv_nsec));
    }
#endif
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

ExamServices ExamServices::resolved() const
{
    ExamServices services = *this;
    const ServiceRegistry &registry = ServiceRegistry::instance();
    if (!services.window) {
        services.window =
            registry.get<WindowManager>(QString::fromLatin1(WindowManager::serviceName)).get();
    }
    if (!services.lifecycle) {
        services.lifecycle =
            registry.get<AppLifecycle>(QString::fromLatin1(AppLifecycle::serviceName)).get();
    }
    if (!services.clipboard) {
        services.clipboard =
            registry.get<Clipboard>(QString::fromLatin1(Clipboard::serviceName)).get();
    }
    if (!services.timers) {
        services.timers = qtScreenTimers();
    }
    if (!services.clock) {
        services.clock = examClockNow;
    }
    return services;
}
