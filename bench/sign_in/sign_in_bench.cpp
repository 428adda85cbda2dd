// Sign-in as the user gets it: the Tundro executable started cold (a new process each turn) in
// a private keyring session (scripts/keyring-session, as scripts/run starts it), from the click
// on "Login" to the dashboard painted, beside its floor in the same run: the requests the user
// waits for, sent plainly one after another on one kept connection, building nothing (the
// password grant, the users row, the server's time). The account is made through the server's
// own sign-up, so that its password is hashed at the cost every account's is. Tundro is built for
// local stand-ins of its servers (bench/sign_in/CMakeLists.txt): a local server of the
// benchmark's own over the test database, and two time servers here that answer at once, as the
// backend does (the program takes the first time that comes). The probe plugin types and clicks
// as a user would, once the sign-in screen has painted and the start-up has settled: one second
// after the paint, while the connections opened ahead are still open, and in turns with it three
// seconds after, when the server has closed them (it closes a connection idle for two seconds) and
// the click opens new ones, as it does for a user who types longer. Needs the local backend (the
// TUNDRO_TEST_* variables that scripts/backend writes; scripts/bench starts one); without it the
// figure is said not measured. Never fails.

#include "../support/ratio_reporter.h"
#include "backend_test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("Bench-pass-2468");
constexpr int kTurns = 9;
// How long the probe waits after the sign-in screen's paint before it clicks: with the
// connections opened ahead still open, and once the server has closed them.
constexpr int kSettleOpenMs = 1000;
constexpr int kSettleClosedMs = 3000;

// "Tue, 15 Nov 1994 08:12:31 GMT"
std::string httpDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// A web server whose answers carry the time in their Date header, at once; it has no update
// manifest (the dashboard's update check finds none).
class TimeServer
{
public:
    explicit TimeServer(int port)
    {
        m_server.Get(".*", [](const httplib::Request &request, httplib::Response &response) {
            response.set_header("Date", httpDate());
            if (request.path == "/latest.json") {
                response.status = 404;
            }
        });
        m_bound = m_server.bind_to_port("127.0.0.1", port);
        if (m_bound) {
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
        }
    }
    ~TimeServer()
    {
        m_server.stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    bool bound() const { return m_bound; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    bool m_bound = false;
};

// The benchmark's own local server over the test database, on the port and with the signing
// secret its Tundro was built for; its log goes nowhere. Stopped when destroyed.
class BenchServer
{
public:
    explicit BenchServer(const BackendTestEnv &env)
        : m_env(env)
    {}
    ~BenchServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool start()
    {
        const QString portFile = m_dir.filePath(QStringLiteral("port"));
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(m_env.serverBinary,
                        {QStringLiteral("--pg"), m_env.pgConninfo,
                         QStringLiteral("--jwt-secret-file"), QStringLiteral(BENCH_JWT_SECRET),
                         QStringLiteral("--port"), QString::number(BENCH_PORT),
                         QStringLiteral("--port-file"), portFile, QStringLiteral("--site-url"),
                         m_env.siteUrl, QStringLiteral("--rate-limits"), QStringLiteral("off")});
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().toInt() > 0) {
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

private:
    const BackendTestEnv &m_env;
    QProcess m_process;
    QTemporaryDir m_dir;
};

// The floor: the requests the user waits for, one after another on one kept connection.
class PlainClient
{
public:
    PlainClient(const QString &email, const QString &userId)
        : m_backend("127.0.0.1", BENCH_PORT)
        , m_credentials(QJsonDocument(QJsonObject{{"email", email}, {"password", kPassword}})
                            .toJson(QJsonDocument::Compact)
                            .toStdString())
        , m_usersPath("/rest/v1/users?select=*&user_id=eq." + userId.toStdString())
    {
        m_backend.set_keep_alive(true);
        // As the application's requests go: without it each POST waits for the server's
        // delayed acknowledgement of its headers before the body leaves (about 40 ms).
        m_backend.set_tcp_nodelay(true);
    }

    void setAnonKey(std::string key) { m_anon = std::move(key); }

    // The password grant, the users row and the server's time; false when one failed.
    bool signIn()
    {
        const auto token =
            m_backend.Post("/auth/v1/token?grant_type=password",
                           httplib::Headers{{"apikey", m_anon}}, m_credentials, "application/json");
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
        const auto row = m_backend.Get(m_usersPath.c_str(), single);
        const auto time =
            m_backend.Post("/rest/v1/rpc/get_utc_time", signedIn, "{}", "application/json");
        if (!row || row->status != 200 || !time || time->status != 200) {
            return false;
        }
        benchmark::DoNotOptimize(row->body.size() + time->body.size());
        return true;
    }

private:
    httplib::Client m_backend;
    std::string m_anon;
    std::string m_credentials;
    std::string m_usersPath;
};

// An account made through the server's own sign-up, its password hashed as every account's is,
// and then confirmed in the database (no mail round trip); its id, or an empty text.
QString signUpConfirmed(PgAdmin &pg, const std::string &anonKey, const QString &email)
{
    httplib::Client backend("127.0.0.1", BENCH_PORT);
    const QJsonObject data{{"firstName", "Bench"}, {"lastName", "Teacher"}, {"role", "teacher"}};
    const std::string body =
        QJsonDocument(QJsonObject{{"email", email}, {"password", kPassword}, {"data", data}})
            .toJson(QJsonDocument::Compact)
            .toStdString();
    const auto made = backend.Post("/auth/v1/signup", httplib::Headers{{"apikey", anonKey}}, body,
                                   "application/json");
    if (!made || made->status != 200) {
        return {};
    }
    const QString id = QJsonDocument::fromJson(QByteArray::fromStdString(made->body))
                           .object()
                           .value(QStringLiteral("id"))
                           .toString();
    if (!id.isEmpty()) {
        pg.exec(
            QStringLiteral("update auth.users set email_confirmed_at = now() where id = $1::uuid"),
            {id});
    }
    return id;
}

double millisecondsOf(const std::function<bool()> &work, bool *ok)
{
    const auto start = std::chrono::steady_clock::now();
    *ok = work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The folders of the runs: a home folder and a keyring, both kept from turn to turn, as a
// returning user's are (the store folder and the store key in the keyring made by the first
// turn). Each turn begins signed out: the note that a sign-out leaves in the store folder
// makes the start drop the session the turn before kept.
class Places
{
public:
    bool prepare() { return m_base.isValid() && QDir().mkpath(storeFolder()); }

    bool noteSignedOut() const
    {
        QFile note(storeFolder() + QStringLiteral("/signed-out-session"));
        return note.open(QIODevice::WriteOnly) &&
               note.write("The session kept on this computer was signed out.\n") > 0;
    }

    QString home() const { return m_base.filePath(QStringLiteral("home")); }
    QString keyring() const { return m_base.filePath(QStringLiteral("keyring")); }

private:
    QString storeFolder() const { return home() + QStringLiteral("/Documents/.secure_data"); }

    QTemporaryDir m_base;
};

// One cold start of Tundro, signed in by the probe settleMs after the sign-in screen painted:
// milliseconds from the click to the dashboard painted, or a negative number (with why in
// problem).
double signInOnce(const Places &places, const QString &email, int settleMs, QString *problem)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TUNDRO_PROBE_SETTLE_MS"), QString::number(settleMs));
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(PROBE_PLUGINS));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("sign_in_probe"));
    environment.insert(QStringLiteral("TUNDRO_PROBE_EMAIL"), email);
    environment.insert(QStringLiteral("TUNDRO_PROBE_PASSWORD"), kPassword);
    environment.insert(QStringLiteral("HOME"), places.home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       places.home() + QStringLiteral("/.config"));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KEYRING_SESSION),
                  {places.keyring(), QStringLiteral("--"), QStringLiteral(SIGN_IN_TUNDRO)});
    if (!process.waitForFinished(40000)) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
        *problem = QStringLiteral("Tundro did not end within 40 s");
        return -1;
    }
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype at = output.indexOf("signed-in ");
    const QList<QByteArray> words = output.mid(at + 10).split('\n').value(0).split(' ');
    if (at < 0 || words.size() != 2 || words.at(0) == "failed") {
        *problem = QStringLiteral("the probe said: ") +
                   QString::fromUtf8(at < 0 ? output.right(300) : output.mid(at, 200)) +
                   QStringLiteral(" / ") +
                   QString::fromUtf8(process.readAllStandardError().right(600));
        return -1;
    }
    return double(words.at(1).toLongLong() - words.at(0).toLongLong()) / 1e6;
}

std::string anonKeyOf(const BackendTestEnv &env)
{
    QProcess process;
    process.start(env.serverBinary,
                  {QStringLiteral("--make-anon-key"), QStringLiteral("--jwt-secret-file"),
                   QStringLiteral(BENCH_JWT_SECRET)});
    process.waitForFinished(10000);
    return process.readAllStandardOutput().trimmed().toStdString();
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv); // takes the options scripts/bench passes
    const auto notMeasured = [](const QString &why) {
        std::printf("sign_in: not measured: %s\n", why.toUtf8().constData());
        benchmark::Shutdown();
        return 0;
    };
    const std::optional<BackendTestEnv> env = BackendTestEnv::fromEnvironment();
    if (!env) {
        return notMeasured(
            QStringLiteral("no local backend (%1)").arg(BackendTestEnv::missingMessage()));
    }
    BenchServer server(*env);
    if (!server.start()) {
        return notMeasured(
            QStringLiteral("the benchmark's server did not start on port %1").arg(BENCH_PORT));
    }
    TimeServer time1(TIME_PORT_1);
    TimeServer time2(TIME_PORT_2);
    if (!time1.bound() || !time2.bound()) {
        return notMeasured(QStringLiteral("the time servers' ports %1 and %2 are taken")
                               .arg(TIME_PORT_1)
                               .arg(TIME_PORT_2));
    }
    PgAdmin pg(env->pgConninfo);
    if (!pg.connected()) {
        return notMeasured(QStringLiteral("no connection to the test database"));
    }
    const std::string anonKey = anonKeyOf(*env);
    const QString email = uniqueEmail(QStringLiteral("sign-in-bench"));
    const QString userId = signUpConfirmed(pg, anonKey, email);
    if (userId.isEmpty()) {
        return notMeasured(QStringLiteral("the benchmark's server made no account"));
    }
    createProfileRow(pg, userId, email, QStringLiteral("Bench Teacher"), QString());
    Places places;
    if (!places.prepare()) {
        return notMeasured(QStringLiteral("the home folder could not be made"));
    }
    PlainClient plain(email, userId);
    plain.setAnonKey(anonKey);

    // The floor and both sign-ins are timed in turns, so that all meet the machine as it is at
    // the time, and their middle times are compared. The floor is timed at its best, the third
    // of three in a row; the first turn warms the file cache and the store folder and is not
    // counted.
    std::vector<double> plainTimes;
    std::vector<double> openTimes;
    std::vector<double> closedTimes;
    for (int turn = 0; turn <= kTurns; ++turn) {
        bool ok = plain.signIn() && plain.signIn();
        const double plainMs = millisecondsOf([&] { return ok && plain.signIn(); }, &ok);
        if (!ok) {
            return notMeasured(QStringLiteral("a request of the plain client failed"));
        }
        double signInMs[2] = {};
        for (const int settleMs : {kSettleOpenMs, kSettleClosedMs}) {
            if (!places.noteSignedOut()) {
                return notMeasured(QStringLiteral("the store folder could not be written"));
            }
            QString problem;
            const double ms = signInOnce(places, email, settleMs, &problem);
            if (ms < 0) {
                return notMeasured(problem);
            }
            signInMs[settleMs == kSettleOpenMs ? 0 : 1] = ms;
        }
        if (turn > 0) {
            plainTimes.push_back(plainMs);
            openTimes.push_back(signInMs[0]);
            closedTimes.push_back(signInMs[1]);
        }
    }
    const double plainMs = median(plainTimes);
    const double openMs = median(openTimes);
    const double closedMs = median(closedTimes);
    std::printf("sign_in: the requests the user waits for, with a plain client = %.2f ms; Tundro "
                "started cold, Login clicked to the dashboard painted = %.2f ms %.1f s after the "
                "sign-in screen painted, %.2f ms %.1f s after (its connections opened ahead "
                "closed by then) (middles of %d turns)\n",
                plainMs, openMs, kSettleOpenMs / 1000.0, closedMs, kSettleClosedMs / 1000.0,
                kTurns);
    printRatioAgainstAim("sign_in: login to the dashboard painted, Tundro started cold / the "
                         "same requests, plain",
                         openMs, plainMs, 3);
    printRatioAgainstAim("sign_in: the same, clicked once the connections opened ahead have "
                         "closed / the same requests, plain",
                         closedMs, plainMs, 3);
    benchmark::Shutdown();
    return 0;
}
