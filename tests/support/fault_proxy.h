#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class FaultProxyCore;

// What the proxy does to one connection or one request on it.
enum class ProxyFault {
    None,               // passed through both ways unchanged
    Refuse,             // the connection is reset soon after it is made; nothing is read
    ResetInRequest,     // part of the request reaches the server, then both sides are reset
    ResetInResponse,    // the whole request reaches the server (which acts on it); part of its
                        // answer reaches the client, then the client's side is reset
    Stall,              // the request reaches the server; its answer is held back, no byte goes
                        // to the client until the client gives up (or the hold ends)
    ServiceUnavailable, // the proxy answers 503 itself; nothing reaches the server
    Trickle,            // the server's answer reaches the client in small pieces, slowly
    DropAnswer,         // the whole request reaches the server (which acts on it) and its whole
                        // answer comes back; none of it goes to the client, whose connection
                        // is reset: an answer lost after the server stored what it was sent
};

// Every fault in the order above, None and Refuse included.
QList<ProxyFault> allProxyFaults();
QString proxyFaultName(ProxyFault fault);

// The proxy's schedule. Each new connection, and each further request on a kept connection,
// draws from a generator seeded with seed: with probability faultShare it is faulted. The kind
// comes from a deck of the kinds listed (reshuffled from the same generator whenever it runs
// out), so every kind happens once within the first faults of a run. Refuse applies to new
// connections only; a new connection that draws another kind gets it on its first request.
struct FaultPlan
{
    quint64 seed = 1;
    double faultShare = 0.3;
    QList<ProxyFault> kinds = {
        ProxyFault::Refuse, ProxyFault::ResetInRequest,     ProxyFault::ResetInResponse,
        ProxyFault::Stall,  ProxyFault::ServiceUnavailable, ProxyFault::Trickle};
    // A stalled exchange is given up by the proxy after this long at the latest.
    std::chrono::milliseconds stallHold{120000};
    // A trickled answer goes out in this many pieces (fewer when it has fewer bytes), one piece
    // per interval.
    int tricklePieces = 40;
    std::chrono::milliseconds trickleInterval{25};
    // A slow link: bytes per second each way, both the requests read from the client and the
    // answers written to it (0: as fast as the machine goes). A request is passed on once it is
    // whole.
    qint64 bytesPerSecond = 0;
};

// One line of the proxy's log: what it did to one connection (request -1: at accept) or to one
// request on it.
struct ProxyEvent
{
    int connection = 0;
    int request = -1;
    ProxyFault fault = ProxyFault::None;
    QByteArray method; // empty for a connection refused before any request
    QByteArray path;   // without the query
    QString tag;       // what the tagger made of the request (for example a student's number)
    qint64 bytesToServer = 0;
    qint64 bytesToClient = 0;
    int serverStatus = 0; // the status of the server's answer; 0 when none came
    QString end;          // how the exchange ended

    QString toString() const;
};

// A fault-injecting HTTP/1.1 proxy on 127.0.0.1 in front of one upstream server (loopback only).
// It runs on a thread of its own, so that it keeps its pace whatever the clients' event loop
// does. Requests must carry their length (Content-Length); answers may carry it, be chunked, or
// end with the connection.
class FaultProxy
{
public:
    using Tagger = std::function<QString(const QByteArray &request)>;

    // tagger (optional) is called on the proxy's thread with each whole request.
    FaultProxy(QUrl upstream, FaultPlan plan, Tagger tagger = {});
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    // Listens on a free loopback port; false when it cannot.
    bool start();
    void stop();
    // The proxy's address, with the upstream's path.
    QUrl url() const;

    // The share of connections and requests faulted from now on (0: the network heals).
    void setFaultShare(double share);
    // The next `times` requests with this method whose path starts with pathPrefix get fault (a
    // fault of a request, not Refuse), whatever the plan draws; later rules wait for earlier ones.
    void faultNext(QByteArray method, QByteArray pathPrefix, ProxyFault fault, int times = 1);

    QList<ProxyEvent> events() const;
    int count(ProxyFault fault) const;
    // The log's lines, one per event, optionally only those with the tag.
    QString describe(const QString &tag = {}) const;

private:
    friend class FaultProxyCore;
    struct Rule
    {
        QByteArray method;
        QByteArray pathPrefix;
        ProxyFault fault = ProxyFault::None;
        int remaining = 0;
    };
    // The fault of the first rule that the request matches, spending one of its times.
    std::optional<ProxyFault> takeRule(const QByteArray &method, const QByteArray &path);
    int record(const ProxyEvent &event);
    void update(int index, const std::function<void(ProxyEvent &)> &change);

    QUrl m_upstream;
    FaultPlan m_plan;
    Tagger m_tagger;
    std::atomic<double> m_share;
    quint16 m_port = 0;
    std::unique_ptr<QThread> m_thread;
    FaultProxyCore *m_core = nullptr;
    mutable QMutex m_mutex;
    QList<ProxyEvent> m_events;
    QList<Rule> m_rules;
};
