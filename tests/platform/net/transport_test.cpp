// The application's HTTP transport against scripted servers on this computer: how answers are
// framed, kept connections and their loss, failures and time limits, redirects, requests that
// must not go out, and TLS checks.

#include "net/http_transport.h"

#include <QCoro/QCoroTask>

#include <QFile>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

// One request as the server read it.
struct Received
{
    QByteArray head;
    QByteArray body;
    int connection = 0; // the number of the connection it came on, from 1

    QByteArray header(QByteArrayView name) const
    {
        const QList<QByteArray> lines = head.split('\n');
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                return line.mid(colon + 1).trimmed();
            }
        }
        return {};
    }
    bool hasHeader(QByteArrayView name) const
    {
        const QByteArray key = QByteArray(name.toByteArray().toLower() + ':');
        return head.toLower().contains(key);
    }
    QByteArray requestLine() const { return head.left(head.indexOf('\r')); }
};

// What the server does with the request it has read.
struct Answer
{
    QList<QByteArray> pieces; // written in turn, a short pause between them
    bool closeAfter = false;  // the connection is closed once the pieces are written
    bool silent = false;      // nothing is written (and the connection stays)
};

Answer answer(QByteArray bytes, bool closeAfter = false)
{
    return Answer{{std::move(bytes)}, closeAfter, false};
}

// Reads requests and answers each with the next of its script (200 with "ok" once the script
// is used up). Plain, or TLS with the certificate in fixtures/.
class ScriptedServer
{
public:
    explicit ScriptedServer(bool secure = false)
    {
        if (secure) {
            auto *server = new QSslServer;
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(certificate());
            QFile keyFile(QStringLiteral(TUNDRO_NET_FIXTURES "/localhost.key"));
            EXPECT_TRUE(keyFile.open(QIODevice::ReadOnly));
            config.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
            server->setSslConfiguration(config);
            m_server.reset(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost));
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                accept(socket);
            }
        });
    }

    static QSslCertificate certificate()
    {
        return QSslCertificate::fromPath(QStringLiteral(TUNDRO_NET_FIXTURES "/localhost.crt"))
            .value(0);
    }

    QUrl url(const QString &path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(qobject_cast<QSslServer *>(m_server.get()) ? QStringLiteral("https")
                                                                        : QStringLiteral("http"))
                        .arg(m_server->serverPort())
                        .arg(path));
    }

    void script(QList<Answer> answers) { m_script = std::move(answers); }
    // Closes every connection it holds open now.
    void closeConnections()
    {
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
            if (socket) {
                socket->disconnectFromHost();
            }
        }
    }

    QList<Received> received;
    int connections = 0;

private:
    void accept(QTcpSocket *socket)
    {
        socket->setParent(m_server.get());
        m_sockets.append(socket);
        const int number = ++connections;
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, number] {
            *buffer += socket->readAll();
            while (true) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                Received request{buffer->left(end + 2), {}, number};
                const qsizetype length = request.header("Content-Length").toLongLong();
                if (buffer->size() < end + 4 + length) {
                    return;
                }
                request.body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                received.append(request);
                respond(socket);
            }
        });
    }

    void respond(QTcpSocket *socket)
    {
        const Answer next = m_script.isEmpty()
                                ? answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
                                : m_script.takeFirst();
        if (next.silent) {
            return;
        }
        QPointer<QTcpSocket> guarded(socket);
        for (const QByteArray &piece : next.pieces) {
            if (!guarded) {
                return;
            }
            guarded->write(piece);
            guarded->flush();
            if (next.pieces.size() > 1) {
                QTest::qWait(20);
            }
        }
        if (guarded && next.closeAfter) {
            guarded->disconnectFromHost();
        }
    }

    std::unique_ptr<QTcpServer> m_server;
    QList<Answer> m_script;
    QList<QPointer<QTcpSocket>> m_sockets;
};

HttpResponse fetch(HttpTransport &transport, HttpRequest request)
{
    return QCoro::waitFor(transport.fetch(std::move(request)));
}

HttpRequest get(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    request.timeout = 5s;
    return request;
}

TEST(HttpTransportAnswers, EachFramingGivesTheWholeBody)
{
    struct Row
    {
        const char *name;
        QByteArray method;
        Answer answer;
        int status;
        QByteArray body;
    };
    const Row rows[] = {
        {"length", "GET", answer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), 200,
         "hello"},
        {"length in pieces", "GET",
         Answer{{"HTTP/1.1 201 Crea", "ted\r\nContent-Le", "ngth: 5\r\n\r\nhe", "llo"}}, 201,
         "hello"},
        {"chunked with an extension and a trailer", "GET",
         Answer{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nhel\r\n",
                 "2\r\nlo\r\n0\r\nX-Trailer: 1\r\n\r\n"}},
         200, "hello"},
        {"until the close", "GET", answer("HTTP/1.1 200 OK\r\n\r\nhello", true), 200, "hello"},
        {"HEAD announces a length it does not send", "HEAD",
         answer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: x\r\n\r\n"), 200, ""},
        {"no content", "DELETE", answer("HTTP/1.1 204 No Content\r\n\r\n"), 204, ""},
        {"an interim answer first", "POST",
         answer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), 200,
         "ok"},
        {"an error status with its body", "GET",
         answer("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnone"), 404, "none"},
    };
    for (const Row &row : rows) {
        ScriptedServer server;
        // The next request on the same transport must still find its answer.
        server.script({row.answer});
        const std::unique_ptr<HttpTransport> transport = createHttpTransport();
        HttpRequest request = get(server.url(QStringLiteral("/a")));
        request.method = row.method;
        const HttpResponse first = fetch(*transport, request);
        EXPECT_EQ(first.status, row.status) << row.name << ": " << first.error.toStdString();
        EXPECT_EQ(first.body, row.body) << row.name;
        EXPECT_EQ(first.error.isEmpty(), row.status < 400) << row.name;
        const HttpResponse second = fetch(*transport, get(server.url(QStringLiteral("/b"))));
        EXPECT_EQ(second.status, 200) << row.name << ": " << second.error.toStdString();
        EXPECT_EQ(second.body, "ok") << row.name;
    }
}

TEST(HttpTransportAnswers, ABodyIsReadAsItArrives)
{
    ScriptedServer server;
    server.script({Answer{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nfirs\r\n",
                           "5\r\nt and\r\n", "5\r\n then\r\n0\r\n\r\n"}}});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    const std::unique_ptr<HttpCall> call = transport->start(get(server.url()));
    QList<QByteArray> pieces;
    QObject::connect(call.get(), &HttpCall::readyRead, [&] { pieces.append(call->readAll()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return call->isFinished(); }, 5000));
    EXPECT_GE(pieces.size(), 2);
    EXPECT_EQ(pieces.join(), "first and then");
    EXPECT_EQ(call->status(), 200);
}

TEST(HttpTransportRequests, GoOutAsGivenOnOneKeptConnection)
{
    ScriptedServer server;
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest post = get(server.url(QStringLiteral("/rest/v1/rows?select=a%2Cb&id=eq.7")));
    post.method = "POST";
    post.headers = {{"apikey", "k"}, {"Prefer", "first"}, {"prefer", "second"}};
    post.body = R"({"a":1})";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fetch(*transport, post).status, 200);
    }
    const HttpResponse empty = fetch(*transport, get(server.url()));
    EXPECT_EQ(empty.status, 200);

    ASSERT_EQ(server.received.size(), 4);
    EXPECT_EQ(server.connections, 1);
    const Received &first = server.received.first();
    EXPECT_EQ(first.requestLine(), "POST /rest/v1/rows?select=a%2Cb&id=eq.7 HTTP/1.1");
    EXPECT_EQ(first.header("Host"), "127.0.0.1:" + QByteArray::number(server.url().port()));
    EXPECT_EQ(first.header("apikey"), "k");
    // A header named again replaces the earlier value.
    EXPECT_EQ(first.header("Prefer"), "second");
    EXPECT_EQ(first.head.count("refer:"), 1);
    EXPECT_EQ(first.body, R"({"a":1})");
    EXPECT_EQ(server.received.last().requestLine(), "GET / HTTP/1.1");
    EXPECT_FALSE(server.received.last().hasHeader("Content-Length"));
}

TEST(HttpTransportRequests, ABrokenHeaderOrAnUnknownSchemeSendsNothing)
{
    ScriptedServer server;
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest injected = get(server.url());
    injected.headers = {{"Authorization", "Bearer t\r\nX-Admin: yes"}};
    HttpRequest badName = get(server.url());
    badName.headers = {{"Bad Name", "v"}};
    HttpRequest ftp = get(QUrl(QStringLiteral("ftp://127.0.0.1/file")));
    for (const HttpRequest &request : {injected, badName, ftp}) {
        const HttpResponse response = fetch(*transport, request);
        EXPECT_FALSE(response.status);
        EXPECT_FALSE(response.error.isEmpty());
    }
    EXPECT_EQ(server.received.size(), 0);
}

TEST(HttpTransportConnections, AKeptConnectionTheServerClosedIsReplaced)
{
    ScriptedServer server;
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    ASSERT_EQ(fetch(*transport, get(server.url())).status, 200);
    // Closed while idle, the close seen before the next request.
    server.closeConnections();
    QTest::qWait(50);
    EXPECT_EQ(fetch(*transport, get(server.url())).status, 200);
    // Closed as the request arrives, without an answer: the request goes out once more.
    server.script({Answer{{}, true, false}});
    const HttpResponse resent = fetch(*transport, get(server.url(QStringLiteral("/again"))));
    EXPECT_EQ(resent.status, 200) << resent.error.toStdString();
    ASSERT_EQ(server.received.size(), 4);
    EXPECT_EQ(server.received.at(2).requestLine(), server.received.at(3).requestLine());
    EXPECT_EQ(server.connections, 3);
}

TEST(HttpTransportConnections, AFreshConnectionClosedWithoutAnAnswerFailsOnce)
{
    ScriptedServer server;
    server.script({Answer{{}, true, false}});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest post = get(server.url());
    post.method = "POST";
    post.body = "{}";
    const HttpResponse response = fetch(*transport, post);
    EXPECT_FALSE(response.status);
    EXPECT_FALSE(response.error.isEmpty());
    EXPECT_EQ(server.received.size(), 1);
}

TEST(HttpTransportConnections, AnAnswerCutShortIsNoAnswer)
{
    ScriptedServer server;
    server.script({answer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true),
                   answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true)});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    for (int i = 0; i < 2; ++i) {
        const HttpResponse response = fetch(*transport, get(server.url()));
        EXPECT_FALSE(response.status) << i;
        EXPECT_FALSE(response.error.isEmpty()) << i;
    }
    EXPECT_EQ(fetch(*transport, get(server.url())).status, 200);
}

TEST(HttpTransportConnections, ARefusedConnectionFails)
{
    quint16 port = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    const HttpResponse response =
        fetch(*transport, get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))));
    EXPECT_FALSE(response.status);
    EXPECT_FALSE(response.timedOut);
    EXPECT_FALSE(response.error.isEmpty());
}

TEST(HttpTransportConnections, AConnectionRefusedAtOnceFails)
{
    // The system refuses a connection to the broadcast address before any packet goes out,
    // while the socket is being asked to connect.
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest request = get(QUrl(QStringLiteral("http://255.255.255.255:9/")));
    request.timeout = 3s;
    const HttpResponse response = fetch(*transport, request);
    EXPECT_FALSE(response.status);
    EXPECT_FALSE(response.timedOut);
    EXPECT_FALSE(response.error.isEmpty());
}

TEST(HttpTransportConnections, TheTimeLimitEndsTheRequestAndTheNextOneGoesOut)
{
    ScriptedServer server;
    server.script({Answer{{}, false, true}});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest slow = get(server.url());
    slow.timeout = 150ms;
    const HttpResponse timedOut = fetch(*transport, slow);
    EXPECT_TRUE(timedOut.timedOut);
    EXPECT_FALSE(timedOut.status);
    const HttpResponse next = fetch(*transport, get(server.url()));
    EXPECT_EQ(next.status, 200) << next.error.toStdString();
    EXPECT_EQ(server.connections, 2);
}

TEST(HttpTransportConnections, EndingACallOrTheTransportEndsItsRequest)
{
    ScriptedServer server;
    server.script({Answer{{}, false, true}, answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"),
                   Answer{{}, false, true}});
    auto transport = createHttpTransport();
    {
        const std::unique_ptr<HttpCall> dropped = transport->start(get(server.url()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 1; }, 5000));
    }
    // The abandoned connection is not used again.
    EXPECT_EQ(fetch(*transport, get(server.url())).status, 200);
    const std::unique_ptr<HttpCall> out = transport->start(get(server.url()));
    bool finished = false;
    QObject::connect(out.get(), &HttpCall::finished, [&] { finished = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 3; }, 5000));
    transport.reset();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(out->status());
    EXPECT_FALSE(out->error().isEmpty());
}

TEST(HttpTransportRedirects, FollowedAsTheirStatusSaysAndCredentialsStayWithTheirServer)
{
    ScriptedServer other;
    ScriptedServer server;
    const QByteArray elsewhere = other.url(QStringLiteral("/there")).toEncoded();
    const Answer ok = answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    server.script({
        answer("HTTP/1.1 303 See Other\r\nLocation: /seen\r\nContent-Length: 0\r\n\r\n"),
        ok,
        answer("HTTP/1.1 307 Temporary\r\nLocation: /kept\r\nContent-Length: 3\r\n\r\nabc"),
        ok,
        answer("HTTP/1.1 302 Found\r\nLocation: " + elsewhere + "\r\nContent-Length: 0\r\n\r\n"),
    });
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest post = get(server.url(QStringLiteral("/start")));
    post.method = "POST";
    post.body = "{}";
    post.headers = {{"Authorization", "Bearer secret"}, {"Cookie", "c=1"}, {"X-Kept", "1"}};

    EXPECT_EQ(fetch(*transport, post).status, 200);
    EXPECT_EQ(fetch(*transport, post).status, 200);
    const HttpResponse moved = fetch(*transport, post);
    EXPECT_EQ(moved.status, 200) << moved.error.toStdString();

    ASSERT_EQ(server.received.size(), 5);
    EXPECT_EQ(server.received.at(1).requestLine(), "GET /seen HTTP/1.1");
    EXPECT_TRUE(server.received.at(1).body.isEmpty());
    EXPECT_EQ(server.received.at(1).header("Authorization"), "Bearer secret");
    EXPECT_EQ(server.received.at(3).requestLine(), "POST /kept HTTP/1.1");
    EXPECT_EQ(server.received.at(3).body, "{}");
    ASSERT_EQ(other.received.size(), 1);
    const Received &there = other.received.first();
    EXPECT_EQ(there.requestLine(), "GET /there HTTP/1.1");
    EXPECT_FALSE(there.hasHeader("Authorization"));
    EXPECT_FALSE(there.hasHeader("Cookie"));
    EXPECT_EQ(there.header("X-Kept"), "1");
}

TEST(HttpTransportRedirects, ManualOnesAndEndlessOnesAreNotFollowed)
{
    ScriptedServer server;
    const QByteArray loop = "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n";
    QList<Answer> answers{answer(loop)};
    for (int i = 0; i < 60; ++i) {
        answers.append(answer(loop));
    }
    server.script(answers);
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest manual = get(server.url());
    manual.redirects = HttpRedirects::Manual;
    const HttpResponse kept = fetch(*transport, manual);
    EXPECT_EQ(kept.status, 302);
    EXPECT_EQ(kept.header("location"), "/loop");
    const HttpResponse endless = fetch(*transport, get(server.url()));
    EXPECT_FALSE(endless.status);
    EXPECT_FALSE(endless.error.isEmpty());
    EXPECT_LE(server.received.size(), 60);
}

class HttpTransportTls : public ::testing::Test
{
protected:
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(m_saved); }

    void trustTheFixture()
    {
        QSslConfiguration config = m_saved;
        config.addCaCertificate(ScriptedServer::certificate());
        QSslConfiguration::setDefaultConfiguration(config);
    }

    QSslConfiguration m_saved = QSslConfiguration::defaultConfiguration();
};

TEST_F(HttpTransportTls, AnUntrustedCertificateSendsNothing)
{
    if (!QSslSocket::supportsSsl()) {
        GTEST_FAIL() << "no TLS library";
    }
    ScriptedServer server(true);
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest request = get(server.url());
    request.headers = {{"Authorization", "Bearer secret"}};
    const HttpResponse response = fetch(*transport, request);
    EXPECT_FALSE(response.status);
    EXPECT_FALSE(response.error.isEmpty());
    EXPECT_EQ(server.received.size(), 0);
}

TEST_F(HttpTransportTls, ATrustedServerAnswersAndMayNotSendUsToPlainHttp)
{
    trustTheFixture();
    ScriptedServer plain;
    ScriptedServer server(true);
    server.script({answer("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure"),
                   answer("HTTP/1.1 302 Found\r\nLocation: " + plain.url().toEncoded() +
                          "\r\nContent-Length: 0\r\n\r\n")});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    const HttpResponse response = fetch(*transport, get(server.url()));
    EXPECT_EQ(response.status, 200) << response.error.toStdString();
    EXPECT_EQ(response.body, "secure");
    const HttpResponse downgraded = fetch(*transport, get(server.url()));
    EXPECT_FALSE(downgraded.status);
    EXPECT_FALSE(downgraded.error.isEmpty());
    EXPECT_EQ(plain.received.size(), 0);
}

} // namespace
