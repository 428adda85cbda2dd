#include "../../clock_guard/date_server.h"
#include "backend_test_env.h"

#include "class_services/record_adapters.h"
#include "constants/store_names.h"
#include "constants/store_paths.h"
#include "constants/user_stats.h"
#include "controls/auth_fields.h"
#include "db_services/app_local_store.h"
#include "db_services/store_key.h"
#include "db_services/user_profile.h"
#include "large_screens/home/home_large.h"
#include "large_screens/home/profile.h"
#include "local_store/local_store.h"
#include "services/profile_cache.h"
#include "services/time_integrity_guard.h"
#include "supabase_auth/auth_wrapper.h"
#include "supabase_auth/login.h"
#include "supabase_service/backend_access.h"

#include "core/service_registry.h"
#include "credentials/credential_store_fake.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "window/window_manager_fake.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("Gate-pass-4321");

void spinFor(int ms)
{
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(ms)));
}

// Runs the event loop until done() holds or timeoutMs passed; whether it held.
template<typename Pred> bool waitUntil(Pred done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        spinFor(10);
    }
    return true;
}

// The gate as start-up leaves it: a store folder with the record store, the profile cache, an
// empty credential store, a window manager, and trusted time from the backend or a loopback
// web server that tells the right time.
class GateTest : public LocalBackendTest
{
protected:
    void SetUp() override
    {
        LocalBackendTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }

        ASSERT_TRUE(m_tmp.isValid());
        const QString dir = m_tmp.filePath(QStringLiteral("Documents/.secure_data"));
        resetHiddenstorepathForTests();
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(setHiddenstorepath(dir));
        m_local = std::make_unique<LocalStore>(dir);
        ASSERT_TRUE(registerRecordAdapters(m_local->registry()).ok());
        setAppLocalStore(m_local.get());
        QCoro::waitFor(ProfileCacheService::init(m_local.get()));
        setCurrentUserStats(UserStats{});

        auto &registry = ServiceRegistry::instance();
        registry.set<CredentialStore>(QString::fromLatin1(CredentialStore::serviceName),
                                      std::make_shared<FakeCredentialStore>());
        registry.set<WindowManager>(QString::fromLatin1(WindowManager::serviceName), m_window);

        TimeIntegrityGuard::resetForTesting();
        TimeIntegrityGuard::setSourcesForTesting({m_dateServer.url()}, {2000ms, 2000ms, 2000ms});
        m_navigator.resize(1200, 800);
    }

    void TearDown() override
    {
        m_navigator.setRoot(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto &registry = ServiceRegistry::instance();
        registry.remove(QString::fromLatin1(BackendClient::serviceName));
        registry.remove(QString::fromLatin1(CredentialStore::serviceName));
        registry.remove(QString::fromLatin1(WindowManager::serviceName));
        setAppBackendClient(nullptr);
        TimeIntegrityGuard::resetForTesting();
        ProfileCacheService::reset();
        ProfileCacheService::setClock({});
        setAppLocalStore(nullptr);
        m_local.reset();
        resetStoreKeyForTests();
        resetHiddenstorepathForTests();
        setCurrentUserStats(UserStats{});
    }

    // A client of the application (the operations' client and the registry's), signed out.
    std::shared_ptr<HttpBackendClient> useClient(const QUrl &url,
                                                 std::shared_ptr<CredentialStore> keyring = {})
    {
        std::shared_ptr<HttpBackendClient> client =
            makeClient(url, m_env.anonKey, std::move(keyring));
        QCoro::waitFor(client->initialize());
        setAppBackendClient(client.get());
        ServiceRegistry::instance().set<BackendClient>(
            QString::fromLatin1(BackendClient::serviceName), client);
        return client;
    }

    QString newAccount(QString *email, const QString &role = QStringLiteral("student"))
    {
        *email = uniqueEmail(QStringLiteral("gate"));
        return createConfirmedAccount(
            *m_pg, *email, kPassword,
            {{"firstName", "Ada"}, {"lastName", "Obi"}, {"role", role}, {"student_id", "S-17"}});
    }

    void signIn(BackendClient &client, const QString &email)
    {
        const AuthResult result = QCoro::waitFor(client.signInWithPassword(email, kPassword));
        ASSERT_TRUE(result.ok()) << result.error().toString().toStdString();
    }

    AuthWrapper *openGate()
    {
        auto *gate = new AuthWrapper;
        m_navigator.setRoot(gate);
        m_navigator.show();
        return gate;
    }

    // A profile row of userId as if cached ageHours ago.
    void cacheProfileAged(const QString &userId, int ageHours)
    {
        const QDateTime cachedAt = QDateTime::currentDateTime().addSecs(-ageHours * 3600LL);
        ProfileCacheService::setClock([cachedAt] { return cachedAt; });
        const QVariantMap row{{QStringLiteral("user_id"), userId},
                              {QStringLiteral("user_name"), QStringLiteral("Cached Name")},
                              {QStringLiteral("role"), QStringLiteral("teacher")},
                              {QStringLiteral("student_id"), QStringLiteral("S-17")},
                              {QStringLiteral("email"), QStringLiteral("cached@example.com")},
                              {QStringLiteral("exams_uploaded"), 0}};
        QCoro::waitFor(ProfileCacheService::cacheProfile(row, userId));
        ProfileCacheService::setClock({});
    }

    int usersRows(const QString &userId)
    {
        return m_pg
            ->scalar(QStringLiteral("select count(*) from public.users where user_id = $1"),
                     {userId})
            .toInt();
    }

    static QPushButton *noticeButton(AuthWrapper *gate)
    {
        return gate->viewWidget()->findChild<QPushButton *>(QStringLiteral("noticeButton"));
    }

    QTemporaryDir m_tmp;
    std::unique_ptr<LocalStore> m_local;
    std::shared_ptr<FakeWindowManager> m_window = std::make_shared<FakeWindowManager>();
    DateServer m_dateServer{{httpDateNow()}};
    Navigator m_navigator;
};

TEST_F(GateTest, SignedOutShowsLoginAndEmptiesTheCache)
{
    useClient(m_env.url);
    cacheProfileAged(QStringLiteral("someone-else"), 1);

    AuthWrapper *gate = openGate();

    EXPECT_EQ(gate->view(), AuthWrapper::View::Login);
    EXPECT_NE(qobject_cast<Login *>(gate->viewWidget()), nullptr);
    EXPECT_TRUE(waitUntil([] { return !ProfileCacheService::getCachedProfile(); }, 5000));
    EXPECT_EQ(gate->loadsStarted(), 0);
    // The window as the gate sets it up.
    EXPECT_EQ(m_window->title(), QStringLiteral("Tundro - Taking education to the future"));
    EXPECT_EQ(m_window->size(), QSize(1200, 800));
    EXPECT_EQ(m_window->minimumSize(), QSize(1000, 750));
    EXPECT_TRUE(m_window->isResizable());
    EXPECT_EQ(m_window->titleBarStyle(), WindowManager::TitleBarStyle::Normal);
}

TEST_F(GateTest, FirstSignInCreatesTheRowLoadsOnceAndShowsHome)
{
    auto client = useClient(m_env.url);
    QString email;
    const QString userId = newAccount(&email);
    AuthWrapper *gate = openGate();
    ASSERT_EQ(gate->view(), AuthWrapper::View::Login);

    signIn(*client, email);
    EXPECT_EQ(gate->view(), AuthWrapper::View::Loading);
    // More auth events while the load runs start no second load of this sign-in.
    QCoro::waitFor(client->refreshSession());
    QCoro::waitFor(client->refreshSession());

    ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::Home; }))
        << int(gate->view());
    EXPECT_EQ(gate->loadsStarted(), 1);
    EXPECT_EQ(usersRows(userId), 1);
    EXPECT_EQ(currentUserStats().userName, QStringLiteral("Ada Obi"));
    EXPECT_EQ(currentUserStats().studentId, QStringLiteral("S-17"));
    const std::optional<CachedProfileData> cached = ProfileCacheService::getCachedProfile();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->userId, userId);
    EXPECT_EQ(cached->profile.value(QStringLiteral("user_name")).toString(),
              QStringLiteral("Ada Obi"));
    EXPECT_TRUE(TimeIntegrityGuard::expectedUtc().has_value());
    EXPECT_EQ(m_navigator.depth(), 1); // the clock is right: no error page

    // Signing out returns to the login and empties the cache.
    QCoro::waitFor(client->signOut());
    EXPECT_EQ(gate->view(), AuthWrapper::View::Login);
    EXPECT_FALSE(gate->profileLoaded());
    EXPECT_TRUE(waitUntil([] { return !ProfileCacheService::getCachedProfile(); }, 5000));
}

// The right time, noting whether a profile was set when it was asked for.
QCoro::Task<DateTime> nowNotingTheProfile(std::optional<bool> *profileSet)
{
    *profileSet = !currentUserStats().email.isEmpty();
    co_return DateTime::nowUtc();
}

// The trusted time is asked for as the profile load starts, not after it: the dashboard waits
// for the slower of the two, not for both one after the other.
TEST_F(GateTest, TheTimeCheckRunsBesideTheProfileLoad)
{
    auto client = useClient(m_env.url);
    QString email;
    newAccount(&email);
    std::optional<bool> profileSetWhenAsked;
    TimeIntegrityGuard::setFetchForTesting(
        [&profileSetWhenAsked] { return nowNotingTheProfile(&profileSetWhenAsked); });
    AuthWrapper *gate = openGate();

    signIn(*client, email);
    ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::Home; }))
        << int(gate->view());
    ASSERT_TRUE(profileSetWhenAsked.has_value());
    EXPECT_FALSE(*profileSetWhenAsked);
    EXPECT_TRUE(TimeIntegrityGuard::expectedUtc().has_value());
    EXPECT_EQ(currentUserStats().email, email.toLower());
}

// The keyring of the client's session: notes what the gate showed at each write of it, and
// refuses the writes when told to.
class NotingKeyring final : public CredentialStore
{
public:
    QCoro::Task<ReadResult> read(QString service, QString account) override
    {
        return kept.read(std::move(service), std::move(account));
    }
    QCoro::Task<QString> write(QString service, QString account, QByteArray data) override
    {
        viewsAtWrites.append(gate ? gate->view() : AuthWrapper::View::None);
        if (refuse) {
            co_return QStringLiteral("The keyring is locked");
        }
        const QString error = co_await kept.write(service, account, data);
        co_return error;
    }
    QCoro::Task<QString> remove(QString service, QString account) override
    {
        return kept.remove(std::move(service), std::move(account));
    }

    FakeCredentialStore kept;
    QPointer<AuthWrapper> gate;
    bool refuse = false;
    QList<AuthWrapper::View> viewsAtWrites;
};

// The warnings logged while it lives.
class WarningLog final
{
    Q_DISABLE_COPY_MOVE(WarningLog)

public:
    WarningLog()
    {
        s_log = this;
        m_previous = qInstallMessageHandler(&WarningLog::note);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_log = nullptr;
    }
    bool contains(const QString &text) const
    {
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const QString &line) { return line.contains(text); });
    }

private:
    static void note(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_log && type == QtWarningMsg) {
            s_log->m_lines.append(message);
        }
        if (s_log && s_log->m_previous) {
            s_log->m_previous(type, context, message);
        }
    }

    static inline WarningLog *s_log = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

QCoro::Task<DateTime> rightNow()
{
    co_return DateTime::nowUtc();
}

class GateKeepTest : public GateTest, public ::testing::WithParamInterface<bool>
{};

// A sign-in through the login screen: the trusted time is asked for as Login is pressed, once;
// the keyring, which answers one request at a time, gets the new session only once the
// dashboard shows, after the profile load's own reads of it. A keyring that refuses the
// session is still told in the log.
TEST_P(GateKeepTest, TheSessionIsKeptOnceTheDashboardShows)
{
    const bool refuse = GetParam();
    auto keyring = std::make_shared<NotingKeyring>();
    keyring->refuse = refuse;
    auto client = useClient(m_env.url, keyring);
    QString email;
    newAccount(&email);
    int fetches = 0;
    bool signedInWhenAsked = false;
    TimeIntegrityGuard::setFetchForTesting([&] {
        ++fetches;
        signedInWhenAsked = client->currentUser().has_value();
        return rightNow();
    });
    WarningLog warnings;
    AuthWrapper *gate = openGate();
    keyring->gate = gate;
    auto *login = qobject_cast<Login *>(gate->viewWidget());
    ASSERT_NE(login, nullptr);
    login->emailField()->lineEdit()->setText(email);
    login->passwordField()->lineEdit()->setText(kPassword);
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::Home; }))
        << int(gate->view());
    ASSERT_TRUE(waitUntil([&] { return !keyring->viewsAtWrites.isEmpty(); }, 5000));
    spinFor(100);
    EXPECT_EQ(keyring->viewsAtWrites, QList<AuthWrapper::View>{AuthWrapper::View::Home});
    EXPECT_EQ(fetches, 1);
    EXPECT_FALSE(signedInWhenAsked) << "the time was asked for after the sign-in";
    EXPECT_TRUE(TimeIntegrityGuard::expectedUtc().has_value());
    EXPECT_EQ(keyring->kept.size(), refuse ? 0 : 1);
    EXPECT_EQ(warnings.contains(QStringLiteral("could not be kept in the credential store")),
              refuse);
}

INSTANTIATE_TEST_SUITE_P(Keyring, GateKeepTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Refuses" : "Keeps"; });

TEST_F(GateTest, ALostSessionStreamShowsTheConnectionNotice)
{
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    auto client = useClient(server.url());
    QString email;
    newAccount(&email);
    AuthWrapper *gate = openGate();
    signIn(*client, email);
    ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::Home; }))
        << int(gate->view());

    // The server goes away and the session can no longer be refreshed.
    server.stop();
    QCoro::waitFor(client->refreshSession());
    ASSERT_EQ(gate->view(), AuthWrapper::View::StreamError);
    QLabel *text = gate->viewWidget()->findChild<QLabel *>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(),
              QStringLiteral("Something went wrong.\nCheck your connection and restart the app."));
    QPushButton *retry = noticeButton(gate);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));

    // Retrying while the server is still away keeps the notice and loads nothing again.
    QTest::mouseClick(retry, Qt::LeftButton);
    spinFor(500);
    EXPECT_EQ(gate->view(), AuthWrapper::View::StreamError);
    EXPECT_EQ(gate->loadsStarted(), 1);
    EXPECT_TRUE(client->currentSession().has_value());
}

TEST_F(GateTest, AnotherAccountSigningInGetsItsOwnLoad)
{
    auto client = useClient(m_env.url);
    QString firstEmail;
    newAccount(&firstEmail);
    QString secondEmail;
    const QString secondId = newAccount(&secondEmail, QStringLiteral("teacher"));
    AuthWrapper *gate = openGate();
    signIn(*client, firstEmail);
    ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::Home; }));

    // A sign-in over the session of the first account, without a sign-out in between.
    signIn(*client, secondEmail);
    EXPECT_NE(gate->view(), AuthWrapper::View::Home);
    ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::Home; }));
    EXPECT_EQ(gate->loadsStarted(), 2);
    EXPECT_EQ(currentUserStats().role, QStringLiteral("teacher"));
    EXPECT_EQ(ProfileCacheService::getCachedProfile()->userId, secondId);
}

// The dashboard is built, hidden, while the sign-in screen waits for the user, and is the one
// shown after the sign-in: with the initial of the account that signed in, also when another
// account signs in after a sign-out. The sign-in screen stays on the display until it shows.
TEST_F(GateTest, TheDashboardBuiltWhileTheSignInWaitsShowsTheAccountThatSignedIn)
{
    auto client = useClient(m_env.url);
    const QString amaEmail = uniqueEmail(QStringLiteral("ama"));
    const QString zedEmail = uniqueEmail(QStringLiteral("zed"));
    for (const QString &email : {amaEmail, zedEmail}) {
        createConfirmedAccount(*m_pg, email, kPassword,
                               {{"firstName", "Ada"}, {"lastName", "Obi"}, {"role", "teacher"}});
    }
    AuthWrapper *gate = openGate();
    const auto builtAhead = [gate]() -> HomeLarge * {
        const QList<HomeLarge *> homes = gate->findChildren<HomeLarge *>();
        return homes.size() == 1 && homes.first()->isHidden() ? homes.first() : nullptr;
    };

    for (const auto &[email, initial] :
         {std::pair{amaEmail, QStringLiteral("A")}, std::pair{zedEmail, QStringLiteral("Z")}}) {
        ASSERT_EQ(gate->view(), AuthWrapper::View::Login);
        ASSERT_TRUE(waitUntil([&] { return builtAhead() != nullptr; }, 5000))
            << email.toStdString();
        const QPointer<HomeLarge> ahead = builtAhead();
        EXPECT_EQ(ahead->avatarText(), QStringLiteral("?")); // nobody signed in yet

        signIn(*client, email);
        EXPECT_EQ(gate->view(), AuthWrapper::View::Loading);
        EXPECT_FALSE(gate->updatesEnabled());
        ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::Home; }));
        EXPECT_TRUE(gate->updatesEnabled());
        EXPECT_EQ(gate->viewWidget(), ahead.data());
        EXPECT_TRUE(ahead->isVisible());
        EXPECT_EQ(ahead->avatarText(), initial);
        // A teacher's buttons only, though the dashboard was laid out with every button.
        EXPECT_TRUE(ahead->visibleCaptions().contains(QStringLiteral("Create Exam")));
        EXPECT_FALSE(ahead->visibleCaptions().contains(QStringLiteral(" Exams ")));

        QCoro::waitFor(client->signOut());
        // The account's dashboard goes with its sign-out.
        EXPECT_TRUE(waitUntil([&] { return ahead.isNull(); }, 5000));
    }
}

// A load that takes longer than a moment shows its loading page.
TEST_F(GateTest, ASlowLoadShowsItsLoadingPage)
{
    auto client = useClient(m_env.url);
    QString email;
    newAccount(&email);
    TimeIntegrityGuard::setFetchForTesting([]() -> QCoro::Task<DateTime> {
        co_await QCoro::sleepFor(AuthWrapper::quietLoadingTime * 3);
        co_return DateTime::nowUtc();
    });
    AuthWrapper *gate = openGate();

    signIn(*client, email);
    EXPECT_FALSE(gate->updatesEnabled());
    spinFor(int(AuthWrapper::quietLoadingTime.count() * 3 / 2));
    EXPECT_EQ(gate->view(), AuthWrapper::View::Loading);
    EXPECT_TRUE(gate->updatesEnabled());
    EXPECT_TRUE(gate->viewWidget()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::Home; }));
}

TEST_F(GateTest, UnconfirmedAddressShowsTheNoticeAndRestartDeletesTheAccount)
{
    auto client = useClient(m_env.url);
    QString email;
    const QString userId = newAccount(&email);
    signIn(*client, email);
    m_pg->exec(QStringLiteral("update auth.users set email_confirmed_at = null where id = $1"),
               {userId});
    ASSERT_TRUE(QCoro::waitFor(client->refreshSession()).ok());
    ASSERT_TRUE(client->currentUser() && !client->currentUser()->isEmailConfirmed());

    AuthWrapper *gate = openGate();
    ASSERT_EQ(gate->view(), AuthWrapper::View::Unconfirmed);
    EXPECT_TRUE(gate->viewWidget()->findChild<QLabel *>()->text() ==
                QStringLiteral("Your email was not verified."));
    EXPECT_EQ(gate->loadsStarted(), 0);

    QPushButton *restart = noticeButton(gate);
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->text(), QStringLiteral("Restart"));
    QTest::mouseClick(restart, Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::Login; }));
    EXPECT_EQ(
        m_pg->scalar(QStringLiteral("select count(*) from auth.users where id = $1"), {userId}),
        QStringLiteral("0"));
}

struct OfflineCase
{
    const char *name;
    int ageHours;
    bool sameUser;
    bool continues; // home with the offline notice; otherwise the load-failure notice
};

class GateOfflineTest : public GateTest, public ::testing::WithParamInterface<OfflineCase>
{};

TEST_P(GateOfflineTest, BackendDownFallsBackToAFreshCacheOfTheSameUser)
{
    const OfflineCase &c = GetParam();
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    auto client = useClient(server.url());
    QString email;
    const QString userId = newAccount(&email);
    signIn(*client, email);
    server.stop();
    cacheProfileAged(c.sameUser ? userId : QStringLiteral("another-user"), c.ageHours);

    AuthWrapper *gate = openGate();
    ASSERT_TRUE(waitUntil([&] {
        return gate->view() == AuthWrapper::View::Home ||
               gate->view() == AuthWrapper::View::LoadFailed;
    }));

    if (!c.continues) {
        EXPECT_EQ(gate->view(), AuthWrapper::View::LoadFailed);
        EXPECT_EQ(m_navigator.depth(), 1); // no offline notice
        QPushButton *retry = noticeButton(gate);
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
        QTest::mouseClick(retry, Qt::LeftButton);
        EXPECT_EQ(gate->view(), AuthWrapper::View::Loading);
        ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::LoadFailed; }));
        EXPECT_EQ(gate->loadsStarted(), 2);
        return;
    }

    QElapsedTimer shown;
    shown.start();
    EXPECT_EQ(gate->view(), AuthWrapper::View::Home);
    EXPECT_EQ(currentUserStats().userName, QStringLiteral("Cached Name"));
    ASSERT_TRUE(m_navigator.isDialogOpen());
    auto *age = m_navigator.currentWidget()->findChild<QLabel *>(QStringLiteral("profileAge"));
    ASSERT_NE(age, nullptr);
    EXPECT_EQ(age->text(), QStringLiteral("Profile age: 1d 23h"));
    // A click outside does not close it; it closes itself after 3 s.
    QTest::keyClick(m_navigator.currentWidget(), Qt::Key_Escape);
    EXPECT_TRUE(m_navigator.isDialogOpen());
    ASSERT_TRUE(waitUntil([&] { return !m_navigator.isDialogOpen(); }, 10000));
    EXPECT_GE(shown.elapsed(), 2500);
    EXPECT_EQ(m_navigator.depth(), 1);
}

INSTANTIATE_TEST_SUITE_P(CacheAges, GateOfflineTest,
                         ::testing::Values(OfflineCase{"SameUser47h", 47, true, true},
                                           OfflineCase{"SameUser49h", 49, true, false},
                                           OfflineCase{"OtherUser47h", 47, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- The offline notice's age text ---------------------------------------------------------------

// As the application starts: the gate shows before the kept session is read. Not knowing yet
// whether anybody is signed in is no sign-out, so the cache must still be there when the session
// is found and the backend cannot be reached.
TEST_F(GateTest, StartingOfflineWithAKeptSessionUsesTheCache)
{
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    auto keyring = std::make_shared<FakeCredentialStore>();
    std::shared_ptr<HttpBackendClient> earlier = makeClient(server.url(), m_env.anonKey, keyring);
    QCoro::waitFor(earlier->initialize());
    QString email;
    const QString userId = newAccount(&email);
    signIn(*earlier, email);
    server.stop();
    cacheProfileAged(userId, 1);

    std::shared_ptr<HttpBackendClient> client = makeClient(server.url(), m_env.anonKey, keyring);
    setAppBackendClient(client.get());
    ServiceRegistry::instance().set<BackendClient>(QString::fromLatin1(BackendClient::serviceName),
                                                   client);
    AuthWrapper *gate = openGate();
    ASSERT_EQ(gate->view(), AuthWrapper::View::Login);
    spinFor(100); // whatever the gate started on its own
    QCoro::waitFor(client->initialize());
    ASSERT_TRUE(client->currentUser().has_value());

    ASSERT_TRUE(waitUntil([&] {
        return gate->view() == AuthWrapper::View::Home ||
               gate->view() == AuthWrapper::View::LoadFailed;
    }));
    EXPECT_EQ(gate->view(), AuthWrapper::View::Home);
    EXPECT_EQ(currentUserStats().userName, QStringLiteral("Cached Name"));
    EXPECT_TRUE(m_navigator.isDialogOpen()); // the offline notice
}

// --- Signing out and a second window of one account ---------------------------------------------

// A student logs out on a shared computer while the server cannot be reached. The session on
// this computer ends all the same: the profile leaves the screen, the login shows, the student is
// told that they are logged out here though the server was not told, and the next start finds
// nobody signed in.
TEST_F(GateTest, ALogoutTheServerWasNotToldOfLeavesTheProfileAndSaysSo)
{
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    auto keyring = std::make_shared<FakeCredentialStore>();
    std::shared_ptr<HttpBackendClient> client = makeClient(server.url(), m_env.anonKey, keyring);
    QCoro::waitFor(client->initialize());
    setAppBackendClient(client.get());
    ServiceRegistry::instance().set<BackendClient>(QString::fromLatin1(BackendClient::serviceName),
                                                   client);
    QString email;
    newAccount(&email);
    AuthWrapper *gate = openGate();
    signIn(*client, email);
    ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::Home; }))
        << int(gate->view());
    QPointer<Profile> profile = new Profile;
    m_navigator.push(profile, QStringLiteral("/profile"));
    ASSERT_TRUE(waitUntil([&] { return profile && !profile->isLoading(); }));
    EXPECT_EQ(profile->emailText(), email.toLower());

    server.stop();
    QTest::mouseClick(profile->logoutButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_navigator.depth() == 1; }, 20000));
    EXPECT_EQ(gate->view(), AuthWrapper::View::Login);
    const QString said = m_navigator.snackBarHost()->currentMessage();
    // Said in the user's words; the transport's reason stays in the log.
    EXPECT_EQ(said, QStringLiteral("Logged out on this computer. The server could not be told; "
                                   "its copy of the session ends on its own."))
        << said.toStdString();

    std::shared_ptr<HttpBackendClient> next = makeClient(server.url(), m_env.anonKey, keyring);
    QCoro::waitFor(next->initialize());
    EXPECT_FALSE(next->currentUser().has_value());
}

// Another window of the application on this computer, as far as an account's stores go: a
// process of its own that opens and closes the account's stores when told to, as that window's
// sign-in and sign-out do.
class OtherWindow
{
public:
    explicit OtherWindow(QString userId)
        : m_userId(std::move(userId))
    {
        if (::pipe(m_commands) != 0 || ::pipe(m_answers) != 0) {
            return;
        }
        ::signal(SIGPIPE, SIG_IGN); // a command to a window that ended fails instead
        m_pid = ::fork();
        // Each side keeps only its own ends, so that a side that ends is seen by the other.
        closeEnd(m_pid == 0 ? m_commands[1] : m_commands[0]);
        closeEnd(m_pid == 0 ? m_answers[0] : m_answers[1]);
        if (m_pid == 0) {
            serve();
        }
    }
    ~OtherWindow()
    {
        if (m_pid > 0) {
            char quit = 'q';
            transfer(writeByte, m_commands[1], &quit);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (const int fd : {m_commands[0], m_commands[1], m_answers[0], m_answers[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    OtherWindow(const OtherWindow &) = delete;
    OtherWindow &operator=(const OtherWindow &) = delete;

    bool started() const { return m_pid > 0; }
    // Signs in there: whether every store of the account opened.
    bool signIn() { return ask('o') == '1'; }
    // Signs out there.
    void signOut() { ask('c'); }

private:
    static void closeEnd(int &fd)
    {
        ::close(fd);
        fd = -1;
    }

    // One byte over a pipe, read again when a signal interrupts the read.
    static bool transfer(ssize_t (*io)(int, void *, size_t), int fd, char *byte)
    {
        ssize_t done = 0;
        do {
            done = io(fd, byte, 1);
        } while (done < 0 && errno == EINTR);
        return done == 1;
    }
    static ssize_t writeByte(int fd, void *byte, size_t size) { return ::write(fd, byte, size); }

    char ask(char command)
    {
        char answer = 0;
        if (!transfer(writeByte, m_commands[1], &command) ||
            !transfer(::read, m_answers[0], &answer)) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            ADD_FAILURE() << "the other window ended: status " << status;
            m_pid = -1;
            return 0;
        }
        return answer;
    }

    [[noreturn]] void serve()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tundro.*.warning=false"));
        LocalStore local(hiddenstorepath());
        if (!registerRecordAdapters(local.registry())) {
            ::_exit(3);
        }
        setAppLocalStore(&local);
        for (;;) {
            char command = 0;
            if (!transfer(::read, m_commands[0], &command) || command == 'q') {
                ::_exit(0);
            }
            char answer = 'c';
            if (command == 'o') {
                answer = QCoro::waitFor(openBoxes(m_userId)).ok() ? '1' : '0';
            } else {
                for (const UserStore store : allUserStores) {
                    local.close(userStoreName(store, m_userId));
                }
            }
            if (!transfer(writeByte, m_answers[1], &answer)) {
                ::_exit(4);
            }
        }
    }

    QString m_userId;
    int m_commands[2] = {-1, -1};
    int m_answers[2] = {-1, -1};
    pid_t m_pid = -1;
};

// Two windows of one account: the second is told that the account is open in the other window
// (not to check its connection) until the other lets go; and a window that logs out lets go of
// the account's stores, so that the other can sign in to it.
TEST_F(GateTest, TwoWindowsOfOneAccountTakeItsStoresInTurn)
{
    QString email;
    const QString userId = newAccount(&email);
    // Both windows find the one store key of this computer.
    ASSERT_TRUE(QCoro::waitFor(initializeEncryptedStoreKey(hiddenstorepath())).ok());
    OtherWindow other(userId);
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(other.signIn());

    auto client = useClient(m_env.url);
    AuthWrapper *gate = openGate();
    signIn(*client, email);
    ASSERT_TRUE(waitUntil([&] {
        return gate->view() != AuthWrapper::View::Loading &&
               gate->view() != AuthWrapper::View::Waiting;
    })) << int(gate->view());
    ASSERT_NE(gate->view(), AuthWrapper::View::Home);
    QLabel *text = gate->viewWidget()->findChild<QLabel *>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("This account is open in another Tundro window."));
    QPushButton *retry = noticeButton(gate);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));

    // The other window logs out; Retry here goes on to the dashboard.
    other.signOut();
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return gate->view() == AuthWrapper::View::Home; }))
        << int(gate->view());
    EXPECT_FALSE(other.signIn()) << "this window holds the account now";

    // This window logs out from its profile; the other can sign in to the account again.
    QPointer<Profile> profile = new Profile;
    m_navigator.push(profile, QStringLiteral("/profile"));
    ASSERT_TRUE(waitUntil([&] { return profile && !profile->isLoading(); }));
    QTest::mouseClick(profile->logoutButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_navigator.depth() == 1; }));
    EXPECT_EQ(gate->view(), AuthWrapper::View::Login);
    EXPECT_TRUE(other.signIn());
}

TEST(OfflineModeDialogAge, Format)
{
    const struct
    {
        std::chrono::seconds age;
        const char *text;
    } cases[] = {
        {0s, "0m"},     {59min, "59m"},     {59min + 59s, "59m"},
        {1h, "1h"},     {5h + 10min, "5h"}, {23h + 59min, "23h"},
        {24h, "1d 0h"}, {47h, "1d 23h"},    {51h + 30min, "2d 3h"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OfflineModeDialog::_formatDuration(c.age).toStdString(), c.text) << c.age.count();
    }
}

} // namespace
