#include "host.h"

#include "app_entry.h"
#include "build_settings.h"
#include "core/service_registry.h"
#include "main_window.h"
#include "native_services.h"
#include "ui/paste_guard.h"

#include <QApplication>

HostStart startHost()
{
    QApplication::setApplicationName(QStringLiteral("Tundro"));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildSettings::appVersion));
    QApplication::setQuitOnLastWindowClosed(true);

    // Before any text field exists: a paste from an empty or vanished clipboard does nothing.
    PasteGuard::install();

    HostStart start;
    start.window = std::make_unique<MainWindow>();
    registerNativeServices(ServiceRegistry::instance(), start.window.get());
    start.window->show();
    start.appResult = tundroAppMain();
    return start;
}

void stopHost()
{
    ServiceRegistry::instance().clear();
}
