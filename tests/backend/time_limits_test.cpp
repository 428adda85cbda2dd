// Every request of the client ends within its time limit, against a loopback server that
// accepts connections and never answers; and the client talks only to https or loopback
// addresses. No local backend is needed.

#include "../clock_guard/date_server.h"

#include "backend/http_backend_client.h"
#include "credentials/credential_store_fake.h"
#include "net/http_transport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A server that reads every request and never answers.
DateServer::Behaviour silent()
{
    DateServer::Behaviour behaviour;
    behaviour.answer = false;
    return behaviour;
}

// A session as the client keeps it between runs, expiring expiresInSeconds from now.
Session keptSession(qint64 expiresInSeconds)
{
    const QJsonObject user{
        {QStringLiteral("id"), QStringLiteral("user-1")},
        {QStringLiteral("email"), QStringLiteral("kept@school.test")},
        {QStringLiteral("email_confirmed_at"), QStringLiteral("2024-01-01T00:00:00Z")}};
    Session session;
    session.accessToken = QStringLiteral("access");
    session.refreshToken = QStringLiteral("refresh");
    session.tokenType = QStringLiteral("bearer");
    session.expiresAt = QDateTime::currentSecsSinceEpoch() + expiresInSeconds;
    session.user = *AuthUser::fromJson(user);
    return session;
}

struct ClientUnderTest
{
    std::shared_ptr<FakeCredentialStore> store = std::make_shared<FakeCredentialStore>();
    std::unique_ptr<HttpBackendClient> client;
};

// A client of url; with a kept session it restores that session first.
ClientUnderTest makeClient(const QUrl &url, std::optional<Session> kept,
                           std::function<void(BackendClientOptions &)> adjust = {})
{
    ClientUnderTest made;
    BackendClientOptions options;
    options.url = url;
    options.anonKey = QStringLiteral("anon");
    options.credentialStore = made.store;
    if (adjust) {
        adjust(options);
    }
    if (kept) {
        QCoro::waitFor(
            made.store->write(options.credentialService, HttpBackendClient::credentialAccount(url),
                              QJsonDocument(kept->toJson()).toJson(QJsonDocument::Compact)));
    }
    made.client = std::make_unique<HttpBackendClient>(std::move(options));
    QCoro::waitFor(made.client->initialize());
    return made;
}

template<typename Result> std::optional<BackendError> errorOf(const Result &result)
{
    if (result.ok()) {
        return std::nullopt;
    }
    return result.error();
}

TEST(BackendTimeLimits, EveryCallEndsWithinItsLimitWhenTheServerNeverAnswers)
{
    struct Row
    {
        const char *name;
        std::function<QCoro::Task<std::optional<BackendError>>(HttpBackendClient &)> call;
    };
    const Row rows[] = {
        {"sign-up",
         [](HttpBackendClient &c) -> QCoro::Task<std::optional<BackendError>> {
             const auto r =
                 co_await c.signUp(QStringLiteral("a@b.test"), QStringLiteral("pw"), QJsonObject());
             co_return errorOf(r);
         }},
        {"sign-in",
         [](HttpBackendClient &c) -> QCoro::Task<std::optional<BackendError>> {
             const auto r =
                 co_await c.signInWithPassword(QStringLiteral("a@b.test"), QStringLiteral("pw"));
             co_return errorOf(r);
         }},
        {"refresh",
         [](HttpBackendClient &c) -> QCoro::Task<std::optional<BackendError>> {
             const auto r = co_await c.refreshSession();
             co_return errorOf(r);
         }},
        {"current user",
         [](HttpBackendClient &c) -> QCoro::Task<std::optional<BackendError>> {
             const auto r = co_await c.fetchUser();
             co_return errorOf(r);
         }},
        {"resend confirmation",
         [](HttpBackendClient &c) -> QCoro::Task<std::optional<BackendError>> {
             const auto r = co_await c.resendSignupConfirmation(QStringLiteral("a@b.test"));
             co_return errorOf(r);
         }},
        {"password reset",
         [](HttpBackendClient &c) -> QCoro::Task<std::optional<BackendError>> {
             const auto r = co_await c.resetPasswordForEmail(QStringLiteral("a@b.test"),
                                                             QStringLiteral("https://x.test/r"));
             co_return errorOf(r);
         }},
        {"verify",
         [](HttpBackendClient &c) -> QCoro::Task<std::optional<BackendError>> {
             const auto r = co_await c.verifyOtp(QStringLiteral("a@b.test"),
                                                 QStringLiteral("123456"), QStringLiteral("email"));
             co_return errorOf(r);
         }},
        {"a query without a limit of its own",
         [](HttpBackendClient &c) -> QCoro::Task<std::optional<BackendError>> {
             const auto r = co_await c.execute(Query::from(QStringLiteral("exams")));
             co_return errorOf(r);
         }},
        {"a procedure",
         [](HttpBackendClient &c) -> QCoro::Task<std::optional<BackendError>> {
             const auto r = co_await c.execute(Query::rpc(QStringLiteral("get_utc_time")));
             co_return errorOf(r);
         }},
        {"sign-out",
         [](HttpBackendClient &c) -> QCoro::
                                      Task<std::optional<BackendError>> {
                                          const auto r = co_await c.signOut();
                                          co_return errorOf(r);
                                      }},
    };
    for (const Row &row : rows) {
        DateServer server(silent());
        auto made = makeClient(server.url(), keptSession(3600), [](BackendClientOptions &o) {
            o.authTimeout = 300ms;
            o.requestTimeout = 300ms;
        });
        QElapsedTimer clock;
        clock.start();
        const std::optional<BackendError> error = QCoro::waitFor(row.call(*made.client));
        ASSERT_TRUE(error.has_value()) << row.name;
        EXPECT_TRUE(error->isTimeout()) << row.name << ": " << error->toString().toStdString();
        EXPECT_GE(clock.elapsed(), 250) << row.name;
        EXPECT_LT(clock.elapsed(), 3000) << row.name;
        EXPECT_EQ(server.requests(), 1) << row.name;
    }
}

TEST(BackendTimeLimits, ASignOutThatTimesOutStillEndsTheSessionHere)
{
    DateServer server(silent());
    auto made = makeClient(server.url(), keptSession(3600),
                           [](BackendClientOptions &o) { o.authTimeout = 200ms; });
    ASSERT_TRUE(made.client->currentSession().has_value());
    const BackendStatus signedOut = QCoro::waitFor(made.client->signOut());
    EXPECT_FALSE(signedOut.ok());
    EXPECT_FALSE(made.client->currentSession().has_value());
    EXPECT_EQ(made.store->size(), 0) << "the kept session is gone too";
}

TEST(BackendTimeLimits, AnAuthCallWithoutAnAnswerEndsAfterTenSeconds)
{
    DateServer server(silent());
    auto made = makeClient(server.url(), std::nullopt);
    QElapsedTimer clock;
    clock.start();
    const AuthResult result = QCoro::waitFor(
        made.client->signInWithPassword(QStringLiteral("a@b.test"), QStringLiteral("pw")));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().isTimeout()) << result.error().toString().toStdString();
    EXPECT_GE(clock.elapsed(), 9900);
    EXPECT_LT(clock.elapsed(), 13000);
}

TEST(BackendTimeLimits, AnExpiredKeptSessionDoesNotHoldUpTheStart)
{
    DateServer server(silent());
    ClientUnderTest made;
    QList<AuthChange> events;
    QElapsedTimer clock;
    clock.start();
    made = makeClient(server.url(), keptSession(-60),
                      [](BackendClientOptions &o) { o.authTimeout = 400ms; });
    EXPECT_LT(clock.elapsed(), 1000) << "restoring the session waits for no answer";
    ASSERT_TRUE(made.client->lastAuthEvent().has_value());
    EXPECT_EQ(made.client->lastAuthEvent()->change, AuthChange::InitialSession);
    ASSERT_TRUE(made.client->currentUser().has_value());
    EXPECT_EQ(made.client->currentUser()->id, QStringLiteral("user-1"));

    // The refresh goes on in the background and ends at its own limit; the session is kept
    // (the server may come back) and the stream says the refresh failed.
    QObject context;
    QObject::connect(made.client.get(), &BackendClient::authStateChanged, &context,
                     [&events](const AuthStateEvent &event) { events.append(event.change); });
    QElapsedTimer waited;
    waited.start();
    while (events.isEmpty() && waited.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(events, QList<AuthChange>{AuthChange::Error});
    EXPECT_TRUE(made.client->currentSession().has_value());
    EXPECT_EQ(server.requests(), 1);
}

TEST(BackendTimeLimits, TheRefreshBeforeARequestCountsAgainstTheRequestsLimit)
{
    struct Row
    {
        const char *name;
        qint64 expiresIn; // seconds; below the 90 s margin the request refreshes first
    };
    for (const Row &row : {Row{"expired", -60}, Row{"about to expire", 30}}) {
        DateServer server(silent());
        // The refresh alone may take 10 s; the request allows 600 ms for everything.
        auto made = makeClient(server.url(), keptSession(row.expiresIn));
        QElapsedTimer clock;
        clock.start();
        const QueryResult result = QCoro::waitFor(
            made.client->execute(Query::rpc(QStringLiteral("get_utc_time")).timeout(600ms)));
        ASSERT_FALSE(result.ok()) << row.name;
        EXPECT_TRUE(result.error().isTimeout())
            << row.name << ": " << result.error().toString().toStdString();
        EXPECT_GE(clock.elapsed(), 550) << row.name;
        EXPECT_LT(clock.elapsed(), 2500) << row.name;
        EXPECT_TRUE(made.client->currentSession().has_value()) << row.name;
    }
}

TEST(BackendTimeLimits, ARequestWhoseClientIsGoneEndsWithoutTouchingIt)
{
    // A request waiting for a refresh (the session is expired) or for its own answer, when the
    // client is destroyed meanwhile (a sign-out, the end of a run): the request ends with an
    // error once its wait is over and reads nothing of the client that is gone.
    for (const qint64 expiresIn : {-60, 3600}) {
        DateServer server(silent());
        auto made = makeClient(server.url(), keptSession(expiresIn));
        QCoro::Task<QueryResult> pending =
            made.client->execute(Query::rpc(QStringLiteral("get_utc_time")).timeout(600ms));
        QTest::qWait(50);
        made.client.reset();
        const QueryResult result = QCoro::waitFor(std::move(pending));
        ASSERT_FALSE(result.ok()) << expiresIn;
        EXPECT_EQ(result.error().message,
                  QStringLiteral("The connection to the backend was closed"))
            << expiresIn << ": " << result.error().toString().toStdString();
    }
}

// Counts what the client asks the network for.
class CountingTransport final : public HttpTransport
{
public:
    int created = 0;

    std::unique_ptr<HttpCall> start(HttpRequest request) override
    {
        ++created;
        return m_inner->start(std::move(request));
    }

private:
    std::unique_ptr<HttpTransport> m_inner = createHttpTransport();
};

TEST(BackendAddresses, OnlyHttpsOrThisComputer)
{
    struct Row
    {
        const char *address;
        bool accepted;
    };
    const Row rows[] = {
        {"https://project.supabase.co", true},
        {"https://203.0.113.7:8443/base", true},
        {"http://127.0.0.1:54321", true},
        {"http://127.8.9.10", true},
        {"http://localhost:54321", true},
        {"http://[::1]:54321", true},
        {"http://127.1:54321", true},
        {"http://[::ffff:127.0.0.1]", true},
        {"http://[0:0:0:0:0:0:0:1]", true},
        {"http://[::ffff:10.0.0.1]", false},
        {"http://[::2]", false},
        {"http://128.0.0.1", false},
        {"http://127.256.0.1", false},
        {"http://project.supabase.co", false},
        {"http://203.0.113.7", false},
        {"http://127.0.0.1.example.com", false},
        {"http://localhost.example.com", false},
        {"ftp://project.supabase.co", false},
        {"https://", false},
        {"", false},
    };
    for (const Row &row : rows) {
        const QString problem = backendAddressProblem(QUrl(QString::fromLatin1(row.address)));
        EXPECT_EQ(problem.isEmpty(), row.accepted) << row.address << ": " << problem.toStdString();
    }
}

TEST(BackendAddresses, ASettingWithoutASchemeIsHttpsExceptOnThisComputer)
{
    struct Row
    {
        const char *setting;
        const char *address;
    };
    const Row rows[] = {
        {"project.supabase.co", "https://project.supabase.co"},
        {" project.supabase.co/base ", "https://project.supabase.co/base"},
        {"127.0.0.1:54321", "http://127.0.0.1:54321"},
        {"localhost:54321", "http://localhost:54321"},
        {"http://127.0.0.1:54321", "http://127.0.0.1:54321"},
        {"http://project.supabase.co", "http://project.supabase.co"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(backendAddressFromSetting(QString::fromLatin1(row.setting)).toString(),
                  QString::fromLatin1(row.address))
            << row.setting;
    }
}

TEST(BackendAddresses, AClientOfAPlainHttpAddressElsewhereSendsNothing)
{
    const auto network = std::make_shared<CountingTransport>();
    BackendClientOptions options;
    options.url = QUrl(QStringLiteral("http://backend.example.com"));
    options.transport = network;
    HttpBackendClient client(options);
    const AuthResult signIn =
        QCoro::waitFor(client.signInWithPassword(QStringLiteral("a@b.test"), QStringLiteral("pw")));
    ASSERT_FALSE(signIn.ok());
    EXPECT_TRUE(signIn.error().message.contains(QStringLiteral("https")))
        << signIn.error().toString().toStdString();
    const QueryResult query = QCoro::waitFor(client.execute(Query::from(QStringLiteral("exams"))));
    ASSERT_FALSE(query.ok());
    EXPECT_EQ(network->created, 0);
}

} // namespace
