#include "native_services.h"

#include "core/service_registry.h"
#include "credentials/credential_store_keychain.h"
#include "window/window_manager_qt.h"

#include <QMainWindow>

#include <memory>

void registerNativeServices(ServiceRegistry &registry, QMainWindow *window)
{
    registry.set<WindowManager>(QString::fromLatin1(WindowManager::serviceName),
                                std::make_shared<QtWindowManager>(window));
    registry.set<CredentialStore>(QString::fromLatin1(CredentialStore::serviceName),
                                  std::make_shared<KeychainCredentialStore>());
}
