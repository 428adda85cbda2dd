#include "native_services.h"

#include "core/service_registry.h"
#include "window/window_manager_qt.h"

#include <QMainWindow>

#include <memory>

void registerNativeServices(ServiceRegistry &registry, QMainWindow *window)
{
    registry.set<WindowManager>(QString::fromLatin1(WindowManager::serviceName),
                                std::make_shared<QtWindowManager>(window));
}
