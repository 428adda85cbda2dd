#include "providers/exam_services.h"

#include "core/service_registry.h"
#include "ui/app_lifecycle.h"
#include "ui/clipboard.h"
#include "window/window_manager.h"

Q_LOGGING_CATEGORY(lcExamPages, "tundro.exam")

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
        services.clock = monotonicNow;
    }
    return services;
}
