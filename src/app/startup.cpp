#include "startup.h"

#include "app_root.h"
#include "class_services/record_adapters.h"
#include "constants/store_paths.h"
#include "controls/bubble_background.h"
#include "controls/theme.h"
#include "db_services/app_local_store.h"
#include "local_store/local_store.h"
#include "services/profile_cache.h"
#include "supabase_service/backend_access.h"
#include "window_close_guard.h"

#include "backend/http_backend_client.h"
#include "build_settings.h"
#include "core/service_registry.h"
#include "core/timed_latch.h"
#include "credentials/credential_store.h"
#include "credentials/keychain_module.h"
#include "files/disk_flush.h"
#include "files/folders.h"
#include "net/http_transport.h"
#include "window/window_manager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include <chrono>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcStartup, "tundro.startup")

using namespace std::chrono_literals;

namespace {

// How long the kept session waits for the first paint of the first screen at most.
constexpr std::chrono::milliseconds firstPaintLimit = 2s;

struct AppObjects
{
    QPointer<LocalStore> store;
    QPointer<MyApp> root;
};

AppObjects &objects()
{
    static AppObjects o;
    return o;
}

// The folder of the file that holds App's code (libApp.so), as the dynamic loader loaded it;
// empty when the loader gives no absolute path (a path is never taken from the current
// folder).
QString appCodeFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&appCodeFolder), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    const QString file = QFile::decodeName(info.dli_fname);
    if (!QDir::isAbsolutePath(file)) {
        return {};
    }
    return QFileInfo(file).absolutePath();
}

// Opens a latch at the first paint of a widget or any widget inside it.
class FirstPaint final : public QObject
{
public:
    FirstPaint(QWidget *widget, TimedLatch *painted)
        : m_widget(widget)
        , m_painted(painted)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_widget &&
            (watched == m_widget || m_widget->isAncestorOf(static_cast<QWidget *>(watched)))) {
            m_painted->open();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    TimedLatch *m_painted;
};

// Ends once widget has been painted and that paint has reached the screen: at once when its
// window is not shown, after limit at the latest.
QCoro::Task<> firstPaintOf(QPointer<QWidget> widget, std::chrono::milliseconds limit)
{
    if (!widget || !widget->window()->isVisible()) {
        co_return;
    }
    TimedLatch painted(limit);
    const FirstPaint watch(widget, &painted);
    QCoro::Task<bool> waiting = painted.wait(); // resumes on a later turn: after the paint
    co_await waiting;
}

StartupResult fail(const QString &error)
{
    qCCritical(lcStartup).noquote() << "Start-up stopped:" << error;
    return StartupResult{error};
}

// The hosted backend client: URL and anonymous key from the build settings, the session kept
// in the credential store. A client registered already (tests) is kept. The registry owns it;
// the backend operations reach it through setAppBackendClient(). Gives the client, or none
// with why it cannot be used (an address that is not https) in problem.
std::shared_ptr<BackendClient> prepareBackendClient(ServiceRegistry &registry,
                                                    const StartupSettings &settings,
                                                    const QString &storeDir, QString *problem)
{
    const QString name = QString::fromLatin1(BackendClient::serviceName);
    auto client = registry.get<BackendClient>(name);
    if (!client) {
        BackendClientOptions options;
        options.url = backendAddressFromSetting(settings.backendAddress);
        *problem = backendAddressProblem(options.url);
        if (!problem->isEmpty()) {
            return nullptr;
        }
        options.anonKey = settings.backendAnonKey;
        options.credentialStore =
            registry.get<CredentialStore>(QString::fromLatin1(CredentialStore::serviceName));
        if (!storeDir.isEmpty()) {
            options.signedOutNote = QDir(storeDir).filePath(QStringLiteral("signed-out-session"));
        }
        auto created = std::make_shared<HttpBackendClient>(std::move(options));
        registry.set<BackendClient>(name, created);
        client = created;
    }
    setAppBackendClient(client.get());
    return client;
}

} // namespace

StartupSettings StartupSettings::fromBuild()
{
    return {QString::fromUtf8(BuildSettings::backendUrl),
            QString::fromUtf8(BuildSettings::backendAnonKey)};
}

QCoro::Task<StartupResult> runStartup(ServiceRegistry &registry, StartupSettings settings)
{
    // 1. The UI engine: the host has created the application object.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        co_return fail(QStringLiteral("no application object"));
    }

    // 2. The window manager service.
    const auto windowManager =
        registry.get<WindowManager>(QString::fromLatin1(WindowManager::serviceName));
    if (!windowManager) {
        co_return fail(QStringLiteral("no window manager service"));
    }

    // 3. The hosted backend client. Its kept session is restored once the first screen shows
    // (step 9). Nothing is sent before: the network module, beside App's library, is loaded on
    // the first request, and the keychain module, beside it too, on the first use of the
    // credential store.
    // The client notes a sign-out that the keyring could not forget in the store directory
    // (step 4), which is named here.
    const auto folders = registry.get<Folders>(QString::fromLatin1(Folders::serviceName));
    const QString documents = folders ? folders->documents() : QString();
    const QString storeDir =
        documents.isEmpty() ? QString() : QDir(documents).filePath(QStringLiteral(".secure_data"));
    setNetworkModuleFolder(appCodeFolder());
    setKeychainModuleFolder(appCodeFolder());
    QString problem;
    const std::shared_ptr<BackendClient> client =
        prepareBackendClient(registry, settings, storeDir, &problem);
    if (!client) {
        co_return fail(problem);
    }

    // 4. The store directory under the user's documents folder.
    if (!folders) {
        co_return fail(QStringLiteral("no folders service"));
    }
    if (documents.isEmpty()) {
        co_return fail(QStringLiteral("the desktop names no documents folder"));
    }
    if (!DiskFlush::makeFolders(storeDir)) {
        co_return fail(QStringLiteral("cannot create the store directory %1").arg(storeDir));
    }
    if (!setHiddenstorepath(storeDir) && hiddenstorepath() != storeDir) {
        co_return fail(QStringLiteral("the store directory was set before start-up"));
    }

    // 5. The record store on that directory.
    if (objects().store) {
        co_return fail(QStringLiteral("start-up has run already"));
    }
    auto *store = new LocalStore(storeDir, qApp);
    objects().store = store;
    setAppLocalStore(store);

    // 6. The record adapters under their type ids.
    if (const StoreResult registered = registerRecordAdapters(store->registry()); !registered) {
        co_return fail(
            QStringLiteral("cannot register the record adapters: %1").arg(registered.error));
    }

    // 7. The offline profile cache (logs its own failure; start-up goes on).
    co_await ProfileCacheService::init(store);

    // 8. The application root, with the theme.
    applyTheme(*qApp);
    QPointer<QWidget> firstScreen;
    auto *root = new MyApp(qApp, [&windowManager, &firstScreen](QWidget *rootWidget) {
        windowManager->setContent(rootWidget);
        firstScreen = rootWidget;
    });
    objects().root = root;
    // Closing the window leaves every page as its back arrow does and lets running work end.
    new WindowCloseGuard(root->navigator(), windowManager.get(), root);

    // 9. The session kept from an earlier run. Reading it asks the keyring over D-Bus, which
    // can take longer than everything above: the sign-in gate shows meanwhile and moves on when
    // the session is found. The keyring's libraries are loaded once the gate has painted, not
    // before.
    co_await firstPaintOf(firstScreen, firstPaintLimit);
    co_await client->initialize();
    qCInfo(lcStartup) << "Start-up finished; store directory" << storeDir;
    co_return StartupResult{};
}

MyApp *appRoot()
{
    return objects().root;
}

void shutdownApp()
{
    ProfileCacheService::reset();
    setAppBackendClient(nullptr);
    delete objects().root;
    setAppLocalStore(nullptr);
    delete objects().store;
}
