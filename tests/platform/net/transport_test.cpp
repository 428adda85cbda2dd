// The application's HTTP transport against scripted servers on this computer: how answers are
// framed, kept connections and their loss, failures and time limits, redirects, requests that
// must not go out, TLS checks, and what a hostile or broken server cannot make it do: answers
// without end, stalls, connections dropped while idle, early answers, proxies that ask for
// credentials.

#include "net/http_transport.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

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
    // Written as soon as the request's head is in, before its body; whatever else comes on the
    // connection is read and dropped. With closeAfter the server stops sending and reads on
    // until the client closes (as a server that closes politely does).
    bool early = false;
    // After the answer the connection hears nothing more and stays open: as a router that
    // dropped it without a word leaves it.
    bool deafAfter = false;
    // Written again and again after the pieces, as fast as the client takes it.
    QByteArray endless = {};
    // The pause before the first piece, the request read (a server that works a while).
    std::chrono::milliseconds after = {};
    // With closeAfter: the connection is closed at once, what came unread (the rest of a body),
    // so that the system resets it: what the client writes next fails.
    bool abortive = false;
    // Written on the connection 100 ms after the answer, while it is idle: nobody asked for it.
    QByteArray thenUnasked = {};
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
    qint64 sentBytes = 0; // handed to the system, over every connection

private:
    // What the server knows of one connection.
    struct Connection
    {
        int number = 0;
        QByteArray buffer;
        bool draining = false; // everything that comes is dropped
        bool deaf = false;     // nothing that comes is read
    };

    void accept(QTcpSocket *socket)
    {
        socket->setParent(m_server.get());
        m_sockets.append(socket);
        auto connection = std::make_shared<Connection>();
        connection->number = ++connections;
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                         [this](qint64 bytes) { sentBytes += bytes; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            if (connection->deaf) {
                return;
            }
            QByteArray &buffer = connection->buffer;
            buffer += socket->readAll();
            while (!connection->draining) {
                const qsizetype end = buffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    break;
                }
                Received request{buffer.left(end + 2), {}, connection->number};
                const qsizetype length = request.header("Content-Length").toLongLong();
                const bool early = !m_script.isEmpty() && m_script.first().early;
                if (!early && buffer.size() < end + 4 + length) {
                    break;
                }
                request.body = early ? QByteArray() : buffer.mid(end + 4, length);
                buffer.remove(0, early ? buffer.size() : end + 4 + length);
                connection->draining = early;
                received.append(request);
                respond(socket, connection);
                if (connection->deaf) {
                    return;
                }
            }
            if (connection->draining) {
                buffer.clear();
            }
        });
    }

    void respond(QTcpSocket *socket, const std::shared_ptr<Connection> &connection)
    {
        Answer next = m_script.isEmpty() ? answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
                                         : m_script.takeFirst();
        if (next.silent) {
            return;
        }
        if (next.after > 0ms) {
            QTimer::singleShot(next.after, socket, [this, socket, connection, next] {
                write(socket, *connection, next);
            });
        } else {
            write(socket, *connection, next);
        }
    }

    void write(QTcpSocket *socket, Connection &connection, const Answer &next)
    {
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
        if (!guarded) {
            return;
        }
        connection.deaf = next.deafAfter;
        if (!next.endless.isEmpty()) {
            const auto pump = [guarded, endless = next.endless] {
                while (guarded && guarded->state() == QAbstractSocket::ConnectedState &&
                       guarded->bytesToWrite() < 1024 * 1024) {
                    guarded->write(endless);
                }
            };
            QObject::connect(guarded, &QTcpSocket::bytesWritten, guarded, pump);
            pump();
        }
        if (!next.thenUnasked.isEmpty()) {
            QTimer::singleShot(100ms, guarded, [guarded, unasked = next.thenUnasked] {
                if (guarded) {
                    guarded->write(unasked);
                    guarded->flush();
                }
            });
        }
        if (next.closeAfter && next.abortive) {
            // An abortive close: the system resets the connection at once.
            const linger reset{1, 0};
            ::setsockopt(int(guarded->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                         sizeof reset);
            guarded->abort();
        } else if (next.closeAfter && next.early) {
            ::shutdown(int(guarded->socketDescriptor()), SHUT_WR);
        } else if (next.closeAfter) {
            guarded->disconnectFromHost();
        }
    }

    std::unique_ptr<QTcpServer> m_server;
    QList<Answer> m_script;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// Sets environment variables for one test and puts them back after it.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment()
    {
        for (const auto &[name, value] : m_saved) {
            if (value) {
                qputenv(name.constData(), *value);
            } else {
                qunsetenv(name.constData());
            }
        }
    }

    void set(const char *name, const QByteArray &value)
    {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char *name)
    {
        m_saved.append({name, qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt});
    }

    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// How fast a ThreadedServer reads: unpaced, or as the far end of a slow link, which takes
// bytesPerSecond and holds no more than receiveBuffer of what is on the way (the system's
// buffers of a fast link would take a whole body at once).
struct ReadPace
{
    qint64 bytesPerSecond = 0; // 0: as fast as the bytes come
    int receiveBuffer = 0;     // 0: the system's own
};

// Reads requests on a thread of its own, so that it hears them while the test holds its
// thread, and answers each with 200 "ok". Notes when each request had come whole, its body
// with it.
class ThreadedServer
{
public:
    explicit ThreadedServer(ReadPace pace = {})
        : m_pace(pace)
    {
        m_listening = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_pace.receiveBuffer > 0) {
            // Before listening: the connections it accepts take it over.
            ::setsockopt(m_listening, SOL_SOCKET, SO_RCVBUF, &m_pace.receiveBuffer,
                         sizeof m_pace.receiveBuffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_listening, reinterpret_cast<sockaddr *>(&address), length), 0);
        EXPECT_EQ(::listen(m_listening, 4), 0);
        ::getsockname(m_listening, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ThreadedServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listening);
    }
    Q_DISABLE_COPY_MOVE(ThreadedServer)

    QUrl url(const QString &path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    std::vector<std::chrono::steady_clock::time_point> arrivals() const
    {
        const std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    void serve()
    {
        std::vector<pollfd> sockets{{m_listening, POLLIN, 0}};
        std::vector<QByteArray> buffers{{}};
        const auto started = std::chrono::steady_clock::now();
        qint64 taken = 0; // over every connection, for the pace
        while (!m_stop) {
            size_t allowed = 4096;
            if (m_pace.bytesPerSecond > 0) {
                const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - started);
                const qint64 due = m_pace.bytesPerSecond * elapsed.count() / 1000000 - taken;
                if (due <= 0) {
                    std::this_thread::sleep_for(2ms);
                    continue;
                }
                allowed = size_t(std::min<qint64>(due, 4096));
            }
            if (::poll(sockets.data(), nfds_t(sockets.size()), 20) <= 0) {
                continue;
            }
            if (sockets[0].revents & POLLIN) {
                sockets.push_back(pollfd{::accept(m_listening, nullptr, nullptr), POLLIN, 0});
                buffers.emplace_back();
            }
            for (size_t i = 1; i < sockets.size(); ++i) {
                if (sockets[i].fd < 0 || !(sockets[i].revents & (POLLIN | POLLHUP))) {
                    continue;
                }
                char chunk[4096];
                const ssize_t got = ::read(sockets[i].fd, chunk, allowed);
                if (got <= 0) {
                    ::close(std::exchange(sockets[i].fd, -1));
                    continue;
                }
                taken += got;
                buffers[i].append(chunk, got);
                answerWholeRequests(sockets[i].fd, buffers[i]);
            }
        }
        for (size_t i = 1; i < sockets.size(); ++i) {
            if (sockets[i].fd >= 0) {
                ::close(sockets[i].fd);
            }
        }
    }

    void answerWholeRequests(int socket, QByteArray &buffer)
    {
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const Received head{buffer.left(end + 2), {}, 0};
            const qsizetype whole = end + 4 + head.header("Content-Length").toLongLong();
            if (buffer.size() < whole) {
                return;
            }
            buffer.remove(0, whole);
            {
                const std::lock_guard lock(m_mutex);
                m_arrivals.push_back(std::chrono::steady_clock::now());
            }
            const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            EXPECT_EQ(::write(socket, ok.constData(), size_t(ok.size())), ok.size());
        }
    }

    ReadPace m_pace;
    int m_listening = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop = false;
    mutable std::mutex m_mutex;
    std::vector<std::chrono::steady_clock::time_point> m_arrivals;
    std::thread m_thread;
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

// Waits for the end of a call, in an event loop that runs as the application's does, for 10 s at
// most: no limit of the call's own may be what ends it.
bool finishes(const HttpCall &call)
{
    if (!call.isFinished()) {
        QEventLoop loop;
        QObject::connect(&call, &HttpCall::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10s, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return call.isFinished();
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
        {"HEAD announces a length above the bound of a body", "HEAD",
         answer("HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n"), 200, ""},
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

TEST(HttpTransportRequests, EachMethodGoesOutAsItIsNamedWithItsBody)
{
    ScriptedServer server;
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    for (const QByteArray method : {"GET", "PATCH", "DELETE"}) {
        HttpRequest request = get(server.url(QStringLiteral("/user")));
        request.method = method;
        request.body = "{}";
        EXPECT_EQ(fetch(*transport, request).status, 200) << method.constData();
    }
    ASSERT_EQ(server.received.size(), 3);
    for (const Received &received : std::as_const(server.received)) {
        EXPECT_TRUE(received.requestLine().endsWith(" /user HTTP/1.1"));
        EXPECT_EQ(received.body, "{}") << received.requestLine().constData();
        EXPECT_FALSE(received.hasHeader("Content-Type")) << received.requestLine().constData();
    }
    EXPECT_EQ(server.received.at(0).requestLine().left(4), "GET ");
    EXPECT_EQ(server.received.at(1).requestLine().left(6), "PATCH ");
    EXPECT_EQ(server.received.at(2).requestLine().left(7), "DELETE ");
}

TEST(HttpTransportRequests, GoOutWholeWhileTheThreadIsHeldAfterStartingThem)
{
    // A sign-in starts its requests and then lays out and paints for a while: each request, its
    // body with it, reaches the server meanwhile, not once the event loop turns again. On a new
    // connection too: one to this computer is made as it is asked for.
    for (const bool kept : {false, true}) {
        const char *const row = kept ? "kept connection" : "new connection";
        ThreadedServer server;
        const std::unique_ptr<HttpTransport> transport = createHttpTransport();
        if (kept) {
            ASSERT_EQ(fetch(*transport, get(server.url())).status, 200) << row;
        }
        for (const QByteArray method : {"POST", "GET", "PATCH"}) {
            HttpRequest request = get(server.url(QStringLiteral("/auth/v1/token")));
            request.method = method;
            if (method != "GET") {
                request.body = R"({"email":"someone@school.test","password":"secret"})";
            }
            const std::unique_ptr<HttpCall> call = transport->start(request);
            std::this_thread::sleep_for(150ms); // the thread held, its event loop not turning
            const auto released = std::chrono::steady_clock::now();
            ASSERT_TRUE(finishes(*call)) << row << " " << method.constData();
            EXPECT_EQ(call->status(), 200) << row << " " << method.constData();
            const auto arrivals = server.arrivals();
            ASSERT_FALSE(arrivals.empty()) << row;
            EXPECT_LT(arrivals.back(), released) << row << " " << method.constData();
        }
        EXPECT_EQ(server.arrivals().size(), kept ? 4U : 3U) << row;
    }
}

TEST(HttpTransportRequests, TheBodysProgressIsToldAsItGoesOut)
{
    // 4 MB to a server at the end of a 4 MB/s link: the reports follow what the link took, not
    // what the system's buffers took at once.
    ThreadedServer server({.bytesPerSecond = 4 * 1024 * 1024, .receiveBuffer = 32 * 1024});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest post = get(server.url(QStringLiteral("/upload")));
    post.method = "POST";
    post.body = QByteArray(4 * 1024 * 1024, 'p');
    post.timeout = 20s;
    const std::unique_ptr<HttpCall> call = transport->start(post);
    QList<QPair<qint64, qint64>> reports;
    bool finishedBeforeAReport = false;
    QObject::connect(call.get(), &HttpCall::uploadProgress, [&](qint64 sent, qint64 total) {
        finishedBeforeAReport = finishedBeforeAReport || call->isFinished();
        reports.append({sent, total});
    });
    ASSERT_TRUE(finishes(*call));
    EXPECT_EQ(call->status(), 200) << call->error().toStdString();
    EXPECT_FALSE(finishedBeforeAReport);
    ASSERT_GE(reports.size(), 4);
    EXPECT_LT(reports.first().first, post.body.size() / 2);
    EXPECT_EQ(reports.last().first, post.body.size());
    for (qsizetype i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports.at(i).second, post.body.size()) << i;
        if (i > 0) {
            EXPECT_GT(reports.at(i).first, reports.at(i - 1).first) << i;
        }
    }
}

TEST(HttpTransportRequests, ACallEndedByTheHearerOfItsProgressEndsThere)
{
    for (const bool deleted : {false, true}) {
        ThreadedServer server({.bytesPerSecond = 1024 * 1024, .receiveBuffer = 32 * 1024});
        const std::unique_ptr<HttpTransport> transport = createHttpTransport();
        HttpRequest post = get(server.url(QStringLiteral("/upload")));
        post.method = "POST";
        post.body = QByteArray(4 * 1024 * 1024, 'p');
        std::unique_ptr<HttpCall> call = transport->start(post);
        bool finished = false;
        int reports = 0;
        QObject::connect(call.get(), &HttpCall::finished, [&] { finished = true; });
        QObject::connect(call.get(), &HttpCall::uploadProgress, [&] {
            ++reports;
            if (deleted) {
                call.reset();
            } else {
                call->abort();
            }
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports > 0; }, 5000)) << deleted;
        EXPECT_EQ(reports, 1) << deleted;
        EXPECT_EQ(finished, !deleted) << deleted;
        QTest::qWait(100);
        EXPECT_EQ(reports, 1) << deleted;
        EXPECT_TRUE(server.arrivals().empty()) << deleted;
        const HttpResponse next = fetch(*transport, get(server.url()));
        EXPECT_EQ(next.status, 200) << deleted << ": " << next.error.toStdString();
    }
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
    EXPECT_TRUE(response.answerLost);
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
    EXPECT_FALSE(response.answerLost);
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

// Counts the timer events of the thread's objects while it lives.
class TimerEventCount final : public QObject
{
public:
    TimerEventCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEventCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(TimerEventCount)

    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            ++count;
        }
        return false;
    }
};

TEST(HttpTransportConnections, TheThreadIsLeftAtRestWhileAnAnswerIsAwaitedAndAfter)
{
    // libcurl names its deadlines in whole milliseconds, rounded down, names an unchanged one
    // only once, and names none when a request it was asked to start ended at once: neither a
    // wait for a slow answer nor the time after a refusal may turn into timer events without
    // end.
    struct Row
    {
        const char *name;
        bool kept; // the request goes on a connection made by a request before it
        bool refused;
    };
    for (const Row &row :
         {Row{"fresh connection", false, false}, Row{"kept connection", true, false},
          Row{"refused at once", false, true}}) {
        ScriptedServer server;
        Answer slow = answer("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nslow");
        slow.after = 50ms;
        server.script(
            {row.kept ? answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") : slow, slow});
        const std::unique_ptr<HttpTransport> transport = createHttpTransport();
        if (row.kept) {
            ASSERT_EQ(fetch(*transport, get(server.url())).status, 200) << row.name;
        }
        const TimerEventCount timers;
        // The system refuses a connection to the broadcast address as it is asked for.
        const QUrl url =
            row.refused ? QUrl(QStringLiteral("http://255.255.255.255:9/")) : server.url();
        const HttpResponse response = fetch(*transport, get(url));
        EXPECT_EQ(response.body, row.refused ? "" : "slow") << row.name;
        QTest::qWait(50);
        EXPECT_LT(timers.count, 20) << row.name;
    }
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
    post.headers = {{"Authorization", "Bearer secret"},
                    {"Cookie", "c=1"},
                    {"apikey", "anon-key"},
                    {"X-Kept", "1"}};

    EXPECT_EQ(fetch(*transport, post).status, 200);
    EXPECT_EQ(fetch(*transport, post).status, 200);
    const HttpResponse moved = fetch(*transport, post);
    EXPECT_EQ(moved.status, 200) << moved.error.toStdString();

    ASSERT_EQ(server.received.size(), 5);
    EXPECT_EQ(server.received.at(1).requestLine(), "GET /seen HTTP/1.1");
    EXPECT_TRUE(server.received.at(1).body.isEmpty());
    EXPECT_EQ(server.received.at(1).header("Authorization"), "Bearer secret");
    EXPECT_EQ(server.received.at(1).header("apikey"), "anon-key");
    EXPECT_EQ(server.received.at(3).requestLine(), "POST /kept HTTP/1.1");
    EXPECT_EQ(server.received.at(3).body, "{}");
    ASSERT_EQ(other.received.size(), 1);
    const Received &there = other.received.first();
    EXPECT_EQ(there.requestLine(), "GET /there HTTP/1.1");
    EXPECT_FALSE(there.hasHeader("Authorization"));
    EXPECT_FALSE(there.hasHeader("Cookie"));
    EXPECT_FALSE(there.hasHeader("apikey"));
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

TEST(HttpTransportLimits, AnAnswerWithoutEndIsCutAtTheBoundOfTheBody)
{
    const QByteArray plain = "HTTP/1.1 200 OK\r\n\r\n";
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'c') + "\r\n";
    struct Row
    {
        const char *name;
        Answer answer;
        std::optional<std::chrono::milliseconds> timeout;
        qint64 bound; // 0: the transport's own
    };
    const Row rows[] = {
        {"until the close, no time limit, the bound no caller set",
         Answer{.pieces = {plain}, .endless = QByteArray(0x10000, 'x')}, std::nullopt, 0},
        {"until the close, within a time limit",
         Answer{.pieces = {plain}, .endless = QByteArray(0x10000, 'x')}, 5s, 1 << 20},
        {"chunked, no time limit", Answer{.pieces = {chunked}, .endless = chunk}, std::nullopt,
         1 << 20},
        {"chunked, within a time limit", Answer{.pieces = {chunked}, .endless = chunk}, 5s,
         1 << 20},
        {"a length above the bound",
         Answer{.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n"},
                .endless = QByteArray(0x10000, 'x')},
         std::nullopt, 1 << 20},
    };
    for (const Row &row : rows) {
        ScriptedServer server;
        server.script({row.answer});
        const std::unique_ptr<HttpTransport> transport = createHttpTransport();
        HttpRequest request = get(server.url());
        request.timeout = row.timeout;
        if (row.bound > 0) {
            request.maxBodySize = row.bound;
        }
        const qint64 bound = request.maxBodySize;
        const std::unique_ptr<HttpCall> call = transport->start(request);
        // Read as it comes (a call waits for its reader once it holds a few MB).
        qint64 read = 0;
        QObject::connect(call.get(), &HttpCall::readyRead, [&] { read += call->readAll().size(); });
        ASSERT_TRUE(finishes(*call)) << row.name;
        EXPECT_LE(read, bound) << row.name;
        EXPECT_FALSE(call->status()) << row.name;
        EXPECT_FALSE(call->timedOut()) << row.name;
        EXPECT_TRUE(call->error().contains(QString::number(bound))) << call->error().toStdString();
        EXPECT_EQ(call->readAll(), QByteArray()) << row.name;
        // What was sent before the end: the bound and what the system's buffers took beside.
        EXPECT_LT(server.sentBytes, bound + 64 * 1024 * 1024) << row.name;
        EXPECT_EQ(fetch(*transport, get(server.url())).status, 200) << row.name;
    }
}

TEST(HttpTransportLimits, ATrailerWithoutEndEndsTheRequest)
{
    ScriptedServer server;
    server.script({Answer{.pieces = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     "5\r\nhello\r\n0\r\nX-Trailer: "},
                          .endless = QByteArray(0x10000, 't')}});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest request = get(server.url());
    request.timeout = std::nullopt;
    const std::unique_ptr<HttpCall> call = transport->start(request);
    ASSERT_TRUE(finishes(*call));
    EXPECT_FALSE(call->status());
    EXPECT_FALSE(call->timedOut());
    EXPECT_FALSE(call->error().isEmpty());
    EXPECT_LT(server.sentBytes, 64 * 1024 * 1024);
}

TEST(HttpTransportLimits, ARequestWithoutATotalLimitEndsWhenNothingMoves)
{
    ScriptedServer server;
    server.script({Answer{.pieces = {}, .silent = true}});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest request = get(server.url());
    request.timeout = std::nullopt;
    request.stallTimeout = 1s;
    const std::unique_ptr<HttpCall> call = transport->start(request);
    ASSERT_TRUE(finishes(*call));
    EXPECT_TRUE(call->stalled()) << call->error().toStdString();
    EXPECT_FALSE(call->timedOut());
    EXPECT_FALSE(call->status());
    EXPECT_FALSE(call->error().isEmpty());
}

TEST(HttpTransportConnections, AConnectionDroppedSilentlyWhileIdleIsNotUsedAgain)
{
    ScriptedServer server;
    Answer dropped = answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    dropped.deafAfter = true;
    server.script({dropped});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest request = get(server.url());
    request.maxConnectionIdle = 0s; // a second without a request is too old
    ASSERT_EQ(fetch(*transport, request).status, 200);
    QTest::qWait(1100);
    const HttpResponse later = fetch(*transport, request);
    EXPECT_EQ(later.status, 200) << later.error.toStdString();
    EXPECT_EQ(server.connections, 2);
}

TEST(HttpTransportConnections, AnEarlyAnswerIsTheAnswerAndItsConnectionIsNotUsedAgain)
{
    const QByteArray tooLarge =
        "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 9\r\n\r\ntoo large";
    const QByteArray tooLargeAndClosed =
        "HTTP/1.1 413 Payload Too Large\r\nConnection: close\r\nContent-Length: 9\r\n\r\ntoo large";
    enum Close { Open, Politely, AtOnce };
    for (const Close close : {Open, Politely, AtOnce}) {
        ScriptedServer server;
        server.script({Answer{.pieces = {close != Open ? tooLargeAndClosed : tooLarge},
                              .closeAfter = close != Open,
                              .early = true,
                              .abortive = close == AtOnce}});
        const std::unique_ptr<HttpTransport> transport = createHttpTransport();
        HttpRequest upload = get(server.url(QStringLiteral("/upload")));
        upload.method = "POST";
        upload.body = QByteArray(10 * 1024 * 1024, 'b');
        const HttpResponse refused = fetch(*transport, upload);
        EXPECT_EQ(refused.status, 413) << close << ": " << refused.error.toStdString();
        EXPECT_FALSE(refused.answerLost) << close;
        EXPECT_EQ(refused.body, "too large") << close;
        const HttpResponse next = fetch(*transport, get(server.url()));
        EXPECT_EQ(next.status, 200) << close << ": " << next.error.toStdString();
        ASSERT_EQ(server.received.size(), 2) << close;
        EXPECT_EQ(server.received.at(1).connection, 2) << close;
    }
}

TEST(HttpTransportAnswers, ACompressedAnswerIsHandedOverDecoded)
{
    const QByteArray text = QByteArray("a body that is sent compressed ").repeated(20);
    // zlib's stream without qCompress's length in front: what "deflate" names.
    const QByteArray deflated = qCompress(text).mid(4);
    ScriptedServer server;
    server.script({answer("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
                          QByteArray::number(deflated.size()) + "\r\n\r\n" + deflated)});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    const std::unique_ptr<HttpCall> call = transport->start(get(server.url()));
    ASSERT_TRUE(finishes(*call));
    EXPECT_EQ(call->status(), 200) << call->error().toStdString();
    EXPECT_EQ(call->readAll(), text);
    EXPECT_FALSE(call->contentLength());
    ASSERT_EQ(server.received.size(), 1);
    EXPECT_TRUE(server.received.first().header("Accept-Encoding").contains("deflate"));
}

TEST(HttpTransportLimits, HeadOrTrailerLinesWithoutEndEndTheRequestSoon)
{
    // Every line short, the lines without end: no bound of a line's own length catches them.
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Row
    {
        const char *name;
        QByteArray start;
    };
    const Row rows[] = {
        {"header lines", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"},
        {"trailer lines", chunkedHead + "5\r\nhello\r\n0\r\n"},
    };
    for (const Row &row : rows) {
        ScriptedServer server;
        server.script(
            {Answer{.pieces = {row.start}, .endless = QByteArray("X-More: 1\r\n").repeated(4096)}});
        const std::unique_ptr<HttpTransport> transport = createHttpTransport();
        HttpRequest request = get(server.url());
        request.timeout = std::nullopt;
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<HttpCall> call = transport->start(request);
        ASSERT_TRUE(finishes(*call)) << row.name;
        EXPECT_LT(clock.elapsed(), 3000) << row.name;
        EXPECT_FALSE(call->status()) << row.name;
        EXPECT_FALSE(call->timedOut()) << row.name;
        EXPECT_FALSE(call->error().isEmpty()) << row.name;
        EXPECT_LT(server.sentBytes, 32 * 1024 * 1024) << row.name;
        EXPECT_EQ(fetch(*transport, get(server.url())).status, 200) << row.name;
    }
}

TEST(HttpTransportAnswers, ACompressedBodyIsHandedOverInBoundedPiecesAsTheLoopTurns)
{
    // 48 MB that compress to a few kB: decoded whole, they would be one piece, held at once,
    // in one pass of the event loop.
    const QByteArray text(48 * 1024 * 1024, 'z');
    const QByteArray deflated = qCompress(text, 9).mid(4);
    ScriptedServer server;
    server.script({answer("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
                          QByteArray::number(deflated.size()) + "\r\n\r\n" + deflated)});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest request = get(server.url());
    request.timeout = std::nullopt;
    request.maxBodySize = 64 * 1024 * 1024;
    const std::unique_ptr<HttpCall> call = transport->start(request);
    const qint64 bound = 4 * 1024 * 1024; // a few MB: the piece and what libcurl adds to it

    // A reader that does not read yet holds the transfer, not memory.
    bool announced = false;
    QObject::connect(call.get(), &HttpCall::readyRead, [&] { announced = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced; }, 5000));
    QTest::qWait(300);
    EXPECT_LE(call->bytesAvailable(), bound);
    EXPECT_FALSE(call->isFinished());

    int turns = 0;
    QTimer turning;
    QObject::connect(&turning, &QTimer::timeout, [&] { ++turns; });
    turning.start(0);
    QList<qint64> pieces;
    QList<int> turnsAtPiece;
    qint64 largest = 0;
    const auto read = [&] {
        const QByteArray piece = call->readAll();
        largest = std::max<qint64>(largest, piece.size());
        if (!piece.isEmpty()) {
            pieces.append(piece.size());
            turnsAtPiece.append(turns);
        }
        EXPECT_TRUE(std::all_of(piece.cbegin(), piece.cend(), [](char c) { return c == 'z'; }));
    };
    QObject::connect(call.get(), &HttpCall::readyRead, read);
    read();
    ASSERT_TRUE(finishes(*call));
    read();
    EXPECT_EQ(call->status(), 200) << call->error().toStdString();
    EXPECT_EQ(std::accumulate(pieces.cbegin(), pieces.cend(), qint64(0)), text.size());
    EXPECT_LE(largest, bound);
    // The loop turned between the pieces (a piece may come in the pass of the one before, as
    // a timer of the same pass may fire after it).
    int turnedBetween = 0;
    for (qsizetype i = 1; i < turnsAtPiece.size(); ++i) {
        turnedBetween += turnsAtPiece.at(i) > turnsAtPiece.at(i - 1) ? 1 : 0;
    }
    EXPECT_GE(turnedBetween, int(pieces.size()) / 2);
}

TEST(HttpTransportConnections, ARequestWithABodyWhoseAnswerIsLostIsSentOnceAndSaysSo)
{
    // The server reads the whole request (and may have acted on it), then closes the kept
    // connection without a word: libcurl would send the request again on a new one.
    struct Row
    {
        QByteArray method;
        QByteArray body;
    };
    const Row rows[] = {
        {"POST", R"({"feedback":"once"})"},
        {"POST", QByteArray(1024 * 1024, 'b')},
        {"PATCH", R"({"marks":7})"},
        {"DELETE", {}},
    };
    for (const Row &row : rows) {
        ScriptedServer server;
        server.script(
            {answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), Answer{{}, true, false}});
        const std::unique_ptr<HttpTransport> transport = createHttpTransport();
        ASSERT_EQ(fetch(*transport, get(server.url())).status, 200);
        HttpRequest write = get(server.url(QStringLiteral("/rest/v1/feedback")));
        write.method = row.method;
        write.body = row.body;
        const HttpResponse lost = fetch(*transport, write);
        EXPECT_FALSE(lost.status) << row.method.constData();
        EXPECT_TRUE(lost.answerLost) << row.method.constData() << ": " << lost.error.toStdString();
        EXPECT_FALSE(lost.error.isEmpty()) << row.method.constData();
        ASSERT_EQ(server.received.size(), 2) << row.method.constData();
        EXPECT_EQ(server.received.at(1).body, row.body) << row.method.constData();
        // The transport goes on with a new connection.
        const HttpResponse next = fetch(*transport, get(server.url()));
        EXPECT_EQ(next.status, 200) << row.method.constData() << ": " << next.error.toStdString();
        EXPECT_EQ(server.received.size(), 3) << row.method.constData();
    }
}

TEST(HttpTransportConnections, BytesOnAnIdleKeptConnectionAreNeverTheNextAnswer)
{
    for (const QByteArray method : {"GET", "POST"}) {
        ScriptedServer server;
        Answer first = answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        first.thenUnasked = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nevil";
        server.script({first});
        const std::unique_ptr<HttpTransport> transport = createHttpTransport();
        ASSERT_EQ(fetch(*transport, get(server.url())).status, 200);
        QTest::qWait(300);
        HttpRequest next = get(server.url(QStringLiteral("/next")));
        next.method = method;
        next.body = method == "POST" ? QByteArray("{}") : QByteArray();
        const HttpResponse response = fetch(*transport, next);
        EXPECT_EQ(response.status, 200)
            << method.constData() << ": " << response.error.toStdString();
        EXPECT_EQ(response.body, "ok") << method.constData();
        ASSERT_EQ(server.received.size(), 2) << method.constData();
        EXPECT_EQ(server.received.at(1).connection, 2) << method.constData();
    }
}

TEST(HttpTransportProxies, AProxyThatAsksForCredentialsGetsThoseOfItsAddress)
{
    ScriptedServer proxy;
    proxy.script({answer("HTTP/1.1 407 Proxy Authentication Required\r\n"
                         "Proxy-Authenticate: Basic realm=\"school\"\r\nContent-Length: 0\r\n\r\n"),
                  answer("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nthrough")});
    ScopedEnvironment environment;
    environment.set("http_proxy",
                    "http://teacher:s3cret@127.0.0.1:" + QByteArray::number(proxy.url().port()));
    environment.unset("no_proxy");
    environment.unset("NO_PROXY");
    environment.unset("all_proxy");
    environment.unset("ALL_PROXY");
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    // A name that no resolver knows: only the proxy can answer for it.
    const HttpResponse response =
        fetch(*transport, get(QUrl(QStringLiteral("http://exams.tundro.invalid/latest"))));
    EXPECT_EQ(response.status, 200) << response.error.toStdString();
    EXPECT_EQ(response.body, "through");
    ASSERT_EQ(proxy.received.size(), 2);
    EXPECT_EQ(proxy.received.at(0).requestLine(),
              "GET http://exams.tundro.invalid/latest HTTP/1.1");
    EXPECT_FALSE(proxy.received.at(0).hasHeader("Proxy-Authorization"));
    EXPECT_EQ(proxy.received.at(1).header("Proxy-Authorization"),
              "Basic " + QByteArray("teacher:s3cret").toBase64());
}

class HttpTransportTls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_environment.unset("SSL_CERT_FILE");
        m_environment.unset("SSL_CERT_DIR");
    }

    // The fixture's certificate trusted in place of the system's bundle, named as OpenSSL's
    // variable names one.
    void trustTheFixture()
    {
        m_environment.set("SSL_CERT_FILE", TUNDRO_NET_FIXTURES "/localhost.crt");
    }

    ScopedEnvironment m_environment;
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

TEST_F(HttpTransportTls, NoHopGoesFromHttpsBackToPlainHttp)
{
    trustTheFixture();
    ScriptedServer plainStart;
    ScriptedServer secure(true);
    ScriptedServer plainEnd;
    plainStart.script({answer("HTTP/1.1 302 Found\r\nLocation: " + secure.url().toEncoded() +
                              "\r\nContent-Length: 0\r\n\r\n")});
    secure.script({answer("HTTP/1.1 302 Found\r\nLocation: " + plainEnd.url().toEncoded() +
                          "\r\nContent-Length: 0\r\n\r\n")});
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    const HttpResponse downgraded = fetch(*transport, get(plainStart.url()));
    EXPECT_FALSE(downgraded.status);
    EXPECT_FALSE(downgraded.error.isEmpty());
    EXPECT_EQ(secure.received.size(), 1);
    EXPECT_EQ(plainEnd.received.size(), 0);
}

} // namespace
