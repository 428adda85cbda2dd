#include "curl_http_transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <unordered_map>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Redirects that a request follows at most.
constexpr int maxRedirects = 5;
// The most bytes of head that the answers of one request may have, every redirect's and the
// trailers after a chunked body included: a server that sends header or trailer lines without
// end ends the request here, long before memory runs short. (The hosted service's heads are a
// few kB.)
constexpr qint64 maxHeadBytes = 256 * 1024;
// The most body held for the caller at once. Past it the transfer waits, paused, until the
// caller has read what is held, so that a download is handed over in pieces of this size at most
// (a compressed one too, decoded as it is read) and the event loop turns between them.
constexpr qsizetype maxHeldBody = 2 * 1024 * 1024;
// Connections to one server at once; further requests wait for one of them.
constexpr long maxConnectionsPerServer = 6;
// The limit of a connection made ahead.
constexpr std::chrono::milliseconds connectAheadLimit = 10s;
// The most of a request that waits in the system's buffer of a connection, not yet sent. The
// system would take megabytes of a body at once; held to this, the count of the body that
// libcurl has handed over follows what went out on the link, so that the progress told and the
// stall limit are those of the link. (At 100 Mbit/s it lasts 10 ms: long enough for the thread
// to come back with more.)
constexpr int maxUnsent = 128 * 1024;
// Every scheme a proxy may ask for, but the one that runs a helper program (ntlm_auth): NTLM
// itself is answered by libcurl.
constexpr unsigned long proxyAuthSchemes = CURLAUTH_ANY & ~CURLAUTH_NTLM_WB;

void initCurl()
{
    // Once for the process; never undone, as the module is never unloaded.
    [[maybe_unused]] static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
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

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Whether two addresses are of one server: scheme, host and port.
bool sameServer(const QUrl &a, const QUrl &b)
{
    const int defaultPort = isHttps(a) ? 443 : 80;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort) == b.port(isHttps(b) ? 443 : 80);
}

// Headers that carry the caller's credentials for its server: never sent on to another one.
bool isCredentialHeader(QByteArrayView name)
{
    return sameName(name, "Authorization") || sameName(name, "Cookie") || sameName(name, "apikey");
}

// Methods whose request may go out again when the connection it went on closed without an
// answer: they ask for something without changing it. A request of any other method changes
// something on the server, which may have acted on it already.
bool repeatable(QByteArrayView method)
{
    return method == "GET" || method == "HEAD";
}

// Whether the socket has something to read (or its connection ended) right now.
bool readableNow(int socket)
{
    pollfd probe{socket, POLLIN, 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLIN | POLLHUP | POLLERR));
}

// Headers whose framing of the message is libcurl's own.
bool isFramingHeader(QByteArrayView name)
{
    return sameName(name, "Host") || sameName(name, "Content-Length") ||
           sameName(name, "Transfer-Encoding") || sameName(name, "Connection");
}

// Why the request cannot be sent as it stands, or an empty text. libcurl sends header lines as
// it is given them: a line break in a value would add lines of the caller's choosing.
QString requestProblem(const HttpRequest &request)
{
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

struct HeaderListFree
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

// The request's header lines for libcurl. A header named again replaces the earlier value, in
// the earlier's place. A body goes out at once, without asking first (no "Expect"): a server's
// early answer stops it all the same. A body goes without a content type unless the caller
// gives one (libcurl would name it a form).
HeaderList headerLines(const HttpRequest &request)
{
    HttpHeaders headers;
    for (const auto &header : request.headers) {
        if (isFramingHeader(header.first)) {
            continue;
        }
        auto same = std::find_if(headers.begin(), headers.end(), [&header](const auto &each) {
            return sameName(each.first, header.first);
        });
        if (same != headers.end()) {
            same->second = header.second;
        } else {
            headers.append(header);
        }
    }
    for (const QByteArrayView unset : {QByteArrayView("Expect"), QByteArrayView("Content-Type")}) {
        const bool given = std::any_of(headers.cbegin(), headers.cend(),
                                       [unset](const auto &h) { return sameName(h.first, unset); });
        if (!given) {
            headers.append({unset.toByteArray(), {}});
        }
    }
    HeaderList list;
    for (const auto &[name, value] : std::as_const(headers)) {
        // "Name:" with nothing after it drops libcurl's own header of that name; "Name;" sends
        // the header empty.
        const bool drop =
            value.isEmpty() && (sameName(name, "Expect") || sameName(name, "Content-Type"));
        QByteArray line = name;
        line += value.isEmpty() ? QByteArray(drop ? ":" : ";") : ": " + value;
        curl_slist *grown = curl_slist_append(list.get(), line.constData());
        if (grown) {
            (void)list.release();
            list.reset(grown);
        }
    }
    return list;
}

QByteArray userAgent()
{
    QByteArray agent = QCoreApplication::applicationName().toUtf8();
    if (!agent.isEmpty() && !QCoreApplication::applicationVersion().isEmpty()) {
        agent += '/' + QCoreApplication::applicationVersion().toUtf8();
    }
    return agent;
}

} // namespace

using Multi = CurlHttpTransport::Multi;

// What every transfer of a transport is given alike, read once.
struct TransferSettings
{
    CURLSH *share = nullptr;
    // The multi handle that opens and closes the transfers' connections.
    curl_opensocket_callback openSocket = nullptr;
    curl_closesocket_callback closeSocket = nullptr;
    void *sockets = nullptr;
    QByteArray userAgent;
    // Certificates: libcurl's (the system's bundle), or those the OpenSSL variables name.
    QByteArray certificateFile = qgetenv("SSL_CERT_FILE");
    QByteArray certificateFolder = qgetenv("SSL_CERT_DIR");
};

// One request: a libcurl transfer (an easy handle) from its start to its end.
class CurlCall final : public HttpCall
{
public:
    CurlCall(std::weak_ptr<Multi> multi, HttpRequest request);
    ~CurlCall() override { detach(); }

    std::optional<int> status() const override { return m_status; }
    HttpHeaders rawHeaders() const override { return m_headers; }
    QByteArray readAll() override;
    qint64 bytesAvailable() const override { return m_body.size(); }
    bool isFinished() const override { return m_finished; }
    QString error() const override { return m_error; }
    bool timedOut() const override { return m_timedOut; }
    bool stalled() const override { return m_stalled; }
    bool answerLost() const override { return m_answerLost; }
    void abort() override { fail(QStringLiteral("Operation canceled")); }

    const HttpRequest &request() const { return m_request; }
    CURL *easy() const { return m_easy; }
    // The socket that libcurl watches for the transfer now.
    void useSocket(curl_socket_t socket) { m_socket = socket; }

    // Sets the transfer up on easy (a handle of its own until the call is detached).
    void prepare(CURL *easy, const TransferSettings &settings);
    // libcurl's part ended (CURLMSG_DONE): the call ends with the answer or the failure.
    void complete(CURLcode code);
    // Ends the call without an answer.
    void fail(const QString &why);
    // Tells the caller what moved since the last time: the body that came, and how much of the
    // request's body went out.
    void announce();

private:
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static int onProgress(void *self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent);
    static int onRequest(void *self, char *, char *, int, int);
    size_t takeBody(const char *data, size_t size);
    // libcurl is about to make the request on a connection; false when it must not.
    bool requestGoesOut();
    // Counts what moved (bytes of the body either way, as libcurl counts them) at this moment:
    // the time since the last look counts against the total limit when nothing moved.
    void lookAtMovement(qint64 moved);
    // The limit of a request with a body: its total time with nothing moving.
    void checkStillTime();
    // Whether the answer whose head is in is a redirect that the call follows.
    bool answerIsRedirect() const;
    // Follows the redirect of the answer in, as a new transfer; false when it ended the call.
    void follow();
    // Asks the transport to call announce() once libcurl is done with its work.
    void noteNews();
    // Tells how much of the request's body has gone out, if that changed; false when the call
    // was deleted or ended by whoever heard it.
    bool tellProgress(qint64 sent);
    void takeHead();
    // Out of the multi handle and gone: libcurl does no more for the call.
    void detach();
    void end();

    std::weak_ptr<Multi> m_multi;
    // The request as it goes now: after a redirect, to the place it names.
    HttpRequest m_request;
    const QUrl m_firstUrl;
    bool m_follows = false;  // the call follows redirects
    int m_hops = 0;          // redirects followed
    bool m_wasHttps = false; // a hop went over https
    CURL *m_easy = nullptr;
    HeaderList m_headerLines;
    char m_errorText[CURL_ERROR_SIZE] = {};
    QElapsedTimer m_clock;
    std::optional<int> m_status;
    HttpHeaders m_headers;
    bool m_headTaken = false;
    QByteArray m_body;
    qint64 m_received = 0;
    bool m_bodyLooked = false; // the first body of the answer was looked at
    bool m_dropBody = false;   // the body is a redirect's, which is followed
    bool m_paused = false;     // the transfer waits for the caller to read
    qint64 m_headBytes = 0;
    bool m_headTooLarge = false;
    QString m_error;
    bool m_newsNoted = false; // announce() is due
    qint64 m_sent = 0;        // of the request's body, as libcurl last counted it
    qint64 m_sentTold = 0;
    // Requests made in this transfer (libcurl makes one again, unasked, on a connection that
    // closed), and whether an answer's head came since the last.
    int m_requestsMade = 0;
    long m_handedOver = 0; // bytes of requests, as libcurl counted them at the last one
    bool m_answerHeard = false;
    bool m_repeatRefused = false;
    // The total limit of a request with a body: the time in which nothing moved.
    QTimer *m_stillLimit = nullptr;
    qint64 m_stillMs = 0;
    qint64 m_movedSeen = 0; // as counted at the last look (m_lookedAt, on m_clock)
    int m_queuedSeen = 0;   // bytes the system held to send, at the last look
    curl_socket_t m_socket = CURL_SOCKET_BAD;
    qint64 m_lookedAt = 0;
    bool m_tooLarge = false;
    bool m_detached = false;
    bool m_finished = false;
    bool m_timedOut = false;
    bool m_stalled = false;
    bool m_answerLost = false;
};

// The multi handle of one transport, its socket notifiers and its timer, and the calls it
// carries. Held by the transport and kept alive by every notifier or timer handler that runs,
// so that a handler whose signal leads to the transport's deletion (a caller that drops it once
// its answer is in) finishes safely.
class CurlHttpTransport::Multi : public std::enable_shared_from_this<Multi>
{
public:
    Multi();
    ~Multi();
    Q_DISABLE_COPY_MOVE(Multi)

    // Hands the call to libcurl; a call that cannot go out fails on a later turn of the event
    // loop, as a call whose connection failed would (its caller connects to it after start).
    void add(CurlCall *call);
    // The call leaves the multi handle, and its easy handle (none once taken back) is kept for
    // the next call.
    void release(CurlCall *call, CURL *easy);
    // Body came for the call, or more of its own went out, while libcurl worked: its caller
    // hears of it once libcurl is done.
    void noteNews(CurlCall *call) { m_news.emplace_back(call); }
    // The call's transfer, paused while its caller held a full piece, goes on.
    void resume(CurlCall *call);
    void connectAhead(const QUrl &url);
    // Ends every call still out, then libcurl's handles.
    void shutdown();

private:
    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *);
    static curl_socket_t onOpenSocket(void *self, curlsocktype purpose, curl_sockaddr *address);
    static int onCloseSocket(void *self, curl_socket_t socket);
    static int onTimer(CURLM *multi, long milliseconds, void *self);
    void watch(curl_socket_t socket, int what);
    // libcurl acts on what is due by its timer (the start of a call added, or the timer fired).
    void actOnTimer();
    // Makes the timer fire by libcurl's deadline, once after each call into libcurl. A timer
    // that fires sooner is left as it is (libcurl finds nothing due and names its deadline
    // again), so that the requests of a kept connection do not move the timer each time.
    void syncTimer();
    // What libcurl has finished, kept for the next delivery.
    void collect();
    // Delivers on a later turn of the event loop what came while a caller was making a request.
    void deliverLater();
    void setWatching(QSocketNotifier *&notifier, curl_socket_t socket, QSocketNotifier::Type type,
                     bool on);
    void readable(curl_socket_t socket);
    // libcurl acts on a socket's readiness (or on its timer), then the callers hear what came.
    void act(curl_socket_t socket, int events);
    // What libcurl waits to write (the rest of a request, a POST's body among it) is written now
    // on every socket with room for it, a few rounds at most: left to the write notifiers it
    // would wait for the event loop's next look at its sockets, which work that holds the
    // thread after a request was started puts off.
    void writeWhatFits();
    void deliver();

    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        bool readWanted = false;
        bool writeWanted = false;
        // A connection's socket, whose closing libcurl tells (onCloseSocket): its read notifier
        // stays on between the connection's requests (turning a notifier off and on wakes the
        // event loop each time), and is turned off when it fires unwanted or the socket closes.
        bool connection = false;
    };

    CURLM *m_multi = nullptr;
    TransferSettings m_settings;
    // Easy handles of ended calls, reset, for the next calls (libcurl makes one at a cost).
    std::vector<CURL *> m_spareHandles;
    QTimer *m_timer = nullptr;
    // libcurl's deadline as it named it last (its timer callback), if any.
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    // Whether libcurl named its deadline since it last acted on its timer. Acting on its timer,
    // libcurl forgets what it named, and names nothing when nothing is left to time: the
    // deadline held then may be one that has passed, and is asked for instead.
    bool m_deadlineNamed = false;
    // When the timer, if active, fires: kept here, as asking the timer needs the thread's event
    // dispatcher, which is gone when a transport held to the end of the application ends.
    std::chrono::steady_clock::time_point m_timerDue;
    bool m_deliveryQueued = false;
    // By socket number, kept while libcurl does not watch the socket (a kept connection between
    // requests) and after it closed (disabled), for the next socket of that number.
    std::unordered_map<curl_socket_t, Watch> m_watches;
    std::vector<CurlCall *> m_calls;
    std::vector<QPointer<CurlCall>> m_news;
    std::vector<std::pair<QPointer<CurlCall>, CURLcode>> m_done;
    std::vector<std::unique_ptr<CurlCall>> m_connectingAhead;
    bool m_timerConnected = false;
    bool m_closed = false;
};

CurlCall::CurlCall(std::weak_ptr<Multi> multi, HttpRequest request)
    : m_multi(std::move(multi))
    , m_request(std::move(request))
    , m_firstUrl(m_request.url)
{
    m_clock.start();
    // libcurl keeps a custom method on every redirect, a 303 included: such a request follows
    // none.
    const QByteArray &method = m_request.method;
    m_follows = m_request.redirects == HttpRedirects::NoLessSafe &&
                (method == "GET" || method == "HEAD" || method == "POST");
    if (m_request.timeout && !m_request.body.isEmpty()) {
        m_stillLimit = new QTimer(this);
        m_stillLimit->setSingleShot(true);
        m_stillLimit->setTimerType(Qt::PreciseTimer);
        connect(m_stillLimit, &QTimer::timeout, this, &CurlCall::checkStillTime);
        m_stillLimit->start(std::max(*m_request.timeout, 1ms));
    }
}

void CurlCall::prepare(CURL *easy, const TransferSettings &settings)
{
    m_easy = easy;
    const HttpRequest &r = m_request;
    m_headerLines = headerLines(r);
    const QByteArray url = r.url.toEncoded(QUrl::RemoveFragment);
    CURL *e = m_easy;
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // A transfer that ends while its name is being looked up does not wait for the lookup (a
    // resolver that hangs would hold the thread past every limit): the lookup's thread is left
    // to end by itself.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_SHARE, settings.share);
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // HTTP/1.1: one request at a time on a connection, which the checks of kept connections and
    // the report of a lost answer rely on.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headerLines.get());
    if (!settings.userAgent.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_USERAGENT, settings.userAgent.constData());
    }
    // Every encoding libcurl can decode is asked for, and decoded before the body is counted.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlCall::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlCall::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlCall::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &CurlCall::onRequest);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);

    // The method as given, with the body given (a GET may carry one too); a body goes with its
    // length, as does an empty one of the methods that send one.
    const bool sendsBody = r.method != "HEAD" && (!r.body.isEmpty() || r.method == "POST" ||
                                                  r.method == "PUT" || r.method == "PATCH");
    if (r.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (sendsBody) {
        // Not copied: the request is the call's own until its end.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.constData());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
    }
    if (r.method != "GET" && r.method != "HEAD" && r.method != "POST") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.constData());
    } else if (r.method == "GET" && sendsBody) {
        // A body makes libcurl's request a POST unless named otherwise.
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "GET");
    }
    // Redirects are followed here (follow()), hop by hop, not by libcurl: so that no hop goes
    // back from https to http, and the credentials stay with their server.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);

    // The limits. A connection that is not made within the stall limit is a stall too. A
    // request without a body ends at its total limit. One with a body may take longer on a slow
    // link: its total limit counts only the time in which nothing moves (checkStillTime), and
    // its stall limit ends it when the link stops.
    const std::chrono::milliseconds stall = std::max(r.stallTimeout, 1ms);
    std::chrono::milliseconds connect = stall;
    if (r.timeout) {
        if (!m_stillLimit) {
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(std::max(*r.timeout, 1ms).count()));
        }
        connect = std::min(connect, std::max(*r.timeout, 1ms));
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(connect.count()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                     long(std::chrono::ceil<std::chrono::seconds>(stall).count()));
    // A HEAD's announced length is that of a body it does not send.
    if (r.method != "HEAD") {
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                         curl_off_t(std::max<qint64>(r.maxBodySize, 0)));
    }
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, long(std::max(r.maxConnectionIdle, 0s).count()));

    if (!settings.certificateFile.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, settings.certificateFile.constData());
    }
    if (!settings.certificateFolder.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_CAPATH, settings.certificateFolder.constData());
    }
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, settings.openSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, settings.sockets);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, settings.closeSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, settings.sockets);
    // Proxies come from the environment (libcurl reads it for each transfer).
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, proxyAuthSchemes);
}

QByteArray CurlCall::readAll()
{
    QByteArray body = std::exchange(m_body, {});
    if (m_paused && m_easy) {
        m_paused = false;
        if (const std::shared_ptr<Multi> multi = m_multi.lock()) {
            multi->resume(this);
        }
    }
    return body;
}

size_t CurlCall::onBody(char *data, size_t size, size_t count, void *self)
{
    return static_cast<CurlCall *>(self)->takeBody(data, size * count);
}

size_t CurlCall::takeBody(const char *data, size_t size)
{
    if (!m_bodyLooked) {
        m_bodyLooked = true;
        m_dropBody = answerIsRedirect();
    }
    if (m_dropBody) {
        return size;
    }
    if (qint64(size) > m_request.maxBodySize - m_received) {
        m_tooLarge = true;
        return 0; // libcurl ends the transfer (CURLE_WRITE_ERROR)
    }
    if (m_body.size() >= maxHeldBody) {
        // Not taken: libcurl keeps it, and hands it over again once the transfer goes on.
        m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    m_received += qint64(size);
    m_body.append(data, qsizetype(size));
    noteNews();
    return size;
}

size_t CurlCall::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *call = static_cast<CurlCall *>(self);
    const size_t bytes = size * count;
    call->m_headBytes += qint64(bytes);
    if (call->m_headBytes > maxHeadBytes) {
        call->m_headTooLarge = true;
        return 0; // libcurl ends the transfer
    }
    if (QByteArrayView(data, qsizetype(bytes)).startsWith("HTTP/")) {
        call->m_answerHeard = true;
    }
    return bytes;
}

int CurlCall::onRequest(void *self, char *, char *, int, int)
{
    return static_cast<CurlCall *>(self)->requestGoesOut() ? CURL_PREREQFUNC_OK
                                                           : CURL_PREREQFUNC_ABORT;
}

bool CurlCall::requestGoesOut()
{
    // A second request in one transfer without an answer to the first: libcurl sends it again
    // by itself, on a new connection, when the kept connection that the first went on closed
    // without a word. Whether the server acted on the first is not known once any of it went
    // out (libcurl counts what it handed to the system): only a request that changes nothing
    // goes again, any other ends as sent with its answer lost.
    long handedOver = 0;
    curl_easy_getinfo(m_easy, CURLINFO_REQUEST_SIZE, &handedOver);
    if (m_requestsMade > 0 && !m_answerHeard && handedOver > m_handedOver &&
        !repeatable(m_request.method)) {
        m_repeatRefused = true;
        return false;
    }
    m_handedOver = handedOver;
    ++m_requestsMade;
    m_answerHeard = false;
    return true;
}

int CurlCall::onProgress(void *self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto *call = static_cast<CurlCall *>(self);
    call->lookAtMovement(qint64(received) + qint64(sent));
    if (qint64(sent) != call->m_sent) {
        call->m_sent = qint64(sent);
        call->noteNews();
    }
    return 0;
}

void CurlCall::lookAtMovement(qint64 moved)
{
    // What libcurl counts moves in steps (the system takes more of a body only as the link
    // drains what it holds); what the system still holds to send moves meanwhile.
    int queued = 0;
    if (m_socket == CURL_SOCKET_BAD || ::ioctl(m_socket, SIOCOUTQ, &queued) != 0) {
        queued = 0;
    }
    const qint64 now = m_clock.elapsed();
    if (moved == m_movedSeen && queued == m_queuedSeen) {
        m_stillMs += now - m_lookedAt;
    }
    m_movedSeen = moved;
    m_queuedSeen = queued;
    m_lookedAt = now;
}

void CurlCall::checkStillTime()
{
    if (m_finished || !m_easy || !m_request.timeout) {
        return;
    }
    curl_off_t sent = 0;
    curl_off_t received = 0;
    curl_easy_getinfo(m_easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo(m_easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    lookAtMovement(qint64(sent) + qint64(received));
    const qint64 left = m_request.timeout->count() - m_stillMs;
    if (left > 0) {
        m_stillLimit->start(std::chrono::milliseconds(left));
        return;
    }
    m_timedOut = true;
    fail(QStringLiteral("The request did not finish within %1 ms (the time its bytes moved "
                        "not counted)")
             .arg(m_request.timeout->count()));
}

void CurlCall::noteNews()
{
    if (!m_newsNoted) {
        m_newsNoted = true;
        if (const std::shared_ptr<Multi> multi = m_multi.lock()) {
            multi->noteNews(this);
        }
    }
}

bool CurlCall::tellProgress(qint64 sent)
{
    if (m_request.body.isEmpty() || sent == m_sentTold) {
        return true;
    }
    m_sentTold = sent;
    const QPointer<CurlCall> self(this);
    Q_EMIT uploadProgress(sent, m_request.body.size());
    return self && !m_finished;
}

void CurlCall::takeHead()
{
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {
        return;
    }
    m_status = int(status);
    m_headers.clear();
    // The header lines of the answer, as libcurl read them.
    curl_header *header = nullptr;
    while ((header = curl_easy_nextheader(m_easy, CURLH_HEADER, -1, header))) {
        m_headers.append({QByteArray(header->name), QByteArray(header->value)});
    }
    m_headTaken = true;
}

void CurlCall::announce()
{
    m_newsNoted = false;
    if (m_finished || !m_easy || !tellProgress(m_sent)) {
        return;
    }
    if (!m_headTaken) {
        takeHead();
    }
    if (!m_body.isEmpty()) {
        Q_EMIT readyRead();
    }
}

bool CurlCall::answerIsRedirect() const
{
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    if (!m_follows ||
        (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)) {
        return false;
    }
    // Where libcurl would go (it follows none itself), when the answer names a place.
    char *location = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &location);
    return location != nullptr;
}

void CurlCall::follow()
{
    m_requestsMade = 0; // answered: what fails from here on was not lost
    char *location = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &location);
    const QUrl next = QUrl::fromEncoded(QByteArray(location), QUrl::StrictMode);
    const int status = m_status.value_or(0);
    if (m_hops >= maxRedirects) {
        fail(QStringLiteral("More than %1 redirects").arg(maxRedirects));
        return;
    }
    const QString scheme = next.scheme().toLower();
    if (!next.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fail(QStringLiteral("A redirect to an address that is not http or https was refused"));
        return;
    }
    m_wasHttps = m_wasHttps || isHttps(m_request.url);
    if (m_wasHttps && !isHttps(next)) {
        fail(QStringLiteral("A redirect from https to plain http was refused"));
        return;
    }
    ++m_hops;
    // 303 asks for the place named with a GET; a POST sent on by 301 or 302 becomes a GET too,
    // as browsers make it. 307 and 308 repeat the request as it was, its body with it.
    HttpRequest &r = m_request;
    if ((status == 303 && r.method != "HEAD") ||
        ((status == 301 || status == 302) && r.method == "POST")) {
        r.method = "GET";
        r.body.clear();
        r.headers.removeIf([](const auto &h) { return sameName(h.first, "Content-Type"); });
    }
    if (!sameServer(next, m_firstUrl)) {
        r.headers.removeIf([](const auto &h) { return isCredentialHeader(h.first); });
    }
    r.url = next;

    // The next hop is a new transfer of its own.
    m_status.reset();
    m_headers.clear();
    m_headTaken = false;
    m_body.clear();
    m_received = 0;
    m_bodyLooked = false;
    m_dropBody = false;
    m_paused = false;
    m_sent = 0;
    m_sentTold = 0;
    m_requestsMade = 0;
    m_handedOver = 0;
    m_answerHeard = false;
    m_movedSeen = 0;
    m_queuedSeen = 0;
    m_socket = CURL_SOCKET_BAD;
    m_errorText[0] = '\0';
    CURL *easy = std::exchange(m_easy, nullptr);
    const std::shared_ptr<Multi> multi = m_multi.lock();
    if (!multi) {
        curl_easy_cleanup(easy);
        fail(QStringLiteral("The request was ended"));
        return;
    }
    multi->release(this, easy);
    multi->add(this);
}

void CurlCall::complete(CURLcode code)
{
    if (m_finished || !m_easy) {
        return;
    }
    if (code == CURLE_OK) {
        curl_off_t sent = 0;
        curl_easy_getinfo(m_easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        if (!tellProgress(qint64(sent))) {
            return;
        }
        takeHead();
        if (!m_status) {
            fail(QStringLiteral("The server sent no HTTP answer"));
            return;
        }
        if (answerIsRedirect()) {
            follow();
            return;
        }
        if (*m_status >= 400) {
            m_error = QStringLiteral("The server answered with status %1").arg(*m_status);
        }
        detach();
        end();
        return;
    }
    if (m_headTooLarge) {
        fail(QStringLiteral("The answer's head and trailers are larger than %1 bytes")
                 .arg(maxHeadBytes));
        return;
    }
    if (m_repeatRefused) {
        fail(QStringLiteral("The connection closed without an answer after the request went "
                            "out; it is not sent again"));
        return;
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // A request with a body is timed by checkStillTime(), but for its connection.
        const std::optional<std::chrono::milliseconds> total = m_request.timeout;
        if (total && m_clock.elapsed() >= total->count() &&
            (!m_stillLimit || m_requestsMade == 0)) {
            m_timedOut = true;
            fail(QStringLiteral("The request did not finish within %1 ms").arg(total->count()));
        } else {
            m_stalled = true;
            fail(QStringLiteral("The transfer stalled: nothing moved for %1 s")
                     .arg(std::chrono::ceil<std::chrono::seconds>(m_request.stallTimeout).count()));
        }
        return;
    }
    if (m_tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        fail(QStringLiteral("The answer is larger than %1 bytes, the most this request takes")
                 .arg(m_request.maxBodySize));
        return;
    }
    fail(m_errorText[0] ? QString::fromUtf8(m_errorText).trimmed()
                        : QString::fromUtf8(curl_easy_strerror(code)));
}

void CurlCall::fail(const QString &why)
{
    if (m_finished) {
        return;
    }
    m_error = why;
    // Once libcurl made the request on a connection, it may have reached the server, which
    // may have acted on it.
    m_answerLost = m_requestsMade > 0 || m_repeatRefused;
    // Whatever came is not an answer.
    m_status.reset();
    m_body.clear();
    detach();
    end();
}

void CurlCall::detach()
{
    if (m_detached) {
        return;
    }
    m_detached = true;
    if (m_stillLimit) {
        m_stillLimit->stop();
    }
    CURL *easy = std::exchange(m_easy, nullptr);
    if (const std::shared_ptr<Multi> multi = m_multi.lock()) {
        multi->release(this, easy);
    } else if (easy) {
        curl_easy_cleanup(easy);
    }
}

void CurlCall::end()
{
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished();
    }
}

Multi::Multi()
{
    initCurl();
    m_multi = curl_multi_init();
    m_settings.share = curl_share_init();
    // A TLS session made on one connection lets the next connection to the server resume it.
    curl_share_setopt(m_settings.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    m_settings.userAgent = userAgent();
    m_settings.openSocket = &Multi::onOpenSocket;
    m_settings.closeSocket = &Multi::onCloseSocket;
    m_settings.sockets = this;
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Multi::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Multi::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxConnectionsPerServer);
    m_timer = new QTimer;
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
}

Multi::~Multi()
{
    shutdown();
}

void Multi::add(CurlCall *call)
{
    m_calls.push_back(call);
    QString problem;
    if (m_closed || !m_multi) {
        problem = QStringLiteral("The request was ended");
    } else {
        problem = requestProblem(call->request());
    }
    CURL *easy = nullptr;
    if (problem.isEmpty()) {
        if (m_spareHandles.empty()) {
            easy = curl_easy_init();
        } else {
            easy = m_spareHandles.back();
            m_spareHandles.pop_back();
        }
        if (!easy) {
            problem = QStringLiteral("libcurl could not make a transfer");
        }
    }
    if (problem.isEmpty()) {
        if (!m_timerConnected) {
            // Here rather than in the constructor: the handler holds the multi handle weakly.
            m_timerConnected = true;
            const std::weak_ptr<Multi> self = weak_from_this();
            QObject::connect(m_timer, &QTimer::timeout, m_timer, [self] {
                if (const std::shared_ptr<Multi> multi = self.lock()) {
                    multi->actOnTimer();
                }
            });
        }
        call->prepare(easy, m_settings);
        const CURLMcode added = curl_multi_add_handle(m_multi, easy);
        if (added == CURLM_OK) {
            // Started now rather than on libcurl's timer: the request goes out at once (on a
            // kept connection, before this returns). Whatever it brings is told later: the
            // caller connects to the call after start.
            m_deadlineNamed = false;
            int running = 0;
            curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
            writeWhatFits();
            collect();
            if (!m_done.empty() || !m_news.empty()) {
                deliverLater();
            }
        } else {
            problem = QString::fromUtf8(curl_multi_strerror(added));
        }
        syncTimer();
    }
    if (!problem.isEmpty()) {
        QTimer::singleShot(0, call, [call, problem] { call->fail(problem); });
    }
}

void Multi::release(CurlCall *call, CURL *easy)
{
    std::erase(m_calls, call);
    if (!easy) {
        return;
    }
    if (m_multi) {
        curl_multi_remove_handle(m_multi, easy);
        syncTimer();
    }
    constexpr std::size_t maxSpareHandles = 4;
    if (!m_closed && m_spareHandles.size() < maxSpareHandles) {
        curl_easy_reset(easy);
        m_spareHandles.push_back(easy);
    } else {
        curl_easy_cleanup(easy);
    }
}

void Multi::resume(CurlCall *call)
{
    if (!m_multi || !call->easy()) {
        return;
    }
    // libcurl hands over what it kept at once (the call takes a piece of it, and pauses again
    // when that fills what it holds), then reads on when its sockets say so.
    curl_easy_pause(call->easy(), CURLPAUSE_CONT);
    m_deadlineNamed = false;
    int running = 0;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    collect();
    if (!m_done.empty() || !m_news.empty()) {
        deliverLater();
    }
    syncTimer();
}

void Multi::connectAhead(const QUrl &url)
{
    if (m_closed) {
        return;
    }
    HttpRequest request;
    request.method = "HEAD";
    request.url = url;
    request.redirects = HttpRedirects::Manual;
    request.timeout = connectAheadLimit;
    auto call = std::make_unique<CurlCall>(weak_from_this(), std::move(request));
    CurlCall *raw = call.get();
    m_connectingAhead.push_back(std::move(call));
    QObject::connect(raw, &HttpCall::finished, raw, [this, raw] {
        const auto it = std::find_if(m_connectingAhead.begin(), m_connectingAhead.end(),
                                     [raw](const auto &each) { return each.get() == raw; });
        if (it != m_connectingAhead.end()) {
            it->release()->deleteLater();
            m_connectingAhead.erase(it);
        }
    });
    add(raw);
}

void Multi::shutdown()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    std::vector<QPointer<CurlCall>> out(m_calls.cbegin(), m_calls.cend());
    for (const QPointer<CurlCall> &call : out) {
        if (call) {
            call->fail(QStringLiteral("The request was ended"));
        }
    }
    m_connectingAhead.clear();
    for (CURL *easy : std::exchange(m_spareHandles, {})) {
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(std::exchange(m_multi, nullptr));
    curl_share_cleanup(std::exchange(m_settings.share, nullptr));
    // Not deleted here: this may run inside one of their own signals.
    for (auto &[socket, watch] : m_watches) {
        for (QSocketNotifier *notifier : {watch.read, watch.write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
    }
    m_watches.clear();
    m_timer->stop();
    m_timer->disconnect();
    m_timer->deleteLater();
}

int Multi::onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *)
{
    if (what != CURL_POLL_REMOVE) {
        void *call = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &call);
        if (call) {
            static_cast<CurlCall *>(call)->useSocket(socket);
        }
    }
    static_cast<Multi *>(self)->watch(socket, what);
    return 0;
}

int Multi::onTimer(CURLM *, long milliseconds, void *self)
{
    auto *multi = static_cast<Multi *>(self);
    multi->m_deadlineNamed = true;
    if (milliseconds < 0) {
        multi->m_deadline.reset();
    } else {
        // libcurl's milliseconds are rounded down: its deadline lies within the next one, and
        // a timer that fires before it finds nothing due.
        const std::chrono::milliseconds wait(milliseconds > 0 ? milliseconds + 1 : 0);
        multi->m_deadline = std::chrono::steady_clock::now() + wait;
    }
    return 0;
}

void Multi::actOnTimer()
{
    m_deadlineNamed = false;
    act(CURL_SOCKET_TIMEOUT, 0);
}

void Multi::syncTimer()
{
    if (!m_timer || m_closed) {
        return;
    }
    if (!m_deadlineNamed && m_multi) {
        // Asked for instead: what libcurl would name, rounded down as it names it. A deadline
        // named as passed is one that libcurl found nothing due by just now: the timer fires
        // again a millisecond on, never at once (that keeps the thread busy until it moves).
        long milliseconds = -1;
        if (curl_multi_timeout(m_multi, &milliseconds) != CURLM_OK || milliseconds < 0) {
            m_deadline.reset();
        } else {
            m_deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds + 1);
        }
    }
    if (!m_deadline) {
        return;
    }
    if (m_timer->isActive() && m_timerDue <= *m_deadline + 1ms) { // within the rounding
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        std::max(*m_deadline - std::chrono::steady_clock::now(),
                 std::chrono::steady_clock::duration::zero()));
    const std::chrono::milliseconds due = std::min(wait, std::chrono::milliseconds(INT_MAX));
    m_timerDue = std::chrono::steady_clock::now() + due;
    m_timer->start(due);
}

void Multi::collect()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        void *call = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &call);
        m_done.emplace_back(static_cast<CurlCall *>(call), message->data.result);
    }
}

void Multi::deliverLater()
{
    if (std::exchange(m_deliveryQueued, true)) {
        return;
    }
    const std::weak_ptr<Multi> self = weak_from_this();
    QTimer::singleShot(0, m_timer, [self] {
        if (const std::shared_ptr<Multi> multi = self.lock()) {
            multi->m_deliveryQueued = false;
            if (multi->m_multi) {
                multi->deliver();
            }
        }
    });
}

curl_socket_t Multi::onOpenSocket(void *self, curlsocktype purpose, curl_sockaddr *address)
{
    const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
    if (socket != CURL_SOCKET_BAD && purpose == CURLSOCKTYPE_IPCXN) {
        static_cast<Multi *>(self)->m_watches[socket].connection = true;
        if (address->protocol == IPPROTO_TCP || address->socktype == SOCK_STREAM) {
            ::setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &maxUnsent, sizeof maxUnsent);
        }
    }
    return socket;
}

int Multi::onCloseSocket(void *self, curl_socket_t socket)
{
    auto *multi = static_cast<Multi *>(self);
    const auto it = multi->m_watches.find(socket);
    if (it != multi->m_watches.end()) {
        Watch &watch = it->second;
        watch.readWanted = false;
        watch.writeWanted = false;
        watch.connection = false;
        for (QSocketNotifier *notifier : {watch.read, watch.write}) {
            if (notifier) {
                notifier->setEnabled(false);
            }
        }
    }
    return ::close(socket);
}

void Multi::watch(curl_socket_t socket, int what)
{
    Watch &watch = m_watches[socket];
    watch.readWanted = what & CURL_POLL_IN;
    watch.writeWanted = what & CURL_POLL_OUT;
    // Any other socket is not watched from CURL_POLL_REMOVE on: libcurl may close it next, and a
    // new socket may get its number.
    if (watch.readWanted || !watch.connection) {
        setWatching(watch.read, socket, QSocketNotifier::Read, watch.readWanted);
    }
    setWatching(watch.write, socket, QSocketNotifier::Write, what & CURL_POLL_OUT);
}

void Multi::setWatching(QSocketNotifier *&notifier, curl_socket_t socket,
                        QSocketNotifier::Type type, bool on)
{
    if (!notifier) {
        if (!on) {
            return;
        }
        notifier = new QSocketNotifier(socket, type);
        const bool read = type == QSocketNotifier::Read;
        const std::weak_ptr<Multi> self = weak_from_this();
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [self, socket, read] {
            if (const std::shared_ptr<Multi> multi = self.lock()) {
                if (read) {
                    multi->readable(socket);
                } else {
                    // What came is read before more is written: a server that answered early
                    // (a 413 before the whole body) and closed would make the write fail, and
                    // its answer would be lost with it.
                    multi->act(socket,
                               CURL_CSELECT_OUT | (readableNow(socket) ? CURL_CSELECT_IN : 0));
                }
            }
        });
    }
    notifier->setEnabled(on);
}

void Multi::readable(curl_socket_t socket)
{
    const auto it = m_watches.find(socket);
    if (it == m_watches.end()) {
        return;
    }
    if (!it->second.readWanted) {
        // A kept connection between its requests: nothing may come on it. Whatever came (a
        // close, or bytes nobody asked for) ends it here, so that libcurl, which checks a kept
        // connection before its next request, finds it closed and never takes what came for
        // that request's answer.
        it->second.read->setEnabled(false);
        ::shutdown(socket, SHUT_RDWR);
        return;
    }
    act(socket, CURL_CSELECT_IN);
}

void Multi::act(curl_socket_t socket, int events)
{
    if (!m_multi) {
        return;
    }
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    writeWhatFits();
    syncTimer();
    deliver();
}

void Multi::writeWhatFits()
{
    // A large upload goes on through the notifiers after these rounds.
    constexpr int rounds = 4;
    for (int round = 0; round < rounds && m_multi; ++round) {
        std::vector<pollfd> waiting;
        for (const auto &[socket, watch] : m_watches) {
            if (watch.writeWanted) {
                waiting.push_back(pollfd{socket, POLLOUT | POLLIN, 0});
            }
        }
        if (waiting.empty() || ::poll(waiting.data(), nfds_t(waiting.size()), 0) <= 0) {
            return;
        }
        for (const pollfd &each : waiting) {
            // libcurl may have closed the socket on an earlier one's action, and opened another
            // of the same number that does not wait to write.
            const auto it = m_watches.find(each.fd);
            if (!m_multi || each.revents == 0 || it == m_watches.end() || !it->second.writeWanted) {
                continue;
            }
            // What came is read before more is written (as in setWatching()).
            int events = (each.revents & POLLOUT) ? CURL_CSELECT_OUT : 0;
            if (each.revents & POLLIN) {
                events |= CURL_CSELECT_IN;
            }
            if (each.revents & (POLLERR | POLLHUP)) {
                events |= CURL_CSELECT_ERR;
            }
            int running = 0;
            curl_multi_socket_action(m_multi, each.fd, events, &running);
        }
    }
}

void Multi::deliver()
{
    // Taken first: the callers told below may end other calls, start new ones, or end the
    // transport.
    collect();
    const std::vector<QPointer<CurlCall>> news = std::exchange(m_news, {});
    const std::vector<std::pair<QPointer<CurlCall>, CURLcode>> done = std::exchange(m_done, {});
    for (const QPointer<CurlCall> &call : news) {
        if (call && !m_closed) {
            call->announce();
        }
    }
    for (const auto &[call, code] : done) {
        if (call && !m_closed) {
            call->complete(code);
        }
    }
}

CurlHttpTransport::CurlHttpTransport()
    : m_multi(std::make_shared<Multi>())
{}

CurlHttpTransport::~CurlHttpTransport()
{
    m_multi->shutdown();
}

std::unique_ptr<HttpCall> CurlHttpTransport::start(HttpRequest request)
{
    auto call = std::make_unique<CurlCall>(m_multi, std::move(request));
    m_multi->add(call.get());
    return call;
}

void CurlHttpTransport::connectAhead(const QUrl &url)
{
    m_multi->connectAhead(url);
}

namespace {

// The transport of the application: registered when the module is loaded.
[[maybe_unused]] const bool registered =
    registerHttpTransportFactory([] { return std::make_unique<CurlHttpTransport>(); });

} // namespace
