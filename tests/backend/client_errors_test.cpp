// The client's typed errors: a time-out of its own, a socket error when the server is gone
// (a private server instance is stopped; the shared one keeps running), and type errors for
// answers of an unexpected kind. Everything stays on loopback.

#include "backend_test_env.h"

#include "backend/http_backend_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A loopback listener that answers every request with one canned response, or never.
class CannedServer
{
public:
    explicit CannedServer(QByteArray response)
        : m_response(std::move(response))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_received += socket->readAll();
                    if (!m_response.isEmpty() && m_received.contains("\r\n\r\n")) {
                        socket->write(m_response);
                        socket->flush();
                    }
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()));
    }
    bool requestReceived() const { return m_received.contains("\r\n\r\n"); }

private:
    QTcpServer m_server;
    QByteArray m_response;
    QByteArray m_received;
};

QByteArray httpResponse(const QByteArray &contentType, const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
           "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

TEST(BackendClientErrors, ARequestThatOutlivesItsTimeLimitIsATimeOut)
{
    CannedServer silent{QByteArray()};
    auto client = makeClient(silent.url(), QStringLiteral("anon"));
    QElapsedTimer clock;
    clock.start();
    const auto result =
        QCoro::waitFor(client->execute(Query::from(QStringLiteral("exams")).timeout(300ms)));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().isTimeout()) << result.error().toString().toStdString();
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(BackendClientErrors, AnAnswerArrivingAsTheTimeLimitRunsOutEndsTheRequestOnce)
{
    // The answer and the time limit wait side by side while the thread is busy, then both are
    // handled in one pass of the event loop. Either may win, but the request ends only once.
    for (int round = 0; round < 3; ++round) {
        CannedServer server(httpResponse("application/json", "[]"));
        auto client = makeClient(server.url(), QStringLiteral("anon"));
        std::optional<QueryResult> outcome;
        int endings = 0;
        auto run = [](HttpBackendClient *client, std::optional<QueryResult> *out,
                      int *ended) -> QCoro::Task<> {
            auto request = client->execute(Query::from(QStringLiteral("exams")).timeout(60ms));
            auto result = co_await std::move(request);
            out->emplace(std::move(result));
            ++*ended;
        };
        QCoro::Task<> task = run(client.get(), &outcome, &endings);
        QElapsedTimer waited;
        waited.start();
        while (!server.requestReceived() && waited.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(server.requestReceived());
        QCoreApplication::processEvents(); // the server writes its answer
        std::this_thread::sleep_for(150ms);
        QElapsedTimer spin;
        spin.start();
        while (spin.elapsed() < 100) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(endings, 1);
        if (!outcome->ok()) {
            EXPECT_TRUE(outcome->error().isTimeout()) << outcome->error().toString().toStdString();
        }
    }
}

TEST(BackendClientErrors, AnswersOfTheWrongKindAreTypeErrors)
{
    struct Case
    {
        const char *name;
        QByteArray response;
        Query query;
    };
    const Case cases[] = {
        {"not JSON", httpResponse("text/html", "<html>proxy</html>"),
         Query::from(QStringLiteral("exams"))},
        {"an object where rows were asked", httpResponse("application/json", "{\"id\":1}"),
         Query::from(QStringLiteral("exams"))},
        {"a list where one row was asked", httpResponse("application/json", "[{\"id\":1}]"),
         Query::from(QStringLiteral("exams")).single()},
        {"a number where rows were asked", httpResponse("application/json", "42"),
         Query::from(QStringLiteral("exams")).maybeSingle()},
    };
    for (const Case &c : cases) {
        CannedServer server(c.response);
        auto client = makeClient(server.url(), QStringLiteral("anon"));
        const auto result = QCoro::waitFor(client->execute(c.query.timeout(5s)));
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_TRUE(result.error().isType())
            << c.name << ": " << result.error().toString().toStdString();
    }
    CannedServer several(httpResponse("application/json", "[{\"id\":1},{\"id\":2}]"));
    auto client = makeClient(several.url(), QStringLiteral("anon"));
    const auto result = QCoro::waitFor(
        client->execute(Query::from(QStringLiteral("exams")).maybeSingle().timeout(5s)));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code.toStdString(), "PGRST116");
}

TEST(BackendClientErrors, ARedirectOrAnOversizedAnswerIsRefused)
{
    // A redirect is never followed: the key and the token stay with the backend's server.
    CannedServer elsewhere(httpResponse("application/json", "[]"));
    CannedServer moved("HTTP/1.1 307 Temporary Redirect\r\nLocation: " +
                       elsewhere.url().toEncoded() + "/rest/v1/exams\r\nContent-Length: 0\r\n\r\n");
    auto client = makeClient(moved.url(), QStringLiteral("anon"));
    const QueryResult redirected = QCoro::waitFor(client->execute(
        Query::from(QStringLiteral("exams")).insert(QJsonObject{{"name", "x"}}).timeout(5s)));
    ASSERT_FALSE(redirected.ok());
    EXPECT_TRUE(redirected.error().isType()) << redirected.error().toString().toStdString();
    EXPECT_FALSE(elsewhere.requestReceived());

    // An answer above the client's bound fails its request.
    CannedServer large(httpResponse("application/json", "[\"" + QByteArray(4000, 'x') + "\"]"));
    BackendClientOptions options;
    options.url = large.url();
    options.anonKey = QStringLiteral("anon");
    options.answerLimit = 1000;
    HttpBackendClient bounded(options);
    const QueryResult oversized =
        QCoro::waitFor(bounded.execute(Query::from(QStringLiteral("exams")).timeout(5s)));
    ASSERT_FALSE(oversized.ok());
    EXPECT_TRUE(oversized.error().message.contains(QStringLiteral("1000")))
        << oversized.error().toString().toStdString();
}

TEST(BackendClientErrors, AStoppedServerGivesSocketErrorsAndKeepsTheSession)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString email = uniqueEmail(QStringLiteral("socket"));
    createConfirmedAccount(pg, email, QStringLiteral("pass-word-1"));
    PrivateServer server(env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    auto client = makeClient(server.url(), env.anonKey);
    QList<AuthStateEvent> events;
    QObject context;
    QObject::connect(client.get(), &BackendClient::authStateChanged, &context,
                     [&events](const AuthStateEvent &event) { events.append(event); });
    ASSERT_TRUE(
        QCoro::waitFor(client->signInWithPassword(email, QStringLiteral("pass-word-1"))).ok());
    ASSERT_TRUE(QCoro::waitFor(client->execute(Query::rpc(QStringLiteral("get_utc_time")))).ok());

    server.stop();
    const auto query =
        QCoro::waitFor(client->execute(Query::rpc(QStringLiteral("get_utc_time")).timeout(10s)));
    ASSERT_FALSE(query.ok());
    EXPECT_TRUE(query.error().isSocket()) << query.error().toString().toStdString();

    // A refresh that cannot reach the server keeps the session and says so once.
    for (int i = 0; i < 2; ++i) {
        const auto refreshed = QCoro::waitFor(client->refreshSession());
        ASSERT_FALSE(refreshed.ok());
        EXPECT_TRUE(refreshed.error().isSocket());
    }
    EXPECT_TRUE(client->currentSession().has_value());
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].change, AuthChange::SignedIn);
    EXPECT_EQ(events[1].change, AuthChange::Error);
    ASSERT_TRUE(events[1].error.has_value());
    EXPECT_TRUE(events[1].error->isSocket());
    EXPECT_TRUE(events[1].session.has_value());

    // Signing out while offline still ends the session here.
    const auto signedOut = QCoro::waitFor(client->signOut());
    EXPECT_FALSE(signedOut.ok());
    EXPECT_FALSE(client->currentSession().has_value());
}

TEST(BackendClientProgress, AWritesProgressReachesItsContextOnly)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString email = uniqueEmail(QStringLiteral("progress"));
    createConfirmedAccount(pg, email, QStringLiteral("pass-word-1"));
    auto client = makeClient(env.url, env.anonKey);
    ASSERT_TRUE(
        QCoro::waitFor(client->signInWithPassword(email, QStringLiteral("pass-word-1"))).ok());
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject row{{QStringLiteral("subject"), marker},
                          {QStringLiteral("feedback"), QString(3 * 1024 * 1024, u'f')}};

    QList<QPair<qint64, qint64>> heard;
    auto context = std::make_unique<QObject>();
    const QueryResult sent = QCoro::waitFor(
        client->execute(Query::from(QStringLiteral("feedback"))
                            .insert(row)
                            .onProgress(context.get(), [&heard](qint64 done, qint64 total) {
                                heard.append({done, total});
                            })));
    ASSERT_TRUE(sent.ok()) << sent.error().toString().toStdString();
    const qint64 bodySize = Query::from(QStringLiteral("feedback")).insert(row).body().size();
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.last(), qMakePair(bodySize, bodySize));

    // A report whose context went before the body did reaches nobody.
    heard.clear();
    QObject *gone = context.get();
    const Query late = Query::from(QStringLiteral("feedback"))
                           .insert(row)
                           .onProgress(gone, [&heard](qint64, qint64) {
                               heard.append({-1, -1});
                           });
    context.reset();
    ASSERT_TRUE(QCoro::waitFor(client->execute(late)).ok());
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(pg.scalar(QStringLiteral("select count(*) from public.feedback where subject = $1"),
                        {marker}),
              QStringLiteral("2"));
}

} // namespace
