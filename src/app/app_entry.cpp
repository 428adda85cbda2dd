#include "app_entry.h"

#include "startup.h"

#include "core/service_registry.h"
#include "window/window_manager.h"

#include <QLabel>
#include <QLoggingCategory>

#include <QCoro/QCoroTask>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

extern "C" int tundroAppMain()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    const StartupResult result = QCoro::waitFor(runStartup(registry));
    if (result.ok()) {
        return 0;
    }
    // No screen of the application runs; the window says why, so that the user is not left
    // with an empty window.
    const auto windowManager =
        registry.get<WindowManager>(QString::fromLatin1(WindowManager::serviceName));
    if (!windowManager) {
        return 1;
    }
    auto *message = new QLabel;
    message->setTextFormat(Qt::PlainText);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setText(QStringLiteral("Tundro could not start: %1").arg(result.error));
    windowManager->setContent(message);
    return 0;
}
