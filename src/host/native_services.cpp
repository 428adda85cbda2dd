#include "native_services.h"

#include "battery/battery.h"
#include "core/service_registry.h"
#include "credentials/keychain_module.h"
#include "files/file_dialogs_qt.h"
#include "files/folders.h"
#include "files/url_opener.h"
#include "process/app_info.h"
#include "process/process_runner_qt.h"
#include "ui/app_lifecycle.h"
#include "ui/clipboard.h"
#include "window/window_manager_qt.h"

#include <QMainWindow>

#include <memory>

void registerNativeServices(ServiceRegistry &registry, QMainWindow *window)
{
    const auto windowManager = std::make_shared<QtWindowManager>(window);
    registry.set<WindowManager>(QString::fromLatin1(WindowManager::serviceName), windowManager);
    registry.set<CredentialStore>(QString::fromLatin1(CredentialStore::serviceName),
                                  std::make_shared<KeychainModuleStore>());
    registry.set<Battery>(QString::fromLatin1(Battery::serviceName), createSystemBattery());
    registry.set<Folders>(QString::fromLatin1(Folders::serviceName),
                          std::make_shared<SystemFolders>());
    registry.set<FileDialogs>(QString::fromLatin1(FileDialogs::serviceName),
                              std::make_shared<QtFileDialogs>(window));
    registry.set<Clipboard>(QString::fromLatin1(Clipboard::serviceName),
                            std::make_shared<SystemClipboard>());
    registry.set<UrlOpener>(QString::fromLatin1(UrlOpener::serviceName),
                            std::make_shared<SystemUrlOpener>());
    registry.set<ProcessRunner>(QString::fromLatin1(ProcessRunner::serviceName),
                                std::make_shared<QtProcessRunner>());
    registry.set<AppInfo>(QString::fromLatin1(AppInfo::serviceName), std::make_shared<QtAppInfo>());
    registry.set<AppLifecycle>(QString::fromLatin1(AppLifecycle::serviceName),
                               std::make_shared<QtAppLifecycle>(windowManager.get()));
}
