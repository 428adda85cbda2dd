#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// HTTP for the application without a network library in sight: the requests go through a
// transport that the network module provides. The module (libTundroNet.so beside libApp.so)
// is loaded on the first request, so that starting the application loads no network code.

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// How much of a request's body has gone out: sent of total bytes.
using HttpUploadProgress = std::function<void(qint64 sent, qint64 total)>;

// Which redirects a request follows.
enum class HttpRedirects {
    Manual,     // none: a redirect is the answer
    NoLessSafe, // a few hops, to http or https only, no hop from https to http once a hop was
                // https, the credentials (Authorization, Cookie, apikey) left behind on a hop
                // to another server (GET, HEAD and POST; a request of another method follows
                // none)
};

// The limits of a request that sets none of its own. The stall limit is the time a link may
// carry nothing, either way, without the request being given up: 30 s outlasts the pauses of a
// crowded school link and several lost packets in a row (the system waits longer between each
// resend), and is as long as a backend request is expected to work before it answers.
inline constexpr std::chrono::milliseconds defaultHttpTimeout{30000};
inline constexpr std::chrono::milliseconds defaultHttpStallTimeout{30000};
inline constexpr qint64 defaultHttpMaxBodySize = 8 * 1024 * 1024;
inline constexpr std::chrono::seconds defaultHttpMaxConnectionIdle{30};

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers; // sent as given; a header named again replaces the earlier value
    QByteArray body;
    HttpRedirects redirects = HttpRedirects::NoLessSafe;
    // The request fails when it has not finished within this time; none: no total limit (a
    // download that streams to a file, ended by its stall limit or by its reader). For a request
    // with a body the time counts only while nothing moves either way (the connection, the
    // server's work, a pause of the link): its bytes take what the link needs, so that a large
    // body arrives over a slow link, and the stall limit ends it when the link stops.
    std::optional<std::chrono::milliseconds> timeout = defaultHttpTimeout;
    // The request fails when less than a byte a second moved (either way) for this long, the
    // connection's set-up included (counted in whole seconds, at least one).
    std::chrono::milliseconds stallTimeout = defaultHttpStallTimeout;
    // The most bytes of answer body the request takes (after decoding a compressed answer);
    // an answer that announces more, or sends more, fails the request.
    qint64 maxBodySize = defaultHttpMaxBodySize;
    // A kept connection idle for more than this (whole seconds) is not used for the request: a
    // router may have dropped it without a word, and the request would wait on it for nothing.
    std::chrono::seconds maxConnectionIdle = defaultHttpMaxConnectionIdle;
};

// One request on its way. It reports the body as it arrives (readyRead) and its end
// (finished); deleting it before the end ends the transfer.
class HttpCall : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpCall)

public:
    explicit HttpCall(QObject *parent = nullptr);
    ~HttpCall() override;

    // The status of the answer, once its head has arrived.
    virtual std::optional<int> status() const = 0;
    // The answer's header lines as received, once its head has arrived.
    virtual HttpHeaders rawHeaders() const = 0;
    // The body received and not read yet: a few MB at most, as the transfer waits, once it
    // holds that much, until it is read.
    virtual QByteArray readAll() = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual bool isFinished() const = 0;
    // Why the transfer did not complete (a network failure, a limit, an abort, an error
    // status), or an empty text.
    virtual QString error() const = 0;
    // Whether the request's total time limit (timeout) ended it.
    virtual bool timedOut() const = 0;
    // Whether the request's stall limit ended it.
    virtual bool stalled() const = 0;
    // Whether the call ended without an answer after its request went out (all of it or a
    // part): the server may have acted on it. False when an answer came, and when nothing
    // reached the server (no connection was made, the request could not be sent).
    virtual bool answerLost() const = 0;
    // Ends the transfer now; finished follows at once.
    virtual void abort() = 0;

    // The value of a header (the name in any case), or an empty value.
    QByteArray rawHeader(QByteArrayView name) const;
    bool hasRawHeader(QByteArrayView name) const;
    // The announced body length, when the answer gives a readable one for the body as handed
    // over (none for a compressed answer, which is handed over decoded).
    std::optional<qint64> contentLength() const;

Q_SIGNALS:
    void readyRead();
    // More of the request's body has gone out: sent of its total bytes. Told as the body goes,
    // in the thread that made the request and never from inside the transfer's own work (a
    // receiver may end the call), at most once for each turn of the event loop that moved it.
    void uploadProgress(qint64 sent, qint64 total);
    void finished();
};

// A whole answer (HttpTransport::fetch).
struct HttpResponse
{
    std::optional<int> status; // none when no answer came
    HttpHeaders headers;
    QByteArray body;
    QString error; // as HttpCall::error()
    bool timedOut = false;
    bool stalled = false;
    bool answerLost = false;

    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

// Makes requests. Requests of one transport share its connections: a transport kept for a
// series of requests keeps its connection to a server open between them.
class HttpTransport
{
    Q_DISABLE_COPY_MOVE(HttpTransport)

public:
    HttpTransport() = default;
    virtual ~HttpTransport();

    // Starts the request; the caller owns the call.
    virtual std::unique_ptr<HttpCall> start(HttpRequest request) = 0;

    // Opens a connection to the server of url (and makes it secure for https) before any
    // request needs it, so that the next request to that server goes out on it without
    // waiting for the handshakes. A connection is kept only once it has carried a request: it
    // asks for the head of url (HEAD) and drops the answer. Does nothing where connections are
    // not kept.
    virtual void connectAhead(const QUrl &url) { Q_UNUSED(url); }

    // Starts the request and waits for its end; the transport must outlive the wait. progress,
    // when given, hears the call's uploadProgress.
    QCoro::Task<HttpResponse> fetch(HttpRequest request, HttpUploadProgress progress = {});
};

using HttpTransportFactory = std::function<std::unique_ptr<HttpTransport>()>;

// The network module registers its transport here when it is loaded (or linked in).
bool registerHttpTransportFactory(HttpTransportFactory factory);

// The file name of the network module.
inline constexpr char networkModuleFileName[] = "libTundroNet.so";

// The folder (an absolute path) where the module is looked for on the first request. The
// application sets it at start to the folder of its own library.
void setNetworkModuleFolder(QString folder);

// Loads the network module from folder unless a transport is registered already. Empty when a
// transport is registered afterwards, else why not; a failure is kept: later transports fail
// with that reason and the module is not looked for again.
QString loadNetworkModule(const QString &folder);

// A transport of the network module, loading the module on the first call. When the module
// cannot be loaded, every request of the transport fails with the reason.
std::unique_ptr<HttpTransport> createHttpTransport();
