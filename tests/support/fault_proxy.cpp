#include "fault_proxy.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <random>
#include <utility>

using namespace std::chrono_literals;

QList<ProxyFault> allProxyFaults()
{
    return {ProxyFault::None,           ProxyFault::Refuse,
            ProxyFault::ResetInRequest, ProxyFault::ResetInResponse,
            ProxyFault::Stall,          ProxyFault::ServiceUnavailable,
            ProxyFault::Trickle,        ProxyFault::DropAnswer};
}

QString proxyFaultName(ProxyFault fault)
{
    switch (fault) {
    case ProxyFault::None:
        return QStringLiteral("none");
    case ProxyFault::Refuse:
        return QStringLiteral("refuse");
    case ProxyFault::ResetInRequest:
        return QStringLiteral("reset in request");
    case ProxyFault::ResetInResponse:
        return QStringLiteral("reset in response");
    case ProxyFault::Stall:
        return QStringLiteral("stall");
    case ProxyFault::ServiceUnavailable:
        return QStringLiteral("503");
    case ProxyFault::Trickle:
        return QStringLiteral("trickle");
    case ProxyFault::DropAnswer:
        return QStringLiteral("drop answer");
    }
    return QStringLiteral("?");
}

QString ProxyEvent::toString() const
{
    QString line = QStringLiteral("conn %1").arg(connection);
    if (request >= 0) {
        line += QStringLiteral(" req %1").arg(request);
    }
    line += QStringLiteral(" [%1]").arg(proxyFaultName(fault));
    if (!method.isEmpty()) {
        line += u' ' + QString::fromLatin1(method) + u' ' + QString::fromLatin1(path);
    }
    if (!tag.isEmpty()) {
        line += QStringLiteral(" (%1)").arg(tag);
    }
    line += QStringLiteral(" to server %1 B, to client %2 B").arg(bytesToServer).arg(bytesToClient);
    if (serverStatus != 0) {
        line += QStringLiteral(", server answered %1").arg(serverStatus);
    }
    if (!end.isEmpty()) {
        line += QStringLiteral(": ") + end;
    }
    return line;
}

namespace {

// Where the first whole HTTP message of a buffer ends.
struct Framing
{
    qint64 length = -1;      // -1: not complete yet
    bool untilClose = false; // an answer without a length: it ends with the connection
    int status = 0;          // an answer's status
};

QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

// The end of a chunked body that starts at from, or -1 while it is not complete.
qint64 chunkedEnd(const QByteArray &buffer, qsizetype from)
{
    qsizetype at = from;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", at);
        if (lineEnd < 0) {
            return -1;
        }
        QByteArray sizeText = buffer.mid(at, lineEnd - at);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0) {
            sizeText.truncate(semicolon);
        }
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            return -1;
        }
        at = lineEnd + 2;
        if (size == 0) {
            // Trailers, if any, end with an empty line.
            if (buffer.mid(at, 2) == "\r\n") {
                return at + 2;
            }
            const qsizetype end = buffer.indexOf("\r\n\r\n", at);
            return end < 0 ? -1 : end + 4;
        }
        if (buffer.size() < at + size + 2) {
            return -1;
        }
        at += size + 2;
    }
}

Framing frameMessage(const QByteArray &buffer, bool isAnswer, bool toHeadRequest)
{
    Framing framing;
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return framing;
    }
    const qint64 bodyStart = headEnd + 4;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    if (isAnswer) {
        framing.status = lines.value(0).split(' ').value(1).toInt();
        if (toHeadRequest || framing.status / 100 == 1 || framing.status == 204 ||
            framing.status == 304) {
            framing.length = bodyStart;
            return framing;
        }
    }
    if (headerValue(lines, "transfer-encoding").toLower().contains("chunked")) {
        framing.length = chunkedEnd(buffer, bodyStart);
        return framing;
    }
    const QByteArray lengthText = headerValue(lines, "content-length");
    if (!lengthText.isEmpty()) {
        const qint64 total = bodyStart + lengthText.toLongLong();
        framing.length = buffer.size() >= total ? total : -1;
        return framing;
    }
    if (isAnswer) {
        framing.untilClose = true;
        return framing;
    }
    framing.length = bodyStart;
    return framing;
}

// Closes the socket with a reset (RST) instead of an orderly end.
void resetSocket(QTcpSocket *socket)
{
    if (socket == nullptr) {
        return;
    }
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor >= 0) {
        const linger hardClose{1, 0};
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &hardClose, sizeof hardClose);
    }
    socket->abort();
}

const QByteArray unavailableAnswer = "HTTP/1.1 503 Service Unavailable\r\n"
                                     "Content-Type: text/plain\r\n"
                                     "Content-Length: 19\r\n"
                                     "Connection: close\r\n"
                                     "\r\n"
                                     "Service Unavailable";

// The pause between the last bytes that go out before a reset and the reset, so that the peer
// reads them first.
constexpr auto resetPause = 15ms;

// How long a refused connection stays open before its reset.
constexpr auto refusePause = 50ms;

// How long a kept upstream connection may have been idle and still be used.
constexpr auto upstreamIdleLimit = 1000ms;

// The pace of a slow link: its bytes go in slices this far apart.
constexpr auto paceTick = 20ms;

// What the kernel keeps of a slow link's bytes on its way in, so that the client's own pace
// follows the link's rather than filling a large buffer at once.
constexpr int slowLinkReceiveBuffer = 64 * 1024;

// Whether the message's head asks to end the connection after it.
bool asksToClose(const QByteArray &message)
{
    const qsizetype headEnd = message.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = message.left(headEnd < 0 ? 0 : headEnd).split('\n');
    return headerValue(lines, "connection").toLower().contains("close");
}

} // namespace

// The proxy's objects on its thread: the listener, the schedule and every connection.
class FaultProxyCore final : public QObject
{
public:
    FaultProxyCore(FaultProxy *owner)
        : m_owner(owner)
        , m_random(owner->m_plan.seed)
    {}

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &FaultProxyCore::accept);
        if (!m_server->listen(QHostAddress::LocalHost, 0)) {
            return 0;
        }
        if (plan().bytesPerSecond > 0) {
            // Accepted connections take the listener's buffer size.
            const int size = slowLinkReceiveBuffer;
            ::setsockopt(int(m_server->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size,
                         sizeof size);
        }
        return m_server->serverPort();
    }

    void shutdown()
    {
        const QList<QObject *> children = this->children();
        for (QObject *child : children) {
            delete child;
        }
        m_server = nullptr;
    }

    // A draw of the schedule: a fault kind, or None. Refuse only where it may apply.
    ProxyFault draw(bool newConnection)
    {
        std::uniform_real_distribution<double> share(0.0, 1.0);
        if (share(m_random) >= m_owner->m_share.load()) {
            return ProxyFault::None;
        }
        for (int attempt = 0; attempt < 2 * int(m_owner->m_plan.kinds.size()) + 2; ++attempt) {
            if (m_deck.isEmpty()) {
                m_deck = m_owner->m_plan.kinds;
                std::shuffle(m_deck.begin(), m_deck.end(), m_random);
            }
            const ProxyFault kind = m_deck.takeFirst();
            if (kind != ProxyFault::Refuse || newConnection) {
                return kind;
            }
            // A refusal drawn for a request stays on the deck's bottom for a new connection.
            m_deck.append(kind);
            if (m_deck.size() == 1) {
                return ProxyFault::None;
            }
        }
        return ProxyFault::None;
    }

    FaultProxy *owner() const { return m_owner; }
    // The fault a rule gives this request, if any.
    std::optional<ProxyFault> ruled(const QByteArray &method, const QByteArray &path)
    {
        return m_owner->takeRule(method, path);
    }
    const FaultPlan &plan() const { return m_owner->m_plan; }
    const QUrl &upstream() const { return m_owner->m_upstream; }
    QString tag(const QByteArray &request) const
    {
        return m_owner->m_tagger ? m_owner->m_tagger(request) : QString();
    }
    int record(const ProxyEvent &event) { return m_owner->record(event); }
    void update(int index, const std::function<void(ProxyEvent &)> &change)
    {
        m_owner->update(index, change);
    }
    int nextConnectionNumber() { return ++m_connections; }

private:
    void accept();

    FaultProxy *m_owner;
    QTcpServer *m_server = nullptr;
    std::mt19937_64 m_random;
    QList<ProxyFault> m_deck;
    int m_connections = 0;
};

namespace {

// One client connection and its upstream connection.
class ProxyConnection final : public QObject
{
public:
    ProxyConnection(FaultProxyCore *core, QTcpSocket *client, ProxyFault firstFault)
        : QObject(core)
        , m_core(core)
        , m_client(client)
        , m_number(core->nextConnectionNumber())
        , m_firstFault(firstFault)
    {
        client->setParent(this);
        if (rate() > 0) {
            // A slow link: what waits to be read stays in the kernel, whose buffer is small, so
            // that the client is held to the link's pace.
            client->setReadBufferSize(std::max<qint64>(4 * slice(), 4096));
            m_pacer = new QTimer(this);
            m_pacer->setInterval(paceTick);
            connect(m_pacer, &QTimer::timeout, this, &ProxyConnection::pace);
        }
        connect(client, &QTcpSocket::readyRead, this, &ProxyConnection::clientData);
        connect(client, &QTcpSocket::disconnected, this, &ProxyConnection::clientGone);
        connect(client, &QTcpSocket::errorOccurred, this, &ProxyConnection::clientGone);
    }

    int number() const { return m_number; }

    void refuse()
    {
        ProxyEvent event;
        event.connection = m_number;
        event.fault = ProxyFault::Refuse;
        event.end = QStringLiteral("reset without reading or answering");
        m_core->record(event);
        m_closing = true;
        // Reset once the client has seen its connection made: a reset while it is still
        // connecting makes the client try again at once, over and over.
        QTimer::singleShot(refusePause, this, [this] {
            resetSocket(m_client);
            closeAll();
        });
    }

private:
    enum class State { AwaitRequest, AwaitAnswer, Delivering, Closed };

    void clientData()
    {
        if (m_closing) {
            m_client->readAll();
            return;
        }
        if (m_pacer != nullptr) {
            if (!m_pacer->isActive()) {
                m_pacer->start();
            }
            return;
        }
        m_fromClient += m_client->readAll();
        if (m_state == State::AwaitRequest) {
            startExchange();
        }
    }

    qint64 rate() const { return m_core->plan().bytesPerSecond; }
    // The bytes a slow link passes each way per tick.
    qint64 slice() const { return std::max<qint64>(1, rate() * paceTick.count() / 1000); }

    // One tick of a slow link: a slice of the client's bytes in, a slice of the answer out.
    void pace()
    {
        if (m_closing) {
            m_pacer->stop();
            return;
        }
        const QByteArray in = m_client->read(slice());
        if (!in.isEmpty()) {
            m_fromClient += in;
            if (m_state == State::AwaitRequest) {
                startExchange();
            }
        }
        if (!m_outbox.isEmpty()) {
            const QByteArray out = m_outbox.left(slice());
            m_outbox.remove(0, out.size());
            m_client->write(out);
            note([size = out.size()](ProxyEvent &e) { e.bytesToClient += size; });
            if (m_outbox.isEmpty() && m_afterOutbox) {
                std::exchange(m_afterOutbox, {})();
            }
        }
        if (m_pacer != nullptr && m_outbox.isEmpty() && m_client->bytesAvailable() == 0) {
            m_pacer->stop();
        }
    }

    void startExchange()
    {
        const Framing framing = frameMessage(m_fromClient, false, false);
        if (framing.length < 0) {
            return;
        }
        m_request = m_fromClient.left(framing.length);
        m_fromClient.remove(0, framing.length);
        const QByteArray requestLine = m_request.left(m_request.indexOf("\r\n"));
        const QList<QByteArray> parts = requestLine.split(' ');
        m_method = parts.value(0);
        QByteArray path = parts.value(1);
        if (const qsizetype query = path.indexOf('?'); query >= 0) {
            path.truncate(query);
        }

        ++m_requestNumber;
        if (const std::optional<ProxyFault> ruled = m_core->ruled(m_method, path)) {
            m_fault = *ruled;
        } else {
            m_fault = m_requestNumber == 0 ? m_firstFault : m_core->draw(false);
        }
        ProxyEvent event;
        event.connection = m_number;
        event.request = m_requestNumber;
        event.fault = m_fault;
        event.method = m_method;
        event.path = path;
        event.tag = m_core->tag(m_request);
        m_event = m_core->record(event);

        switch (m_fault) {
        case ProxyFault::ServiceUnavailable:
            m_state = State::Closed;
            m_closing = true;
            m_client->write(unavailableAnswer);
            note([](ProxyEvent &e) {
                e.bytesToClient = unavailableAnswer.size();
                e.end = QStringLiteral("answered 503 and closed");
            });
            m_client->disconnectFromHost();
            return;
        case ProxyFault::ResetInRequest: {
            const qint64 part = cutPoint(m_request.size());
            m_state = State::Closed;
            m_closing = true;
            m_resettingRequest = true;
            sendUpstream(m_request.left(part));
            resetSocket(m_client);
            note([part](ProxyEvent &e) {
                e.bytesToServer = part;
                e.end = QStringLiteral("reset both sides after part of the request");
            });
            afterUpstreamWritten([this] {
                QTimer::singleShot(resetPause, this, [this] {
                    resetSocket(m_upstream);
                    deleteLater();
                });
            });
            return;
        }
        default:
            break;
        }
        m_state = State::AwaitAnswer;
        m_answer.clear();
        sendUpstream(m_request);
        note([size = m_request.size()](ProxyEvent &e) { e.bytesToServer = size; });
        if (m_fault == ProxyFault::Stall) {
            m_stallTimer = new QTimer(this);
            m_stallTimer->setSingleShot(true);
            connect(m_stallTimer, &QTimer::timeout, this, [this] {
                note([](ProxyEvent &e) { e.end = QStringLiteral("stalled until the hold ended"); });
                closeAll();
            });
            m_stallTimer->start(m_core->plan().stallHold);
        }
    }

    void sendUpstream(const QByteArray &bytes)
    {
        // The server closes a kept connection after two idle seconds; one that has been idle
        // for a while is replaced rather than raced.
        if (m_upstream != nullptr && m_upstreamIdle.isValid() &&
            m_upstreamIdle.elapsed() > upstreamIdleLimit.count()) {
            QTcpSocket *old = m_upstream;
            m_upstream = nullptr;
            old->disconnect(this);
            old->abort();
            old->deleteLater();
        }
        m_upstreamIdle.invalidate();
        if (m_upstream == nullptr) {
            m_upstream = new QTcpSocket(this);
            connect(m_upstream, &QTcpSocket::readyRead, this, &ProxyConnection::upstreamData);
            connect(m_upstream, &QTcpSocket::disconnected, this, &ProxyConnection::upstreamGone);
            connect(m_upstream, &QTcpSocket::errorOccurred, this, &ProxyConnection::upstreamGone);
            m_upstream->connectToHost(QHostAddress::LocalHost, quint16(m_core->upstream().port()));
        }
        m_upstreamPending += bytes.size();
        m_upstream->write(bytes);
    }

    // Runs then once everything given to the upstream socket has gone out.
    void afterUpstreamWritten(std::function<void()> then)
    {
        if (m_upstream == nullptr) {
            then();
            return;
        }
        auto *context = new QObject(this);
        connect(m_upstream, &QTcpSocket::bytesWritten, context,
                [this, context, then](qint64 written) {
                    m_upstreamPending -= written;
                    if (m_upstreamPending <= 0) {
                        context->deleteLater();
                        then();
                    }
                });
    }

    void upstreamData()
    {
        m_answer += m_upstream->readAll();
        if (m_state != State::AwaitAnswer) {
            return;
        }
        const Framing framing = frameMessage(m_answer, true, m_method == "HEAD");
        if (framing.status != 0) {
            note([status = framing.status](ProxyEvent &e) { e.serverStatus = status; });
        }
        if (framing.length >= 0) {
            QByteArray whole = m_answer.left(framing.length);
            m_answer.remove(0, framing.length);
            deliver(std::move(whole), false);
        }
    }

    void upstreamGone()
    {
        if (m_upstream == nullptr) {
            return;
        }
        QTcpSocket *gone = m_upstream;
        m_upstream = nullptr;
        gone->deleteLater();
        if (m_resettingRequest) {
            deleteLater();
            return;
        }
        if (m_closing) {
            return;
        }
        if (m_state == State::AwaitAnswer) {
            const Framing framing = frameMessage(m_answer, true, m_method == "HEAD");
            if (framing.untilClose) {
                deliver(m_answer, true);
                return;
            }
            note([](ProxyEvent &e) {
                e.end = QStringLiteral("the server closed before its answer was whole");
            });
            closeAll();
        }
    }

    void deliver(QByteArray answer, bool thenClose)
    {
        m_delivered = answer.left(answer.indexOf("\r\n\r\n") + 4);
        if (m_stallTimer != nullptr) {
            // The answer is held; the client gives up first, or the hold ends.
            return;
        }
        m_state = State::Delivering;
        switch (m_fault) {
        case ProxyFault::ResetInResponse: {
            const qint64 part = cutPoint(answer.size());
            m_closing = true;
            m_client->write(answer.left(part));
            note([part](ProxyEvent &e) {
                e.bytesToClient = part;
                e.end = QStringLiteral("reset the client after part of the answer");
            });
            QTimer::singleShot(resetPause, this, [this] {
                resetSocket(m_client);
                closeAll();
            });
            return;
        }
        case ProxyFault::Trickle:
            trickle(std::move(answer), thenClose);
            return;
        case ProxyFault::DropAnswer:
            m_closing = true;
            note([](ProxyEvent &e) {
                e.end = QStringLiteral("the whole answer dropped, the client reset");
            });
            resetSocket(m_client);
            closeAll();
            return;
        default:
            if (m_pacer != nullptr) {
                m_outbox = std::move(answer);
                m_afterOutbox = [this, thenClose] {
                    note(
                        [](ProxyEvent &e) { e.end = QStringLiteral("passed at the link's pace"); });
                    finishExchange(thenClose);
                };
                m_pacer->start();
                return;
            }
            m_client->write(answer);
            note([size = answer.size()](ProxyEvent &e) {
                e.bytesToClient = size;
                e.end = QStringLiteral("passed");
            });
            finishExchange(thenClose);
            return;
        }
    }

    void trickle(QByteArray answer, bool thenClose)
    {
        const FaultPlan &plan = m_core->plan();
        const qint64 pieces = std::clamp<qint64>(answer.size(), 1, std::max(1, plan.tricklePieces));
        const qint64 pieceSize = (answer.size() + pieces - 1) / pieces;
        auto *timer = new QTimer(this);
        auto sent = std::make_shared<qint64>(0);
        connect(timer, &QTimer::timeout, this, [this, timer, sent, answer, pieceSize, thenClose] {
            if (m_closing) {
                timer->stop();
                return;
            }
            const QByteArray piece = answer.mid(*sent, pieceSize);
            m_client->write(piece);
            m_client->flush();
            *sent += piece.size();
            note([total = *sent](ProxyEvent &e) { e.bytesToClient = total; });
            if (*sent >= answer.size()) {
                timer->stop();
                timer->deleteLater();
                note([](ProxyEvent &e) { e.end = QStringLiteral("trickled whole"); });
                finishExchange(thenClose);
            }
        });
        timer->start(plan.trickleInterval);
    }

    void finishExchange(bool thenClose)
    {
        m_upstreamIdle.start();
        if (thenClose || asksToClose(m_request) || asksToClose(m_delivered)) {
            m_closing = true;
            m_client->disconnectFromHost();
            return;
        }
        m_state = State::AwaitRequest;
        if (!m_fromClient.isEmpty()) {
            startExchange();
        }
    }

    void clientGone()
    {
        // A request being cut off ends the connection itself once its part has gone out.
        if (m_deleting || m_resettingRequest) {
            return;
        }
        if (!m_closing) {
            if (m_stallTimer != nullptr && m_stallTimer->isActive()) {
                note([](ProxyEvent &e) {
                    e.end = QStringLiteral("held back until the client gave up");
                });
            } else if (m_state == State::AwaitAnswer || m_state == State::Delivering) {
                note([](ProxyEvent &e) {
                    e.end = QStringLiteral("the client left before the whole answer");
                });
            }
        }
        closeAll();
    }

    void closeAll()
    {
        if (m_deleting) {
            return;
        }
        m_state = State::Closed;
        m_closing = true;
        m_deleting = true;
        if (m_stallTimer != nullptr) {
            m_stallTimer->stop();
        }
        if (m_upstream != nullptr) {
            m_upstream->abort();
        }
        if (m_client->state() != QAbstractSocket::UnconnectedState) {
            m_client->abort();
        }
        deleteLater();
    }

    // Where a part of n bytes ends: at least one byte, never all of them.
    qint64 cutPoint(qint64 n)
    {
        if (n <= 1) {
            return 0;
        }
        return 1 + qint64(m_core->plan().seed + quint64(m_number) * 7919u) % (n - 1);
    }

    void note(const std::function<void(ProxyEvent &)> &change)
    {
        if (m_event >= 0) {
            m_core->update(m_event, change);
        }
    }

    FaultProxyCore *m_core;
    QTcpSocket *m_client;
    QTcpSocket *m_upstream = nullptr;
    QTimer *m_stallTimer = nullptr;
    QTimer *m_pacer = nullptr; // a slow link's pace
    QByteArray m_outbox;       // an answer going out at the link's pace
    std::function<void()> m_afterOutbox;
    int m_number;
    int m_requestNumber = -1;
    int m_event = -1;
    ProxyFault m_firstFault;
    ProxyFault m_fault = ProxyFault::None;
    State m_state = State::AwaitRequest;
    bool m_closing = false;
    bool m_deleting = false;
    bool m_resettingRequest = false;
    QElapsedTimer m_upstreamIdle;
    qint64 m_upstreamPending = 0;
    QByteArray m_fromClient;
    QByteArray m_request;
    QByteArray m_method;
    QByteArray m_answer;
    QByteArray m_delivered; // the head of the answer being delivered
};

} // namespace

void FaultProxyCore::accept()
{
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        const ProxyFault fault = draw(true);
        auto *connection = new ProxyConnection(this, client, fault);
        if (fault == ProxyFault::Refuse) {
            connection->refuse();
        }
    }
}

FaultProxy::FaultProxy(QUrl upstream, FaultPlan plan, Tagger tagger)
    : m_upstream(std::move(upstream))
    , m_plan(std::move(plan))
    , m_tagger(std::move(tagger))
    , m_share(m_plan.faultShare)
{}

FaultProxy::~FaultProxy()
{
    stop();
}

bool FaultProxy::start()
{
    if (m_thread) {
        return m_port != 0;
    }
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("fault proxy"));
    m_core = new FaultProxyCore(this);
    m_core->moveToThread(m_thread.get());
    m_thread->start();
    quint16 port = 0;
    QMetaObject::invokeMethod(m_core, &FaultProxyCore::listen, Qt::BlockingQueuedConnection, &port);
    m_port = port;
    return m_port != 0;
}

void FaultProxy::stop()
{
    if (!m_thread) {
        return;
    }
    QMetaObject::invokeMethod(m_core, &FaultProxyCore::shutdown, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_core;
    m_core = nullptr;
    m_thread.reset();
    m_port = 0;
}

QUrl FaultProxy::url() const
{
    QUrl url = m_upstream;
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    return url;
}

void FaultProxy::setFaultShare(double share)
{
    m_share.store(share);
}

void FaultProxy::faultNext(QByteArray method, QByteArray pathPrefix, ProxyFault fault, int times)
{
    const QMutexLocker lock(&m_mutex);
    m_rules.append(Rule{std::move(method), std::move(pathPrefix), fault, times});
}

std::optional<ProxyFault> FaultProxy::takeRule(const QByteArray &method, const QByteArray &path)
{
    const QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        Rule &rule = m_rules[i];
        if (rule.method == method && path.startsWith(rule.pathPrefix)) {
            const ProxyFault fault = rule.fault;
            if (--rule.remaining <= 0) {
                m_rules.removeAt(i);
            }
            return fault;
        }
    }
    return std::nullopt;
}

QList<ProxyEvent> FaultProxy::events() const
{
    const QMutexLocker lock(&m_mutex);
    return m_events;
}

int FaultProxy::count(ProxyFault fault) const
{
    const QMutexLocker lock(&m_mutex);
    return int(std::count_if(m_events.cbegin(), m_events.cend(),
                             [fault](const ProxyEvent &e) { return e.fault == fault; }));
}

QString FaultProxy::describe(const QString &tag) const
{
    const QMutexLocker lock(&m_mutex);
    QString text;
    for (const ProxyEvent &event : m_events) {
        if (tag.isEmpty() || event.tag == tag) {
            text += event.toString() + u'\n';
        }
    }
    return text;
}

int FaultProxy::record(const ProxyEvent &event)
{
    const QMutexLocker lock(&m_mutex);
    m_events.append(event);
    return int(m_events.size() - 1);
}

void FaultProxy::update(int index, const std::function<void(ProxyEvent &)> &change)
{
    const QMutexLocker lock(&m_mutex);
    if (index >= 0 && index < m_events.size()) {
        change(m_events[index]);
    }
}
