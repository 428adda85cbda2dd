/*
 * Runs runStartup() on a registry filled by the test and checks what it leaves behind: the store
 * directory, the open local store, the root in the window and the backend client, or an error with
 * no root shown. The results are read through process-wide accessors such as appRoot() and
 * appLocalStore(), so the fixture shuts the app down after each test. The last two tests register
 * keyrings of their own, one that holds back its answer and one that notes earlier paints, to pin
 * when the kept session is read relative to the first screen.
 */
#include "app_root.h"
#include "constants/store_paths.h"
#include "controls/bubble_background.h"
#include "db_services/app_local_store.h"
#include "local_store/local_store.h"
#include "startup.h"
#include "supabase_auth/auth_wrapper.h"
#include "supabase_service/backend_access.h"
#include "ui_test_support.h"

#include "backend/backend_client_fake.h"
#include "backend/http_backend_client.h"
#include "core/service_registry.h"
#include "credentials/credential_store.h"
#include "files/folders.h"
#include "window/window_manager_fake.h"
#include "window/window_manager_qt.h"

#include "ui/navigator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMainWindow>
#include <QTemporaryDir>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// The registry and the folders belong to the fixture and go with it, while what start-up builds is
// process-wide and has to be undone in TearDown. No credential store is registered here; tests
// that need one add it.
class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so no test runs without its temporary
        // folders.
        ASSERT_TRUE(m_documents.isValid());
        ASSERT_TRUE(m_temporary.isValid());
        // The store path is process-wide but the documents folder is new for each test; a path
        // kept from an earlier test would name a folder that is already deleted.
        resetHiddenstorepathForTests();
        m_window = std::make_shared<FakeWindowManager>();
        m_registry.set<WindowManager>(QString::fromLatin1(WindowManager::serviceName), m_window);
        m_registry.set<Folders>(
            QString::fromLatin1(Folders::serviceName),
            std::make_shared<FakeFolders>(m_documents.path(), m_temporary.path()));
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the app shuts down while its
        // registry and temporary folders still exist.
        shutdownApp();
        resetHiddenstorepathForTests();
    }

    // Worked out from the documents folder without asking hiddenstorepath(), so that the two can
    // be compared.
    QString storeDir() const { return QDir(m_documents.path()).filePath(".secure_data"); }

    QTemporaryDir m_documents;
    QTemporaryDir m_temporary;
    ServiceRegistry m_registry;
    std::shared_ptr<FakeWindowManager> m_window;
};

TEST_F(StartupTest, CreatesTheStoreDirectoryAndShowsTheRoot)
{
    const StartupResult result = QCoro::waitFor(runStartup(m_registry));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(QDir(storeDir()).exists());
    EXPECT_EQ(hiddenstorepath(), storeDir());

    LocalStore *store = appLocalStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->directory(), storeDir());
    EXPECT_TRUE(store->isOpen(QStringLiteral("profile_cache")));
    // The record adapters are registered (Exam under 4, the recycle-bin entries under 61).
    EXPECT_NE(store->registry().adapterForTypeId(4), nullptr);
    EXPECT_NE(store->registry().adapterForTypeId(61), nullptr);
    // No per-user store is opened before sign-in.
    EXPECT_FALSE(store->isOpen(QStringLiteral("pending_obj_submissions")));

    auto *root = qobject_cast<BubbleBackground *>(m_window->content());
    ASSERT_NE(root, nullptr);
    // The window's content, the app root's widget and the parent of the navigator must be one and
    // the same object, not equal-looking copies.
    EXPECT_EQ(root, appRoot()->rootWidget());
    EXPECT_EQ(root->content(), appRoot()->navigator());

    // The backend client is created from the build settings and registered for the screens.
    auto client = m_registry.get<BackendClient>(QString::fromLatin1(BackendClient::serviceName));
    ASSERT_NE(client, nullptr);
    EXPECT_NE(dynamic_cast<HttpBackendClient *>(client.get()), nullptr);
    // The screens' accessor must lead to the client in the registry that was passed in; this one
    // is the fixture's own, not the process-wide instance.
    EXPECT_EQ(appBackendClient(), client.get());
}

TEST_F(StartupTest, KeepsABackendClientThatIsRegisteredAlready)
{
    auto fake = std::make_shared<FakeBackendClient>();
    m_registry.set<BackendClient>(QString::fromLatin1(BackendClient::serviceName), fake);
    const StartupResult result = QCoro::waitFor(runStartup(m_registry));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // Compares shared pointers, so a replacement of the same type would fail as well.
    EXPECT_EQ(m_registry.get<BackendClient>(QString::fromLatin1(BackendClient::serviceName)), fake);
}

TEST_F(StartupTest, ReusesAnExistingStoreDirectoryWithItsContents)
{
    ASSERT_TRUE(QDir().mkpath(storeDir()));
    QFile kept(QDir(storeDir()).filePath(QStringLiteral("exams_u1.hive")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    // The bytes only have to be recognisable: reading them back shows that start-up neither
    // emptied the directory nor rewrote the file.
    kept.write("kept");
    kept.close();

    const StartupResult result = QCoro::waitFor(runStartup(m_registry));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    QFile again(kept.fileName());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("kept"));
}

TEST_F(StartupTest, AMissingServiceStopsStartupBeforeTheRoot)
{
    struct Row
    {
        const char *name;
        const char *removed;
    };
    // Each row leaves out one service. In the second the documents folder is available, so the
    // directory check after the loop shows that start-up stops before it creates anything there.
    for (const Row &row : {Row{"no folders", Folders::serviceName},
                           Row{"no window manager", WindowManager::serviceName}}) {
        // A new registry for each row, since the fixture's already holds both services.
        ServiceRegistry registry;
        if (QString::fromLatin1(row.removed) != QString::fromLatin1(Folders::serviceName)) {
            registry.set<Folders>(
                QString::fromLatin1(Folders::serviceName),
                std::make_shared<FakeFolders>(m_documents.path(), m_temporary.path()));
        }
        if (QString::fromLatin1(row.removed) != QString::fromLatin1(WindowManager::serviceName)) {
            registry.set<WindowManager>(QString::fromLatin1(WindowManager::serviceName), m_window);
        }
        const StartupResult result = QCoro::waitFor(runStartup(registry));
        EXPECT_FALSE(result.ok()) << row.name;
        EXPECT_EQ(appRoot(), nullptr) << row.name;
        EXPECT_EQ(appLocalStore(), nullptr) << row.name;
        EXPECT_EQ(m_window->content(), nullptr) << row.name;
    }
    // Nothing was created in the documents folder.
    EXPECT_FALSE(QDir(storeDir()).exists());
}

TEST_F(StartupTest, APlainHttpBackendAddressElsewhereStopsStartupWithAClearError)
{
    // The braces pass the backend address and key to use in place of the build settings.
    const StartupResult result = QCoro::waitFor(runStartup(
        m_registry, {QStringLiteral("http://backend.example.com"), QStringLiteral("anon")}));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(QStringLiteral("http://backend.example.com")))
        << result.error.toStdString();
    EXPECT_TRUE(result.error.contains(QStringLiteral("https"))) << result.error.toStdString();
    EXPECT_EQ(appRoot(), nullptr);
    EXPECT_EQ(m_window->content(), nullptr);
    // A client that is already registered is kept, so one left behind here would also be used by
    // the second start-up below.
    EXPECT_EQ(m_registry.get<BackendClient>(QString::fromLatin1(BackendClient::serviceName)),
              nullptr);

    // Without a scheme the same host is an https address, and start-up goes on.
    const StartupResult https = QCoro::waitFor(
        runStartup(m_registry, {QStringLiteral("backend.example.com"), QStringLiteral("anon")}));
    // No shutdownApp() comes between the two runs: a refused start-up must leave a state from
    // which the next can succeed.
    EXPECT_TRUE(https.ok()) << https.error.toStdString();
}

TEST_F(StartupTest, NoDocumentsFolderStopsStartup)
{
    // Replaces the entry from SetUp under the same name; the empty path stands for a system that
    // reports no documents folder.
    m_registry.set<Folders>(QString::fromLatin1(Folders::serviceName),
                            std::make_shared<FakeFolders>(QString(), m_temporary.path()));
    const StartupResult result = QCoro::waitFor(runStartup(m_registry));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(m_window->content(), nullptr);
}

// A keyring that keeps one session and answers reads only once the test releases it, as a slow
// D-Bus round trip would.
class HeldKeyring final : public QObject, public CredentialStore
{
    Q_OBJECT

public:
    QByteArray kept;
    int reads = 0;

    void release()
    {
        // Set before the signal, so that a read arriving after the release answers at once and
        // does not wait for a signal that has already gone by.
        m_released = true;
        Q_EMIT released();
    }

    QCoro::Task<ReadResult> read(QString, QString) override
    {
        // Counted before the wait, so the test can see that a read has begun while its answer is
        // still held back.
        ++reads;
        if (!m_released) {
            auto opened = qCoro(this, &HeldKeyring::released);
            co_await opened;
        }
        // The service and account are ignored; whichever is asked for, the answer is the bytes in
        // kept.
        co_return ReadResult{Status::Ok, kept, {}};
    }
    QCoro::Task<QString> write(QString, QString, QByteArray) override { co_return QString(); }
    QCoro::Task<QString> remove(QString, QString) override { co_return QString(); }

Q_SIGNALS:
    void released();

private:
    bool m_released = false;
};

TEST_F(StartupTest, TheGateShowsBeforeTheKeptSessionIsReadAndMovesOnWhenItIsFound)
{
    auto keyring = std::make_shared<HeldKeyring>();
    const QJsonObject user{{"id", "kept-user"},
                           {"email", "kept@school.test"},
                           {"email_confirmed_at", "2026-01-05T10:00:00.000Z"}};
    // The expiry lies 3600 seconds ahead, so the session is still valid when it is read.
    keyring->kept = QJsonDocument(QJsonObject{
                                      {"access_token", "access"},
                                      {"refresh_token", "refresh"},
                                      {"token_type", "bearer"},
                                      {"expires_at", QDateTime::currentSecsSinceEpoch() + 3600},
                                      {"user", user},
                                  })
                        .toJson();
    m_registry.set<CredentialStore>(QString::fromLatin1(CredentialStore::serviceName), keyring);

    // Only started here, not waited for: start-up cannot finish until release() below, so waiting
    // at this point would hang.
    QCoro::Task<StartupResult> startup = runStartup(m_registry);
    ASSERT_TRUE(processUntil([this] { return m_window->content() != nullptr; }));
    // The read is under way but unanswered, so the Login view checked next cannot come from the
    // kept session.
    EXPECT_EQ(keyring->reads, 1);
    AuthWrapper *gate = appRoot()->navigator()->findChild<AuthWrapper *>();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->view(), AuthWrapper::View::Login);

    keyring->release();
    const StartupResult result = QCoro::waitFor(std::move(startup));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_TRUE(appBackendClient()->currentUser().has_value());
    EXPECT_EQ(appBackendClient()->currentUser()->id, QStringLiteral("kept-user"));
    // This is the gate found before the release: it changed its view in place and was not replaced
    // by a new one.
    EXPECT_EQ(gate->view(), AuthWrapper::View::Loading);
}

// A keyring that notes whether a widget of the window had been painted when the kept session
// was read.
class PaintNotingKeyring final : public QObject, public CredentialStore
{
public:
    explicit PaintNotingKeyring(QWidget *window)
        : m_window(window)
    {
        // A filter on the application object sees the events of the widgets in the GUI thread, so
        // the test need not know which of them paints first.
        QCoreApplication::instance()->installEventFilter(this);
    }

    QCoro::Task<ReadResult> read(QString, QString) override
    {
        ++reads;
        // Copied at the moment of the read, so a paint that comes later cannot change the answer.
        paintedBeforeRead = m_painted;
        // With no session found there is none to restore, and start-up can finish without a
        // backend answer.
        co_return ReadResult{Status::NotFound, {}, {}};
    }
    QCoro::Task<QString> write(QString, QString, QByteArray) override { co_return QString(); }
    QCoro::Task<QString> remove(QString, QString) override { co_return QString(); }

    int reads = 0;
    bool paintedBeforeRead = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget check makes the cast below valid. A paint in a different top-level window
        // does not count, because isAncestorOf() stops at window borders.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            m_window->isAncestorOf(static_cast<QWidget *>(watched))) {
            m_painted = true;
        }
        // Returning false passes the event on; the filter only watches.
        return false;
    }

private:
    QWidget *m_window;
    bool m_painted = false;
};

// The kept session is read once the first screen has painted: the keyring and the libraries
// it loads are not on the way to that paint.
TEST_F(StartupTest, TheKeptSessionIsReadOnceTheFirstScreenHasPainted)
{
    // As the host does: the window manager first, then the window shown.
    QMainWindow window;
    // Replaces the fake from SetUp, because paint events need a window that is really shown.
    m_registry.set<WindowManager>(QString::fromLatin1(WindowManager::serviceName),
                                  std::make_shared<QtWindowManager>(&window));
    window.resize(800, 600);
    window.show();
    auto keyring = std::make_shared<PaintNotingKeyring>(&window);
    m_registry.set<CredentialStore>(QString::fromLatin1(CredentialStore::serviceName), keyring);

    // waitFor() runs the event loop while start-up is in progress, which lets the paint be
    // delivered before the read.
    const StartupResult result = QCoro::waitFor(runStartup(m_registry));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // With exactly one read, paintedBeforeRead can only describe that one; a further read would
    // overwrite it.
    EXPECT_EQ(keyring->reads, 1);
    EXPECT_TRUE(keyring->paintedBeforeRead);
    // The window is a local and is gone before TearDown runs, so the app is shut down here while
    // its window still exists. TearDown then calls shutdownApp() a second time, which it has to
    // tolerate.
    shutdownApp();
}

} // namespace

#include "startup_test.moc"
