#pragma once

class QMainWindow;
class ServiceRegistry;

// Registers the native services in the registry, each under its interface's serviceName: the
// window manager of window, the battery, the credential store, folders and file dialogs, the
// clipboard, the URL opener, the process runner and the application's version. Each service
// is registered exactly once; a second call replaces them.
void registerNativeServices(ServiceRegistry &registry, QMainWindow *window);
