#include "socket_http_transport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <vector>

namespace {

constexpr int maxConnectionsPerServer = 6;
constexpr int maxRedirects = 50;
// An answer's head, or a chunk's size line, longer than this is not an answer of a server.
constexpr qsizetype maxHeadSize = 256 * 1024;

struct Server
{
    bool secure = false;
    QString host;
    quint16 port = 0;

    friend bool operator==(const Server &, const Server &) = default;
};

std::optional<Server> serverOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return std::nullopt;
    }
    const bool secure = scheme == QLatin1String("https");
    return Server{secure, url.host().toLower(), quint16(url.port(secure ? 443 : 80))};
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c)) {
            return false;
        }
    }
    return true;
}

bool isHeaderValue(QByteArrayView text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// Headers whose framing of the message is the transport's own.
bool isFramingHeader(QByteArrayView name)
{
    for (const QByteArrayView framing :
         {QByteArrayView("Host"), QByteArrayView("Content-Length"),
          QByteArrayView("Transfer-Encoding"), QByteArrayView("Connection")}) {
        if (name.compare(framing, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Why the request cannot be sent as it stands, or an empty text.
QString requestProblem(const HttpRequest &request)
{
    if (!serverOf(request.url)) {
        return QStringLiteral("Protocol \"%1\" is unknown").arg(request.url.scheme());
    }
    if (!isToken(request.method)) {
        return QStringLiteral("The request's method is not valid");
    }
    for (const auto &[name, value] : request.headers) {
        if (!isToken(name) || !isHeaderValue(value)) {
            return QStringLiteral("The request's header %1 is not valid")
                .arg(QString::fromLatin1(name.left(64)));
        }
    }
    return {};
}

QByteArray findHeader(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool headerListHas(QByteArrayView list, QByteArrayView item)
{
    const QList<QByteArray> items = list.toByteArray().split(',');
    return std::any_of(items.cbegin(), items.cend(), [item](const QByteArray &each) {
        return each.trimmed().compare(item, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

class SocketHttpCall;
class HttpConnection;

// The connections of one transport and the requests waiting for one. Held by the transport and
// kept alive by every socket handler that runs, so that a handler whose signal leads to the
// transport's deletion (a caller that drops it once its answer is in) finishes safely.
class SocketHttpTransport::Pool : public std::enable_shared_from_this<Pool>
{
public:
    void submit(SocketHttpCall *call);
    void connectAhead(const Server &server);
    // The call leaves the queue, or its connection is closed when it is out.
    void forget(SocketHttpCall *call);
    // The connection leaves the pool and is closed; the waiting requests move on.
    void drop(HttpConnection *connection);
    // A call whose kept connection closed before any answer goes first again.
    void resend(SocketHttpCall *call);
    void dispatch();
    void shutdown();

private:
    HttpConnection *open(const Server &server);

    std::vector<HttpConnection *> m_connections;
    std::deque<SocketHttpCall *> m_waiting;
    bool m_closed = false;
    bool m_dispatching = false;
    bool m_dispatchAgain = false;
};

using Pool = SocketHttpTransport::Pool;

class SocketHttpCall final : public HttpCall
{
public:
    SocketHttpCall(std::weak_ptr<Pool> pool, HttpRequest request)
        : m_pool(std::move(pool))
        , m_request(std::move(request))
        , m_server(serverOf(m_request.url).value_or(Server{}))
    {
        if (m_request.timeout) {
            m_timer.setTimerType(Qt::PreciseTimer);
            m_timer.setSingleShot(true);
            QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
                m_timedOut = true;
                abort();
            });
            m_timer.start(*m_request.timeout);
        }
    }

    ~SocketHttpCall() override
    {
        if (!m_finished) {
            if (const std::shared_ptr<Pool> pool = m_pool.lock()) {
                pool->forget(this);
            }
        }
    }

    std::optional<int> status() const override { return m_status; }
    HttpHeaders rawHeaders() const override { return m_headers; }
    QByteArray readAll() override { return std::exchange(m_body, {}); }
    qint64 bytesAvailable() const override { return m_body.size(); }
    bool isFinished() const override { return m_finished; }
    QString error() const override { return m_error; }
    bool timedOut() const override { return m_timedOut; }

    void abort() override
    {
        if (m_finished) {
            return;
        }
        if (const std::shared_ptr<Pool> pool = m_pool.lock()) {
            pool->forget(this);
        }
        fail(QStringLiteral("Operation canceled"));
    }

    const HttpRequest &request() const { return m_request; }
    const Server &server() const { return m_server; }
    bool resent() const { return m_resent; }
    void markResent() { m_resent = true; }

    // The answer's head, once it is the answer (not a redirect being followed).
    void setHead(int status, QByteArray reason, HttpHeaders headers)
    {
        m_status = status;
        m_reason = std::move(reason);
        m_headers = std::move(headers);
    }

    void appendBody(QByteArrayView bytes) { m_body.append(bytes); }

    // Follows a redirect to target: the method and body as the status asks, the credentials
    // only to the same server. Empty when it may, else why not.
    QString redirectTo(int status, const QUrl &target)
    {
        if (--m_redirectsLeft < 0) {
            return QStringLiteral("Too many redirects");
        }
        const std::optional<Server> next = serverOf(target);
        if (!next) {
            return QStringLiteral("Redirect to an unknown protocol \"%1\"").arg(target.scheme());
        }
        if (m_server.secure && !next->secure) {
            return QStringLiteral("Insecure redirect");
        }
        const bool keepsMethod = status == 307 || status == 308;
        if (!keepsMethod && m_request.method != "GET" && m_request.method != "HEAD") {
            m_request.method = "GET";
            m_request.body.clear();
            m_request.headers.removeIf([](const auto &header) {
                return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
            });
        }
        if (!(*next == m_server)) {
            m_request.headers.removeIf([](const auto &header) {
                return header.first.compare("Authorization", Qt::CaseInsensitive) == 0 ||
                       header.first.compare("Cookie", Qt::CaseInsensitive) == 0;
            });
        }
        m_request.url = target;
        m_server = *next;
        m_resent = false;
        return {};
    }

    // Ends the call with its answer (an error status named as the failure).
    void complete()
    {
        if (m_status && *m_status >= 400 && m_error.isEmpty()) {
            m_error = QStringLiteral("Error transferring %1 - server replied: %2 %3")
                          .arg(m_request.url.toString(QUrl::RemoveUserInfo))
                          .arg(*m_status)
                          .arg(QString::fromLatin1(m_reason));
        }
        end();
    }

    // Ends the call without a whole answer: whatever head came is not an answer.
    void fail(const QString &why)
    {
        if (m_error.isEmpty()) {
            m_error = why;
        }
        m_status.reset();
        end();
    }

private:
    void end()
    {
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_timer.stop();
        Q_EMIT finished();
    }

    std::weak_ptr<Pool> m_pool;
    HttpRequest m_request;
    Server m_server;
    QTimer m_timer;
    std::optional<int> m_status;
    QByteArray m_reason;
    HttpHeaders m_headers;
    QByteArray m_body;
    QString m_error;
    int m_redirectsLeft = maxRedirects;
    bool m_finished = false;
    bool m_timedOut = false;
    bool m_resent = false;
};

// One connection to a server, carrying one request at a time.
class HttpConnection final : public QObject
{
public:
    HttpConnection(Pool *pool, Server server)
        : m_pool(pool)
        , m_server(std::move(server))
    {
        m_socket = m_server.secure ? new QSslSocket(this) : new QTcpSocket(this);
        // The handlers are in place before the connection is asked for. A failure is heard on a
        // later turn of the event loop: a socket may report it while it is being asked to
        // connect or to write, in the middle of the pool's own work.
        connect(m_socket, &QAbstractSocket::readyRead, this, [this] { onReadyRead(); });
        // Requests are small and answered one at a time: each goes out whole at once instead of
        // waiting for the acknowledgement of the one before.
        connect(m_socket, &QAbstractSocket::connected, this,
                [this] { m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        // The first failure names what went wrong; the ones it brings on do not.
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_failure.isEmpty()) {
                m_failure = m_socket->errorString();
            }
        });
        connect(
            m_socket, &QAbstractSocket::disconnected, this,
            [this] {
                onBroken(m_failure.isEmpty() ? QStringLiteral("Connection closed") : m_failure);
            },
            Qt::QueuedConnection);
        connect(
            m_socket, &QAbstractSocket::errorOccurred, this, [this] { onBroken(m_failure); },
            Qt::QueuedConnection);
        if (m_server.secure) {
            static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(m_server.host,
                                                                        m_server.port);
        } else {
            m_socket->connectToHost(m_server.host, m_server.port);
        }
    }

    // Whether the socket is connected or on its way to be.
    bool isOpen() const
    {
        const QAbstractSocket::SocketState state = m_socket->state();
        return state != QAbstractSocket::UnconnectedState && state != QAbstractSocket::ClosingState;
    }

    const Server &server() const { return m_server; }
    SocketHttpCall *call() const { return m_call; }
    bool isIdle() const { return m_call == nullptr; }

    void send(SocketHttpCall *call)
    {
        m_call = call;
        m_reused = m_socket->state() == QAbstractSocket::ConnectedState;
        m_answerStarted = false;
        m_stage = Stage::Head;
        const HttpRequest &request = call->request();
        m_head = request.method == "HEAD";
        m_socket->write(requestBytes(request));
    }

    // Out of the pool: no more signals, the socket closed, the object gone on a later turn.
    void close()
    {
        m_pool = nullptr;
        m_call = nullptr;
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
    }

private:
    enum class Stage { Head, Body };
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkStage { Size, Data, DataEnd, Trailer };

    QByteArray requestBytes(const HttpRequest &request) const
    {
        QByteArray target = request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                                  QUrl::RemoveFragment);
        if (!target.startsWith('/')) {
            target.prepend('/');
        }
        QByteArray host = QUrl::toAce(m_server.host);
        if (host.isEmpty() || m_server.host.contains(QLatin1Char(':'))) {
            host = m_server.host.toUtf8();
        }
        if (m_server.host.contains(QLatin1Char(':'))) {
            host = '[' + host + ']';
        }
        if (m_server.port != (m_server.secure ? 443 : 80)) {
            host += ':' + QByteArray::number(m_server.port);
        }
        // A header named again replaces the earlier value, in the earlier's place.
        HttpHeaders headers;
        for (const auto &header : request.headers) {
            const QByteArray &name = header.first;
            if (isFramingHeader(name)) {
                continue;
            }
            auto same = std::find_if(headers.begin(), headers.end(), [&name](const auto &h) {
                return h.first.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (same != headers.end()) {
                same->second = header.second;
            } else {
                headers.append(header);
            }
        }
        if (findHeader(headers, "User-Agent").isEmpty() &&
            !QCoreApplication::applicationName().isEmpty()) {
            QByteArray agent = QCoreApplication::applicationName().toUtf8();
            if (!QCoreApplication::applicationVersion().isEmpty()) {
                agent += '/' + QCoreApplication::applicationVersion().toUtf8();
            }
            headers.append({"User-Agent", agent});
        }
        QByteArray bytes;
        bytes.reserve(256 + request.body.size());
        bytes += request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto &[name, value] : std::as_const(headers)) {
            bytes += name + ": " + value + "\r\n";
        }
        if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT" ||
            request.method == "PATCH") {
            bytes += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
        }
        bytes += "\r\n";
        bytes += request.body;
        return bytes;
    }

    void onReadyRead()
    {
        if (!m_pool) {
            return;
        }
        const std::shared_ptr<Pool> keep = m_pool->shared_from_this();
        m_buffer += m_socket->readAll();
        if (m_call && !m_buffer.isEmpty()) {
            m_answerStarted = true;
        }
        read();
    }

    void read()
    {
        while (m_pool && m_call) {
            if (m_stage == Stage::Head) {
                if (m_buffer.isEmpty() || !readHead()) {
                    return;
                }
                if (m_stage == Stage::Head) {
                    continue; // an interim answer was read; the real one follows
                }
            }
            readBody();
            return;
        }
        if (m_pool && !m_buffer.isEmpty()) {
            // Nothing was asked: a server that talks out of turn is not kept.
            m_pool->drop(this);
        }
    }

    // Reads the answer's head when it is all in; false to wait for more (or when the
    // connection has been given up).
    bool readHead()
    {
        qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > maxHeadSize) {
                giveUp(QStringLiteral("The server's answer has an unreadable head"));
            }
            return false;
        }
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 4);
        const QByteArray statusLine = lines.value(0).trimmed();
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        const int status = parts.value(1).toInt(&ok);
        if (!statusLine.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            giveUp(QStringLiteral("The server's answer is not HTTP"));
            return false;
        }
        if (status < 200) {
            return true; // an interim answer (the stage stays): the real one follows
        }
        HttpHeaders headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
        }
        const bool oldVersion = statusLine.startsWith("HTTP/1.0");
        const QByteArray connection = findHeader(headers, "Connection");
        m_keepAlive = oldVersion ? headerListHas(connection, "keep-alive")
                                 : !headerListHas(connection, "close");
        if (m_head || status == 204 || status == 304) {
            m_framing = Framing::None;
        } else if (headerListHas(findHeader(headers, "Transfer-Encoding"), "chunked")) {
            m_framing = Framing::Chunked;
            m_chunkStage = ChunkStage::Size;
        } else if (const QByteArray length = findHeader(headers, "Content-Length");
                   !length.isEmpty()) {
            m_remaining = length.toLongLong(&ok);
            if (!ok || m_remaining < 0) {
                giveUp(QStringLiteral("The server's answer has an unreadable length"));
                return false;
            }
            m_framing = Framing::Length;
        } else {
            m_framing = Framing::UntilClose;
            m_keepAlive = false;
        }
        const QByteArray location = findHeader(headers, "Location");
        const bool redirect =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (redirect && !location.isEmpty() &&
            m_call->request().redirects == HttpRedirects::NoLessSafe) {
            follow(status, location);
            return false;
        }
        m_call->setHead(status, parts.mid(2).join(' '), std::move(headers));
        m_stage = Stage::Body;
        return true;
    }

    void follow(int status, const QByteArray &location)
    {
        SocketHttpCall *call = m_call;
        const QUrl target = call->request().url.resolved(QUrl::fromEncoded(location));
        const QString problem = call->redirectTo(status, target);
        // The redirect's own body is not read: the connection goes with it.
        Pool *pool = m_pool;
        m_call = nullptr;
        pool->drop(this);
        if (!problem.isEmpty()) {
            call->fail(problem);
            return;
        }
        pool->submit(call);
    }

    void readBody()
    {
        bool done = false;
        const qsizetype before = m_call->bytesAvailable();
        switch (m_framing) {
        case Framing::None:
            done = true;
            break;
        case Framing::Length:
            done = moveCounted();
            break;
        case Framing::Chunked:
            if (!readChunks(&done)) {
                return;
            }
            break;
        case Framing::UntilClose:
            m_call->appendBody(m_buffer);
            m_buffer.clear();
            break;
        }
        if (m_call->bytesAvailable() > before) {
            const QPointer<SocketHttpCall> call = m_call;
            Q_EMIT m_call->readyRead();
            if (!m_pool || !call || m_call != call) {
                return; // the reader aborted the call or the transport was ended
            }
        }
        if (done) {
            answered();
        }
    }

    // Moves what has arrived of the m_remaining bytes (the body, or the chunk) to the call; true
    // once they have all come.
    bool moveCounted()
    {
        const qsizetype take = qsizetype(std::min<qint64>(m_remaining, m_buffer.size()));
        m_call->appendBody(QByteArrayView(m_buffer).first(take));
        m_buffer.remove(0, take);
        m_remaining -= take;
        return m_remaining == 0;
    }

    // Moves what has arrived of a chunked body to the call; false when the connection has been
    // given up.
    bool readChunks(bool *done)
    {
        while (!m_buffer.isEmpty()) {
            switch (m_chunkStage) {
            case ChunkStage::Size: {
                const qsizetype end = m_buffer.indexOf("\r\n");
                if (end < 0) {
                    if (m_buffer.size() > maxHeadSize) {
                        giveUp(QStringLiteral("The server's answer has an unreadable chunk"));
                        return false;
                    }
                    return true;
                }
                QByteArray size = m_buffer.left(end);
                m_buffer.remove(0, end + 2);
                if (const qsizetype extension = size.indexOf(';'); extension >= 0) {
                    size.truncate(extension);
                }
                bool ok = false;
                m_remaining = size.trimmed().toLongLong(&ok, 16);
                if (!ok || m_remaining < 0) {
                    giveUp(QStringLiteral("The server's answer has an unreadable chunk"));
                    return false;
                }
                m_chunkStage = m_remaining == 0 ? ChunkStage::Trailer : ChunkStage::Data;
                break;
            }
            case ChunkStage::Data:
                if (moveCounted()) {
                    m_chunkStage = ChunkStage::DataEnd;
                }
                break;
            case ChunkStage::DataEnd:
                if (m_buffer.size() < 2) {
                    return true;
                }
                if (!m_buffer.startsWith("\r\n")) {
                    giveUp(QStringLiteral("The server's answer has an unreadable chunk"));
                    return false;
                }
                m_buffer.remove(0, 2);
                m_chunkStage = ChunkStage::Size;
                break;
            case ChunkStage::Trailer: {
                const qsizetype end = m_buffer.indexOf("\r\n");
                if (end < 0) {
                    return true;
                }
                const bool last = end == 0;
                m_buffer.remove(0, end + 2);
                if (last) {
                    *done = true;
                    return true;
                }
                break;
            }
            }
        }
        return true;
    }

    // The answer is whole: the connection is kept for the next request (or closed), then the
    // call hears of it.
    void answered()
    {
        SocketHttpCall *call = m_call;
        Pool *pool = m_pool;
        m_call = nullptr;
        if (!m_keepAlive || !m_buffer.isEmpty()) {
            pool->drop(this);
        } else {
            pool->dispatch();
        }
        call->complete();
    }

    void onBroken(const QString &why)
    {
        if (!m_pool) {
            return;
        }
        const std::shared_ptr<Pool> keep = m_pool->shared_from_this();
        Pool *pool = m_pool;
        SocketHttpCall *call = m_call;
        if (!call) {
            pool->drop(this); // a kept connection the server closed
            return;
        }
        if (m_socket->error() == QAbstractSocket::RemoteHostClosedError ||
            m_socket->state() == QAbstractSocket::UnconnectedState) {
            // The last bytes may have come with the close.
            const QByteArray last = m_socket->readAll();
            m_buffer += last;
            m_answerStarted = m_answerStarted || !last.isEmpty();
            read();
            if (m_call != call || !m_pool) {
                return;
            }
            if (m_stage == Stage::Body && m_framing == Framing::UntilClose) {
                m_keepAlive = false;
                answered();
                return;
            }
        }
        m_call = nullptr;
        pool->drop(this);
        if (m_reused && !m_answerStarted && !call->resent()) {
            // A kept connection the server had closed: the request never reached it.
            call->markResent();
            pool->resend(call);
            return;
        }
        call->fail(m_answerStarted && m_stage == Stage::Body
                       ? QStringLiteral("The connection closed before the whole answer came")
                       : why);
    }

    void giveUp(const QString &why)
    {
        SocketHttpCall *call = m_call;
        Pool *pool = m_pool;
        m_call = nullptr;
        pool->drop(this);
        if (call) {
            call->fail(why);
        }
    }

    Pool *m_pool;
    Server m_server;
    QTcpSocket *m_socket = nullptr;
    QString m_failure;
    SocketHttpCall *m_call = nullptr;
    QByteArray m_buffer;
    Stage m_stage = Stage::Head;
    Framing m_framing = Framing::None;
    ChunkStage m_chunkStage = ChunkStage::Size;
    qint64 m_remaining = 0;
    bool m_head = false;
    bool m_keepAlive = true;
    bool m_reused = false;
    bool m_answerStarted = false;
};

void Pool::submit(SocketHttpCall *call)
{
    if (m_closed) {
        call->fail(QStringLiteral("The request was ended"));
        return;
    }
    m_waiting.push_back(call);
    dispatch();
}

void Pool::resend(SocketHttpCall *call)
{
    m_waiting.push_front(call);
    dispatch();
}

void Pool::connectAhead(const Server &server)
{
    const bool any =
        std::any_of(m_connections.cbegin(), m_connections.cend(),
                    [&server](const HttpConnection *c) { return c->server() == server; });
    if (!m_closed && !any) {
        open(server);
    }
}

HttpConnection *Pool::open(const Server &server)
{
    auto *connection = new HttpConnection(this, server);
    m_connections.push_back(connection);
    return connection;
}

void Pool::dispatch()
{
    if (m_dispatching) {
        m_dispatchAgain = true;
        return;
    }
    m_dispatching = true;
    do {
        m_dispatchAgain = false;
        // An idle connection whose socket has closed (its close not heard yet) carries nothing.
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if ((*it)->isIdle() && !(*it)->isOpen()) {
                (*it)->close();
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = m_waiting.begin(); !m_closed && it != m_waiting.end();) {
            SocketHttpCall *call = *it;
            HttpConnection *connection = nullptr;
            int open = 0;
            for (HttpConnection *each : m_connections) {
                if (each->server() == call->server()) {
                    ++open;
                    if (each->isIdle() && !connection) {
                        connection = each;
                    }
                }
            }
            if (!connection && open < maxConnectionsPerServer) {
                connection = this->open(call->server());
            }
            if (!connection) {
                ++it;
                continue;
            }
            it = m_waiting.erase(it);
            connection->send(call);
        }
    } while (m_dispatchAgain && !m_closed);
    m_dispatching = false;
}

void Pool::forget(SocketHttpCall *call)
{
    std::erase(m_waiting, call);
    const auto carrying =
        std::find_if(m_connections.cbegin(), m_connections.cend(),
                     [call](const HttpConnection *c) { return c->call() == call; });
    if (carrying != m_connections.cend()) {
        drop(*carrying);
    }
}

void Pool::drop(HttpConnection *connection)
{
    std::erase(m_connections, connection);
    connection->close();
    if (!m_closed) {
        dispatch();
    }
}

void Pool::shutdown()
{
    m_closed = true;
    std::vector<QPointer<SocketHttpCall>> out;
    for (SocketHttpCall *call : m_waiting) {
        out.emplace_back(call);
    }
    m_waiting.clear();
    for (HttpConnection *connection : std::exchange(m_connections, {})) {
        if (connection->call()) {
            out.emplace_back(connection->call());
        }
        connection->close();
    }
    for (const QPointer<SocketHttpCall> &call : out) {
        if (call) {
            call->fail(QStringLiteral("The request was ended"));
        }
    }
}

SocketHttpTransport::SocketHttpTransport()
    : m_pool(std::make_shared<Pool>())
{}

SocketHttpTransport::~SocketHttpTransport()
{
    m_pool->shutdown();
}

std::unique_ptr<HttpCall> SocketHttpTransport::start(HttpRequest request)
{
    const QString problem = requestProblem(request);
    auto call = std::make_unique<SocketHttpCall>(m_pool, std::move(request));
    if (!problem.isEmpty()) {
        // Ends on a later turn, as a request whose connection failed would: the caller connects
        // to the call after it has it.
        QTimer::singleShot(0, call.get(), [call = call.get(), problem] { call->fail(problem); });
        return call;
    }
    m_pool->submit(call.get());
    return call;
}

void SocketHttpTransport::connectAhead(const QUrl &url)
{
    if (const std::optional<Server> server = serverOf(url)) {
        m_pool->connectAhead(*server);
    }
}

namespace {

// The transport of the application: registered when the module is loaded.
[[maybe_unused]] const bool registered =
    registerHttpTransportFactory([] { return std::make_unique<SocketHttpTransport>(); });

} // namespace
