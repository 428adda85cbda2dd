// The fault-injecting proxy: each fault happens as its name says, seen from both sides (what
// the server received, what the client received), and the proxy's log names it.

#include "fault_proxy.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 5s)
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

const QByteArray answerBody = QByteArray("0123456789abcdef").repeated(128); // 2048 bytes

// A loopback HTTP/1.1 server that answers every whole request (Content-Length framed) with
// answerBody on a kept connection, and remembers what it received.
class Upstream
{
public:
    Upstream()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    if (!m_buffers.value(socket).isEmpty()) {
                        cutOffBytes += m_buffers.value(socket).size();
                    }
                    m_buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/base").arg(m_server.serverPort()));
    }

    int connections = 0;
    int wholeRequests = 0;
    qint64 cutOffBytes = 0; // bytes of requests that never became whole

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                return;
            }
            qint64 length = 0;
            for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    length = line.mid(15).trimmed().toLongLong();
                }
            }
            if (buffer.size() < headEnd + 4 + length) {
                return;
            }
            buffer.remove(0, headEnd + 4 + length);
            ++wholeRequests;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(answerBody.size()) + "\r\n\r\n" + answerBody);
        }
    }

    QMap<QTcpSocket *, QByteArray> m_buffers; // outlives the sockets, which the server owns
    QTcpServer m_server;
};

QByteArray request(const QByteArray &path, const QByteArray &body = "{\"n\":1}")
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// What a client saw of one exchange through the proxy.
struct ClientView
{
    QByteArray received;
    int reads = 0;       // how many separate arrivals the bytes came in
    bool closed = false; // the proxy ended the connection
    bool gaveUp = false; // the client's own limit passed first
    qint64 elapsedMs = 0;

    bool wholeAnswer() const
    {
        return received.endsWith(answerBody) && received.startsWith("HTTP/1.1 200");
    }
};

// Sends one request on a new connection and reads until the answer is whole (as long as
// answerBody says), the connection ends, or limit passes.
ClientView exchange(const QUrl &proxy, const QByteArray &bytes,
                    std::chrono::milliseconds limit = 3s)
{
    ClientView view;
    QTcpSocket socket;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
        view.received += socket.readAll();
        ++view.reads;
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] { view.closed = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&] { view.closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, quint16(proxy.port()));
    socket.write(bytes);
    const bool ended = waitUntil(
        [&] {
            return view.closed || view.wholeAnswer() ||
                   (view.received.startsWith("HTTP/1.1 503") &&
                    view.received.endsWith("Unavailable"));
        },
        limit);
    view.gaveUp = !ended;
    view.elapsedMs = clock.elapsed();
    socket.abort();
    return view;
}

FaultPlan onlyFault(ProxyFault kind)
{
    FaultPlan plan;
    plan.seed = 7;
    plan.faultShare = kind == ProxyFault::None ? 0.0 : 1.0;
    plan.kinds = {kind};
    plan.stallHold = 10s;
    plan.tricklePieces = 8;
    plan.trickleInterval = 40ms;
    return plan;
}

struct FaultCase
{
    const char *name;
    ProxyFault fault;
    int serverWholeRequests;    // requests the server received whole
    bool serverGotPart;         // the server received part of a request, never the rest
    bool clientGetsWholeAnswer; // the server's answer reached the client whole
    bool clientGetsSomeBytes;   // at least one byte reached the client
    bool clientGivesUp;         // nothing ends the exchange before the client's limit
};

class FaultProxyEachFault : public testing::TestWithParam<FaultCase>
{};

TEST_P(FaultProxyEachFault, HappensAsNamedAndIsLogged)
{
    const FaultCase &c = GetParam();
    Upstream upstream;
    FaultProxy proxy(upstream.url(), onlyFault(c.fault),
                     [](const QByteArray &r) { return r.contains("/tagged") ? "s1" : QString(); });
    ASSERT_TRUE(proxy.start());

    const ClientView view =
        exchange(proxy.url(), request("/base/tagged"), c.fault == ProxyFault::Stall ? 700ms : 3s);
    // What the server may still receive after the client is done.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    waitUntil([&] { return upstream.wholeRequests >= c.serverWholeRequests; }, 2s);
    if (c.serverGotPart) {
        ASSERT_TRUE(waitUntil([&] { return upstream.cutOffBytes > 0; }));
    }

    EXPECT_EQ(upstream.wholeRequests, c.serverWholeRequests);
    EXPECT_EQ(upstream.cutOffBytes > 0, c.serverGotPart);
    EXPECT_EQ(view.wholeAnswer(), c.clientGetsWholeAnswer) << view.received.left(200).data();
    EXPECT_EQ(!view.received.isEmpty(), c.clientGetsSomeBytes);
    EXPECT_EQ(view.gaveUp, c.clientGivesUp);
    if (c.fault == ProxyFault::Refuse || c.fault == ProxyFault::ResetInRequest) {
        EXPECT_EQ(upstream.connections, c.fault == ProxyFault::Refuse ? 0 : 1);
    }
    if (c.fault == ProxyFault::ServiceUnavailable) {
        EXPECT_TRUE(view.received.startsWith("HTTP/1.1 503 Service Unavailable"));
        EXPECT_EQ(upstream.connections, 0);
    }
    if (c.fault == ProxyFault::ResetInResponse) {
        EXPECT_TRUE(view.closed);
        EXPECT_LT(view.received.size(), answerBody.size());
    }
    if (c.fault == ProxyFault::Trickle) {
        // Eight pieces, 40 ms apart: the answer takes most of a third of a second.
        EXPECT_GE(view.reads, 4);
        EXPECT_GE(view.elapsedMs, 250);
    }

    ASSERT_TRUE(waitUntil([&] {
        const QList<ProxyEvent> events = proxy.events();
        return !events.isEmpty() && !events.constFirst().end.isEmpty();
    })) << proxy.describe().toStdString();
    const QList<ProxyEvent> events = proxy.events();
    if (c.fault == ProxyFault::Refuse) {
        // A client may try again on a new connection; each is refused.
        ASSERT_GE(events.size(), 1);
        EXPECT_EQ(proxy.count(c.fault), events.size()) << proxy.describe().toStdString();
    } else {
        ASSERT_EQ(events.size(), 1) << proxy.describe().toStdString();
        EXPECT_EQ(proxy.count(c.fault), 1);
    }
    EXPECT_EQ(events.constFirst().fault, c.fault);
    if (c.fault != ProxyFault::Refuse) {
        EXPECT_EQ(events.constFirst().method, "POST");
        EXPECT_EQ(events.constFirst().path, "/base/tagged");
        EXPECT_EQ(events.constFirst().tag, "s1");
        EXPECT_TRUE(proxy.describe(QStringLiteral("s1")).contains(proxyFaultName(c.fault)));
    }
    if (c.fault == ProxyFault::Stall) {
        EXPECT_EQ(events.constFirst().end, "held back until the client gave up");
        EXPECT_EQ(events.constFirst().serverStatus, 200);
        EXPECT_EQ(events.constFirst().bytesToClient, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultProxyEachFault,
    testing::Values(
        FaultCase{"None", ProxyFault::None, 1, false, true, true, false},
        FaultCase{"Refuse", ProxyFault::Refuse, 0, false, false, false, false},
        FaultCase{"ResetInRequest", ProxyFault::ResetInRequest, 0, true, false, false, false},
        FaultCase{"ResetInResponse", ProxyFault::ResetInResponse, 1, false, false, true, false},
        FaultCase{"Stall", ProxyFault::Stall, 1, false, false, false, true},
        FaultCase{"ServiceUnavailable", ProxyFault::ServiceUnavailable, 0, false, false, true,
                  false},
        FaultCase{"Trickle", ProxyFault::Trickle, 1, false, true, true, false}),
    [](const testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

// Faults of the kinds that end an exchange at once, one request per connection: a stall would
// only make the run longer, and a refused client may come back on a connection of its own,
// which takes a draw of the schedule.
FaultPlan quickPlan(quint64 seed, double share)
{
    FaultPlan plan;
    plan.seed = seed;
    plan.faultShare = share;
    plan.kinds = {ProxyFault::ResetInRequest, ProxyFault::ResetInResponse,
                  ProxyFault::ServiceUnavailable, ProxyFault::Trickle};
    plan.tricklePieces = 3;
    plan.trickleInterval = 5ms;
    return plan;
}

QList<ProxyFault> faultsOfRun(quint64 seed, double share, int connections)
{
    Upstream upstream;
    FaultProxy proxy(upstream.url(), quickPlan(seed, share));
    EXPECT_TRUE(proxy.start());
    for (int i = 0; i < connections; ++i) {
        exchange(proxy.url(), request("/base/x"));
    }
    QList<ProxyFault> faults;
    for (const ProxyEvent &event : proxy.events()) {
        faults.append(event.fault);
    }
    return faults;
}

TEST(FaultProxySchedule, TheSameSeedGivesTheSameFaultsAndAnotherSeedOthers)
{
    const QList<ProxyFault> first = faultsOfRun(11, 0.5, 24);
    const QList<ProxyFault> again = faultsOfRun(11, 0.5, 24);
    const QList<ProxyFault> other = faultsOfRun(12, 0.5, 24);
    ASSERT_EQ(first.size(), 24);
    ASSERT_EQ(other.size(), 24);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // About half of them faulted.
    const auto healthy = first.count(ProxyFault::None);
    EXPECT_GT(healthy, 4);
    EXPECT_LT(healthy, 20);
}

TEST(FaultProxySchedule, EveryKindComesOnceInTheFirstRoundOfFaults)
{
    const QList<ProxyFault> faults = faultsOfRun(3, 1.0, 4);
    for (ProxyFault kind : quickPlan(3, 1.0).kinds) {
        EXPECT_EQ(faults.count(kind), 1) << proxyFaultName(kind).toStdString();
    }
}

TEST(FaultProxySchedule, AHealedNetworkPassesEverythingOnOneKeptConnection)
{
    Upstream upstream;
    FaultProxy proxy(upstream.url(), quickPlan(5, 1.0));
    ASSERT_TRUE(proxy.start());
    proxy.setFaultShare(0.0);

    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                     [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, quint16(proxy.url().port()));
    for (int i = 1; i <= 3; ++i) {
        socket.write(request("/base/kept"));
        ASSERT_TRUE(waitUntil([&] { return received.count(answerBody) == i; }))
            << proxy.describe().toStdString();
    }
    EXPECT_EQ(upstream.wholeRequests, 3);
    EXPECT_EQ(upstream.connections, 1);
    const QList<ProxyEvent> events = proxy.events();
    ASSERT_EQ(events.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events.at(i).fault, ProxyFault::None);
        EXPECT_EQ(events.at(i).connection, events.constFirst().connection);
        EXPECT_EQ(events.at(i).request, i);
        EXPECT_EQ(events.at(i).serverStatus, 200);
    }
}

} // namespace
