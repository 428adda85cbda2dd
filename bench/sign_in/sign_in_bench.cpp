// Sign-in against the local server, from the click on "Login" to the dashboard painted (the
// sign-in screen is built and painted before timing starts, as the user sees it), beside
// its floor in the same run: the requests that sign-in makes (the password grant, the users row,
// the server's time), made one after another by a plain HTTP client on one kept connection and
// building nothing. Needs the local backend (the TUNDRO_TEST_* variables that scripts/backend
// writes; scripts/bench starts one); without it the figure is said not measured. Never fails.

#include "../support/ratio_reporter.h"
#include "backend_test_env.h"

#include "class_services/record_adapters.h"
#include "constants/store_paths.h"
#include "constants/user_stats.h"
#include "controls/auth_fields.h"
#include "controls/theme.h"
#include "db_services/app_local_store.h"
#include "large_screens/home/home_large.h"
#include "local_store/local_store.h"
#include "routes.h"
#include "services/profile_cache.h"
#include "supabase_auth/auth_wrapper.h"
#include "supabase_auth/login.h"
#include "supabase_service/backend_access.h"

#include "core/service_registry.h"
#include "credentials/credential_store_fake.h"
#include "ui/navigator.h"
#include "window/window_manager_fake.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("Bench-pass-2468");

// Notes the first paints of the sign-in screen and of the dashboard.
class DashboardPaint final : public QObject
{
public:
    bool loginPainted = false;
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (qobject_cast<HomeLarge *>(watched)) {
                painted = true;
            } else if (qobject_cast<Login *>(watched)) {
                loginPainted = true;
            }
        }
        return false;
    }
};

bool processUntil(const std::function<bool()> &done, int limitMs = 20000)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The gate as start-up leaves it (a store folder with the record store and the profile cache,
// a credential store, a window manager) over a client of the local server, and one teacher
// account whose users row exists (its first sign-in is done before timing).
struct SignInSetup
{
    BackendTestEnv env;
    QTemporaryDir folder;
    std::unique_ptr<LocalStore> store;
    std::shared_ptr<HttpBackendClient> client;
    Navigator navigator;
    DashboardPaint paint;
    QPointer<Login> login;
    QString email;
    QString userId;
    QString failure; // why the setup failed; empty when it is ready

    explicit SignInSetup(BackendTestEnv backend)
        : env(std::move(backend))
    {
        const QString dir = folder.filePath(QStringLiteral("Documents/.secure_data"));
        QDir().mkpath(dir);
        setHiddenstorepath(dir);
        store = std::make_unique<LocalStore>(dir);
        if (!registerRecordAdapters(store->registry()).ok()) {
            failure = QStringLiteral("the record adapters did not register");
            return;
        }
        setAppLocalStore(store.get());
        QCoro::waitFor(ProfileCacheService::init(store.get()));
        auto &registry = ServiceRegistry::instance();
        registry.set<CredentialStore>(QString::fromLatin1(CredentialStore::serviceName),
                                      std::make_shared<FakeCredentialStore>());
        registry.set<WindowManager>(QString::fromLatin1(WindowManager::serviceName),
                                    std::make_shared<FakeWindowManager>());
        client = makeClient(env.url, env.anonKey);
        QCoro::waitFor(client->initialize());
        setAppBackendClient(client.get());
        registry.set<BackendClient>(QString::fromLatin1(BackendClient::serviceName), client);

        PgAdmin pg(env.pgConninfo);
        if (!pg.connected()) {
            failure = QStringLiteral("no connection to the test database");
            return;
        }
        email = uniqueEmail(QStringLiteral("bench"));
        userId = createConfirmedAccount(
            pg, email, kPassword,
            {{"firstName", "Bench"}, {"lastName", "Teacher"}, {"role", "teacher"}});

        navigator.resize(1200, 800);
        navigator.setRoutes(appRoutes());
        navigator.show();
        qApp->installEventFilter(&paint);
        if (!showGate() || !clickLogin() || !signOut()) {
            failure = QStringLiteral("the first sign-in did not reach the dashboard");
        }
    }

    ~SignInSetup()
    {
        qApp->removeEventFilter(&paint);
        navigator.setRoot(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServiceRegistry::instance().clear();
        setAppBackendClient(nullptr);
        ProfileCacheService::reset();
        setAppLocalStore(nullptr);
    }

    // The gate with its login screen, the address and password typed, until it has painted:
    // what the user sees before signing in.
    bool showGate()
    {
        auto *gate = new AuthWrapper;
        navigator.setRoot(gate);
        login = qobject_cast<Login *>(gate->viewWidget());
        if (!login) {
            return false;
        }
        login->emailField()->lineEdit()->setText(email);
        login->passwordField()->lineEdit()->setText(kPassword);
        paint.loginPainted = false;
        return processUntil([this] { return paint.loginPainted; });
    }

    // "Login" clicked, until the dashboard has painted.
    bool clickLogin()
    {
        paint.painted = false;
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        return processUntil([this] { return paint.painted; });
    }

    bool signOut()
    {
        QCoro::waitFor(client->signOut());
        navigator.setRoot(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !client->currentUser();
    }
};

std::unique_ptr<SignInSetup> &setup()
{
    static std::unique_ptr<SignInSetup> value;
    return value;
}

// The floor: the same requests, one after another, on one kept connection.
class PlainClient
{
public:
    explicit PlainClient(const SignInSetup &s)
        : m_http(s.env.url.host().toStdString(), s.env.url.port())
        , m_anon(s.env.anonKey.toStdString())
        , m_credentials(QJsonDocument(QJsonObject{{"email", s.email}, {"password", kPassword}})
                            .toJson(QJsonDocument::Compact)
                            .toStdString())
        , m_usersPath("/rest/v1/users?select=*&user_id=eq." + s.userId.toStdString())
    {
        m_http.set_keep_alive(true);
        // As the application's requests go: without it each POST waits for the server's
        // delayed acknowledgement of its headers before the body leaves (about 40 ms).
        m_http.set_tcp_nodelay(true);
    }

    // The password grant, the users row and the server's time; false when one failed.
    bool signIn()
    {
        const auto token =
            m_http.Post("/auth/v1/token?grant_type=password", httplib::Headers{{"apikey", m_anon}},
                        m_credentials, "application/json");
        if (!token || token->status != 200) {
            return false;
        }
        const std::string access = QJsonDocument::fromJson(QByteArray::fromStdString(token->body))
                                       .object()
                                       .value(QStringLiteral("access_token"))
                                       .toString()
                                       .toStdString();
        const httplib::Headers signedIn{{"apikey", m_anon}, {"Authorization", "Bearer " + access}};
        httplib::Headers single = signedIn;
        single.emplace("Accept", "application/vnd.pgrst.object+json");
        const auto row = m_http.Get(m_usersPath.c_str(), single);
        const auto time =
            m_http.Post("/rest/v1/rpc/get_utc_time", signedIn, "{}", "application/json");
        if (!row || row->status != 200 || !time || time->status != 200) {
            return false;
        }
        benchmark::DoNotOptimize(row->body.size() + time->body.size());
        return true;
    }

private:
    httplib::Client m_http;
    std::string m_anon;
    std::string m_credentials;
    std::string m_usersPath;
};

double millisecondsOf(const std::function<bool()> &work, bool *ok)
{
    const auto start = std::chrono::steady_clock::now();
    *ok = work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

// Asked by the backend test support (the tests' main answers it): a benchmark says "not
// measured" without the backend and never fails for it.
bool skippingIsFailure()
{
    return false;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Styled as the application is: the theme's style sheet weighs on every widget built.
    applyTheme(app);
    benchmark::Initialize(&argc, argv);
    const std::optional<BackendTestEnv> env = BackendTestEnv::fromEnvironment();
    if (!env) {
        std::printf("sign_in: not measured: no local backend (%s)\n",
                    BackendTestEnv::missingMessage().toUtf8().constData());
        return 0;
    }
    setup() = std::make_unique<SignInSetup>(*env);
    if (!setup()->failure.isEmpty()) {
        std::printf("sign_in: not measured: %s\n", setup()->failure.toUtf8().constData());
        setup().reset();
        return 0;
    }
    // The floor and the sign-in are timed in turns, so that both meet the machine as it is at
    // the time (a build or a flush beside the benchmark), and their middle times are compared.
    // The first turn warms both up and is not counted.
    SignInSetup &s = *setup();
    PlainClient plain(s);
    constexpr int turns = 40;
    std::vector<double> plainTimes;
    std::vector<double> signInTimes;
    QString failure;
    for (int turn = 0; turn <= turns && failure.isEmpty(); ++turn) {
        // What the last sign-out left to the server and the event loop ends first; the floor
        // is then timed at its best, the third of three in a row, with the server warmed up.
        processUntil([] { return false; }, 30);
        bool ok = plain.signIn() && plain.signIn();
        const double plainMs = millisecondsOf([&] { return ok && plain.signIn(); }, &ok);
        if (!ok) {
            failure = QStringLiteral("a request of the plain client failed");
            break;
        }
        if (!s.showGate()) {
            failure = QStringLiteral("the sign-in screen did not paint");
            break;
        }
        const double signInMs = millisecondsOf([&] { return s.clickLogin(); }, &ok);
        if (!ok) {
            failure = QStringLiteral("the dashboard did not paint");
            break;
        }
        s.signOut();
        if (turn > 0) {
            plainTimes.push_back(plainMs);
            signInTimes.push_back(signInMs);
        }
    }
    if (!failure.isEmpty()) {
        std::printf("sign_in: not measured: %s\n", failure.toUtf8().constData());
    } else {
        const double plainMs = median(plainTimes);
        const double signInMs = median(signInTimes);
        std::printf("sign_in: the same requests with a plain client = %.2f ms; login to the "
                    "dashboard painted = %.2f ms (middle of %d turns)\n",
                    plainMs, signInMs, turns);
        printRatioAgainstAim("sign_in: login to the dashboard painted / the same requests, plain",
                             signInMs, plainMs, 4);
    }
    setup().reset();
    benchmark::Shutdown();
    return 0;
}
