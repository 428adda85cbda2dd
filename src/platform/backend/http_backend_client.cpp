#include "http_backend_client.h"

#include "credentials/credential_store.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcBackend, "tundro.backend")

namespace {

// Reads the error body of the REST API: {"code", "message", "details", "hint"}.
BackendError queryErrorFrom(int status, const QByteArray &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    QString message = object.value(QStringLiteral("message")).toString();
    if (message.isEmpty()) {
        message = body.isEmpty() ? QStringLiteral("HTTP status ") + QString::number(status)
                                 : QString::fromUtf8(body.left(500));
    }
    return BackendError::query(status, object.value(QStringLiteral("code")).toString(), message,
                               object.value(QStringLiteral("details")).toString(),
                               object.value(QStringLiteral("hint")).toString());
}

// Reads the error body of the auth service: {"code", "error_code", "msg"} or the older
// {"error", "error_description"}.
BackendError authErrorFrom(int status, const QByteArray &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    QString message = object.value(QStringLiteral("msg")).toString();
    for (const auto key : {"message", "error_description"}) {
        if (message.isEmpty()) {
            message = object.value(QLatin1String(key)).toString();
        }
    }
    if (message.isEmpty()) {
        message = QStringLiteral("HTTP status ") + QString::number(status);
    }
    QString code = object.value(QStringLiteral("error_code")).toString();
    if (code.isEmpty()) {
        code = object.value(QStringLiteral("error")).toString();
    }
    return BackendError::auth(status, code, message);
}

// "0-4/17" gives the rows in this answer (5) and the total (17); "*/0" gives none and 0.
void parseContentRange(const QByteArray &range, std::optional<qint64> &rows,
                       std::optional<qint64> &total)
{
    const int slash = range.indexOf('/');
    if (slash < 0) {
        return;
    }
    const QByteArray span = range.left(slash);
    const QByteArray after = range.mid(slash + 1);
    if (span == "*") {
        rows = 0;
    } else {
        const int dash = span.indexOf('-');
        bool firstOk = false;
        bool lastOk = false;
        const qint64 first = span.left(dash).toLongLong(&firstOk);
        const qint64 last = span.mid(dash + 1).toLongLong(&lastOk);
        if (dash > 0 && firstOk && lastOk && last >= first) {
            rows = last - first + 1;
        }
    }
    bool totalOk = false;
    const qint64 value = after.toLongLong(&totalOk);
    if (totalOk) {
        total = value;
    }
}

// Whether text is an IPv4 address in dotted decimal (the form QUrl gives every IPv4 host) in
// 127.0.0.0/8.
bool isLoopbackIpv4(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4) {
        return false;
    }
    for (const QStringView part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 10);
        if (!ok || part.size() > 3 || value > 255 || !part.front().isDigit()) {
            return false;
        }
    }
    return parts.front() == u"127";
}

// A URL's host that names this computer: "localhost" or a loopback address, as QUrl writes
// addresses (IPv4 dotted, IPv6 compressed, the IPv4-mapped form with the IPv4 part dotted).
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (host == QLatin1String("::1")) {
        return true;
    }
    const QString mapped = QStringLiteral("::ffff:");
    if (host.startsWith(mapped, Qt::CaseInsensitive)) {
        return isLoopbackIpv4(QStringView(host).mid(mapped.size()));
    }
    return isLoopbackIpv4(host);
}

// What a request gets when its client is destroyed before the answer came.
BackendError clientClosedError()
{
    return BackendError::socket(QStringLiteral("The connection to the backend was closed"));
}

std::chrono::milliseconds remainingTime(const QDeadlineTimer &deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline.remainingTimeAsDuration());
}

BackendError timeLimitError(std::chrono::milliseconds limit,
                            BackendError::Delivery delivery = BackendError::Delivery::NotSent)
{
    return BackendError::timeout(QStringLiteral("No answer from the backend within ") +
                                     QString::number(limit.count()) + QStringLiteral(" ms"),
                                 delivery);
}

} // namespace

QString backendAddressProblem(const QUrl &url)
{
    const QString shown = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    if (!url.isValid() || url.host().isEmpty()) {
        return QStringLiteral("The backend address \"%1\" is not a valid web address.").arg(shown);
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return {};
    }
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host())) {
        return {};
    }
    return QStringLiteral("The backend address %1 is not an https address; plain http is used "
                          "only for a backend on this computer.")
        .arg(shown);
}

QUrl backendAddressFromSetting(const QString &setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty() || text.contains(QLatin1String("://"))) {
        return QUrl(text, QUrl::StrictMode);
    }
    QUrl url(QStringLiteral("https://") + text, QUrl::StrictMode);
    if (url.isValid() && isLoopbackHost(url.host())) {
        url.setScheme(QStringLiteral("http"));
    }
    return url;
}

HttpBackendClient::HttpBackendClient(BackendClientOptions options, QObject *parent)
    : BackendClient(parent)
    , m_options(std::move(options))
{
    m_addressProblem = backendAddressProblem(m_options.url);
    if (!m_addressProblem.isEmpty()) {
        qCWarning(lcBackend).noquote() << m_addressProblem << "No request is sent.";
    }
    m_transport = m_options.transport;
    m_refreshTimer.setInterval(m_options.autoRefreshInterval);
    connect(&m_refreshTimer, &QTimer::timeout, this, &HttpBackendClient::checkSessionExpiry);
}

HttpBackendClient::~HttpBackendClient() = default;

std::unique_ptr<SessionKeepHold> HttpBackendClient::holdSessionKeeping()
{
    ++m_keepHolds;
    QPointer<HttpBackendClient> self(this);
    return std::make_unique<SessionKeepHold>([self] {
        if (self) {
            self->releaseKeepHold();
        }
    });
}

void HttpBackendClient::releaseKeepHold()
{
    if (--m_keepHolds > 0) {
        return;
    }
    if (std::optional<QByteArray> held = std::exchange(m_heldSession, std::nullopt)) {
        keepSession(*held);
    }
}

void HttpBackendClient::prepareConnection()
{
    if (!m_addressProblem.isEmpty()) {
        return;
    }
    // The network module is loaded here, and the handshakes are made, while nobody waits.
    if (!m_transport) {
        m_transport = createHttpTransport();
    }
    m_transport->connectAhead(m_options.url);
}

qint64 HttpBackendClient::nowMs() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
}

QString HttpBackendClient::credentialAccount(const QUrl &url)
{
    // One kept session per backend.
    return QStringLiteral("session ") + url.toString(QUrl::RemoveUserInfo);
}

std::optional<AuthUser> HttpBackendClient::currentUser() const
{
    if (!m_session) {
        return std::nullopt;
    }
    return m_session->user;
}

QUrl HttpBackendClient::endpoint(const QString &path, const QString &query) const
{
    QUrl url = m_options.url;
    QString basePath = url.path();
    while (basePath.endsWith(u'/')) {
        basePath.chop(1);
    }
    url.setPath(basePath + path);
    if (!query.isEmpty()) {
        url.setQuery(query, QUrl::StrictMode);
    }
    return url;
}

void HttpBackendClient::emitEvent(AuthChange change, std::optional<BackendError> error)
{
    AuthStateEvent event{change, m_session, std::move(error)};
    m_lastEvent = event;
    ++m_eventsEmitted;
    Q_EMIT authStateChanged(event);
}

QCoro::Task<HttpBackendClient::HttpReply> HttpBackendClient::send(QByteArray method, QUrl url,
                                                                  Headers headers, QByteArray body,
                                                                  std::chrono::milliseconds timeout,
                                                                  qint64 answerLimit,
                                                                  HttpUploadProgress progress)
{
    HttpReply result;
    if (!m_addressProblem.isEmpty()) {
        result.failure = BackendError::socket(m_addressProblem);
        co_return result;
    }
    if (timeout.count() <= 0) {
        result.failure = timeLimitError(timeout);
        co_return result;
    }
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = {{"apikey", m_options.anonKey.toUtf8()}, {"X-Client-Info", "tundro"}};
    request.headers.append(headers);
    if (!body.isEmpty() || method == "POST" || method == "PATCH") {
        request.headers.emplaceBack("Content-Type", "application/json");
    }
    request.body = body;
    request.timeout = timeout;
    request.maxBodySize = answerLimit;
    // The backend's API answers where it is asked and never redirects: a redirect (a captive
    // portal, a misplaced address) is refused rather than followed, so that the key and the
    // session's token never go to another server.
    request.redirects = HttpRedirects::Manual;
    // Made at the first request, so that a client made at start loads no network code.
    if (!m_transport) {
        m_transport = createHttpTransport();
    }
    // The time-out aborts the request, which ends it at once; the wait itself has no time-out
    // of its own. (An awaited time-out that runs out just as the answer arrives resumes the
    // waiting coroutine twice, the second time after its frame is gone.)
    const std::shared_ptr<HttpTransport> transport = m_transport;
    QPointer<HttpBackendClient> self(this);
    QCoro::Task<HttpResponse> fetching = transport->fetch(std::move(request), std::move(progress));
    const HttpResponse reply = co_await fetching;
    if (!self) {
        // The client went while the request was out; the callers read no more of it.
        result.failure = clientClosedError();
        co_return result;
    }
    if (!reply.status) {
        // The transport's words go to the log; the caller gets the kind of failure and whether
        // the server may have acted on the request.
        qCWarning(lcBackend).noquote() << method << url.path() << "failed:" << reply.error;
        const BackendError::Delivery delivery =
            reply.answerLost ? BackendError::Delivery::AnswerLost : BackendError::Delivery::NotSent;
        if (reply.timedOut) {
            result.failure = timeLimitError(timeout, delivery);
        } else if (reply.stalled) {
            result.failure = BackendError::timeout(
                QStringLiteral("The backend's answer stalled: ") + reply.error, delivery);
        } else {
            result.failure = BackendError::socket(reply.error, delivery);
        }
        co_return result;
    }
    if (*reply.status >= 300 && *reply.status < 400) {
        result.failure =
            BackendError::type(QStringLiteral("The backend answered with a redirect (status ") +
                               QString::number(*reply.status) + QStringLiteral(")"));
        co_return result;
    }
    result.status = *reply.status;
    result.body = reply.body;
    result.contentRange = reply.header("Content-Range");
    result.retryAfter = reply.header("Retry-After");
    co_return result;
}

QCoro::Task<BackendResult<QJsonObject>>
HttpBackendClient::authRequest(QByteArray method, QString path, QString query, QJsonObject body,
                               bool withSession, std::chrono::milliseconds timeout)
{
    Headers headers;
    if (withSession) {
        if (!m_session) {
            co_return BackendError::auth(0, QStringLiteral("session_missing"),
                                         QStringLiteral("Auth session missing!"));
        }
        headers.append({"Authorization", "Bearer " + m_session->accessToken.toUtf8()});
    } else {
        headers.append({"Authorization", "Bearer " + m_options.anonKey.toUtf8()});
    }
    const HttpReply reply = co_await send(
        method, endpoint(QStringLiteral("/auth/v1") + path, query), headers,
        QJsonDocument(body).toJson(QJsonDocument::Compact), timeout, m_options.authAnswerLimit);
    if (reply.failure) {
        co_return *reply.failure;
    }
    if (reply.status >= 400) {
        BackendError error = authErrorFrom(reply.status, reply.body);
        error.retryAfterSeconds = std::max(0, reply.retryAfter.trimmed().toInt());
        co_return error;
    }
    if (reply.body.trimmed().isEmpty()) {
        co_return QJsonObject();
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (!document.isObject()) {
        co_return BackendError::type(QStringLiteral("The auth service sent no JSON object"));
    }
    co_return document.object();
}

struct HttpBackendClient::CredentialTurn
{
    bool finished = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        finished = true;
        for (const std::coroutine_handle<> waiter : std::exchange(waiters, {})) {
            waiter.resume();
        }
    }

    // Awaiting it waits until the turn has finished.
    struct Finished
    {
        std::shared_ptr<CredentialTurn> turn;
        bool await_ready() const noexcept { return !turn || turn->finished; }
        void await_suspend(std::coroutine_handle<> waiter) { turn->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
};

QCoro::Task<void> HttpBackendClient::storeSession(AuthChange change)
{
    if (m_options.credentialStore && m_session) {
        // The requests after a sign-in (the profile, the time) do not wait for the keyring, whose
        // round trips over D-Bus take longer than they do; while the screen after the sign-in
        // holds it back, the write waits for that screen.
        QByteArray session = QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact);
        if (m_keepHolds > 0) {
            m_heldSession = std::move(session);
        } else {
            keepSession(std::move(session));
        }
    }
    if (m_options.autoRefresh && !m_refreshTimer.isActive()) {
        m_refreshTimer.start();
    }
    emitEvent(change);
    co_return;
}

QCoro::Task<void> HttpBackendClient::keepSession(QByteArray session)
{
    const std::shared_ptr<CredentialStore> store = m_options.credentialStore;
    const auto mine = std::make_shared<CredentialTurn>();
    CredentialTurn::Finished before{std::exchange(m_credentialTurn, mine)};
    QPointer<HttpBackendClient> self(this);
    const QString service = m_options.credentialService;
    const QString account = credentialAccount();
    co_await before;
    const QString error = co_await store->write(service, account, session);
    if (self) {
        if (!error.isEmpty()) {
            qCWarning(lcBackend) << "The session could not be kept in the credential store:"
                                 << error;
        } else {
            noteSignedOut(false); // what the store keeps now is this session
        }
    }
    mine->finish();
}

QCoro::Task<void> HttpBackendClient::dropSession(AuthChange change)
{
    m_session.reset();
    m_heldSession.reset(); // never kept: it is over
    m_refreshTimer.stop();
    if (const std::shared_ptr<CredentialStore> store = m_options.credentialStore) {
        // After the session's own keeping, which may still be under way.
        const auto mine = std::make_shared<CredentialTurn>();
        CredentialTurn::Finished before{std::exchange(m_credentialTurn, mine)};
        co_await before;
        const QString error =
            co_await store->remove(m_options.credentialService, credentialAccount());
        if (!error.isEmpty()) {
            qCWarning(lcBackend) << "The kept session could not be removed:" << error;
        }
        noteSignedOut(!error.isEmpty());
        mine->finish();
    }
    emitEvent(change);
}

void HttpBackendClient::noteSignedOut(bool keptSessionRemains)
{
    const QString &path = m_options.signedOutNote;
    if (path.isEmpty()) {
        return;
    }
    if (!keptSessionRemains) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            qCWarning(lcBackend) << "The note of a signed-out session could not be removed:"
                                 << path;
        }
        return;
    }
    QSaveFile note(path);
    if (!note.open(QIODevice::WriteOnly) ||
        note.write("The session kept on this computer was signed out.\n") < 0 || !note.commit()) {
        qCCritical(lcBackend) << "The signed-out session can be restored at the next start: "
                                 "neither removed nor noted as signed out ("
                              << note.errorString() << ")";
    }
}

QCoro::Task<AuthResult> HttpBackendClient::acceptSession(BackendResult<QJsonObject> response,
                                                         AuthChange change)
{
    if (!response.ok()) {
        co_return response.error();
    }
    const QJsonObject object = response.value();
    AuthResponse result;
    if (object.contains(QStringLiteral("access_token"))) {
        const auto session = Session::fromJson(object);
        if (!session) {
            co_return BackendError::type(
                QStringLiteral("The auth service sent an incomplete session"));
        }
        m_session = session;
        m_refreshFailing = false;
        result.session = session;
        result.user = session->user;
        co_await storeSession(change);
        co_return result;
    }
    // A sign-up that waits for confirmation answers with the user alone.
    const QJsonObject userObject = object.contains(QStringLiteral("user"))
                                       ? object.value(QStringLiteral("user")).toObject()
                                       : object;
    result.user = AuthUser::fromJson(userObject);
    co_return result;
}

QCoro::Task<AuthResult> HttpBackendClient::acceptSignIn(quint64 attempt,
                                                        BackendResult<QJsonObject> response)
{
    // A sign-in given up on (its answer was slow) and answered only after someone signed in again
    // must not replace that later session: on a shared computer it belongs to the next person.
    if (attempt != m_signInsStarted && response.ok() &&
        response.value().contains(QStringLiteral("access_token"))) {
        co_return BackendError::auth(0, QStringLiteral("sign_in_overtaken"),
                                     QStringLiteral("A later sign-in took the place of this one"));
    }
    co_return co_await acceptSession(std::move(response), AuthChange::SignedIn);
}

QCoro::Task<void> HttpBackendClient::initialize()
{
    if (m_options.credentialStore) {
        // The first screen shows while the store is read (over D-Bus, it can take a while): a
        // sign-in or sign-out made meanwhile is newer than what the store kept.
        const quint64 eventsBefore = m_eventsEmitted;
        const auto read = co_await m_options.credentialStore->read(m_options.credentialService,
                                                                   credentialAccount());
        if (m_eventsEmitted != eventsBefore) {
            co_return;
        }
        const bool signedOut =
            !m_options.signedOutNote.isEmpty() && QFile::exists(m_options.signedOutNote);
        if (read.status == CredentialStore::Status::Ok && signedOut) {
            qCWarning(lcBackend) << "The kept session was signed out and is dropped";
            const QString error = co_await m_options.credentialStore->remove(
                m_options.credentialService, credentialAccount());
            if (m_eventsEmitted != eventsBefore) {
                co_return;
            }
            noteSignedOut(!error.isEmpty());
        } else if (read.status == CredentialStore::Status::Ok) {
            m_session = Session::fromJson(QJsonDocument::fromJson(read.data).object());
            if (!m_session) {
                qCWarning(lcBackend) << "The kept session is unreadable and is dropped";
                co_await m_options.credentialStore->remove(m_options.credentialService,
                                                           credentialAccount());
            }
        } else if (read.status == CredentialStore::Status::NotFound) {
            noteSignedOut(false); // nothing kept, nothing to hold back
        } else {
            qCWarning(lcBackend) << "The credential store could not be read:" << read.error;
        }
    }
    if (m_session && m_options.autoRefresh) {
        m_refreshTimer.start();
    }
    emitEvent(AuthChange::InitialSession);
    // A kept session that has expired (or is about to) is refreshed without holding up the
    // start: a backend that does not answer must not keep the window empty. Requests made
    // meanwhile wait for that refresh within their own time limits.
    if (m_session && m_session->expiresAt * 1000 - nowMs() <
                         std::chrono::milliseconds(m_options.refreshMargin).count()) {
        startRefresh();
    }
}

QCoro::Task<AuthResult> HttpBackendClient::signUp(QString email, QString password,
                                                  QJsonObject userMetadata, QString emailRedirectTo)
{
    QString query;
    if (!emailRedirectTo.isEmpty()) {
        query = QStringLiteral("redirect_to=") +
                QString::fromLatin1(QUrl::toPercentEncoding(emailRedirectTo));
    }
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("data"), userMetadata}};
    const quint64 attempt = ++m_signInsStarted;
    auto response = co_await authRequest(QByteArrayLiteral("POST"), QStringLiteral("/signup"),
                                         query, body, false, m_options.authTimeout);
    co_return co_await acceptSignIn(attempt, std::move(response));
}

QCoro::Task<AuthResult> HttpBackendClient::signInWithPassword(QString email, QString password)
{
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password}};
    const quint64 attempt = ++m_signInsStarted;
    auto response = co_await authRequest(QByteArrayLiteral("POST"), QStringLiteral("/token"),
                                         QStringLiteral("grant_type=password"), body, false,
                                         m_options.authTimeout);
    co_return co_await acceptSignIn(attempt, std::move(response));
}

QCoro::Task<BackendStatus> HttpBackendClient::signOut()
{
    std::optional<BackendError> failure;
    if (m_session) {
        const auto response = co_await authRequest(
            QByteArrayLiteral("POST"), QStringLiteral("/logout"), QStringLiteral("scope=global"),
            QJsonObject(), true, m_options.authTimeout);
        // A session the server no longer knows is signed out all the same.
        if (!response.ok() &&
            !(response.error().isAuth() &&
              (response.error().httpStatus == 401 || response.error().httpStatus == 403 ||
               response.error().httpStatus == 404))) {
            failure = response.error();
        }
    }
    co_await dropSession(AuthChange::SignedOut);
    if (failure) {
        co_return *failure;
    }
    co_return BackendDone{};
}

QCoro::Task<BackendStatus> HttpBackendClient::resendSignupConfirmation(QString email)
{
    const QJsonObject body{{QStringLiteral("type"), QStringLiteral("signup")},
                           {QStringLiteral("email"), email}};
    const auto response = co_await authRequest(QByteArrayLiteral("POST"), QStringLiteral("/resend"),
                                               QString(), body, false, m_options.authTimeout);
    if (!response.ok()) {
        co_return response.error();
    }
    co_return BackendDone{};
}

QCoro::Task<BackendStatus> HttpBackendClient::resetPasswordForEmail(QString email,
                                                                    QString redirectTo)
{
    QString query;
    if (!redirectTo.isEmpty()) {
        query = QStringLiteral("redirect_to=") +
                QString::fromLatin1(QUrl::toPercentEncoding(redirectTo));
    }
    const QJsonObject body{{QStringLiteral("email"), email}};
    const auto response =
        co_await authRequest(QByteArrayLiteral("POST"), QStringLiteral("/recover"), query, body,
                             false, m_options.authTimeout);
    if (!response.ok()) {
        co_return response.error();
    }
    co_return BackendDone{};
}

QCoro::Task<AuthResult> HttpBackendClient::verifyOtp(QString email, QString token, QString type)
{
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("token"), token},
                           {QStringLiteral("type"), type}};
    const quint64 attempt = ++m_signInsStarted;
    auto response = co_await authRequest(QByteArrayLiteral("POST"), QStringLiteral("/verify"),
                                         QString(), body, false, m_options.authTimeout);
    co_return co_await acceptSignIn(attempt, std::move(response));
}

QCoro::Task<AuthResult> HttpBackendClient::refreshSession()
{
    // The refresh itself ends within authTimeout, so the wait needs no limit of its own.
    co_return co_await runRefresh(QDeadlineTimer(QDeadlineTimer::Forever));
}

std::shared_ptr<HttpBackendClient::RefreshRun> HttpBackendClient::startRefresh()
{
    if (m_refreshRun) {
        return m_refreshRun;
    }
    auto run = std::make_shared<RefreshRun>();
    m_refreshRun = run;
    // Runs on by itself (its own time limit ends it); callers wait for the run, not the task.
    QCoro::connect(refreshOnce(run), this, [] {});
    return run;
}

QCoro::Task<AuthResult> HttpBackendClient::runRefresh(QDeadlineTimer deadline)
{
    // One refresh at a time: a refresh token can be used once.
    const std::shared_ptr<RefreshRun> run = startRefresh();
    if (!run->result) {
        TimedLatch ended(deadline.isForever() ? std::nullopt
                                              : std::optional(remainingTime(deadline)));
        run->waiters.push_back(&ended);
        const bool inTime = co_await ended.wait();
        if (!inTime) {
            co_return BackendError::timeout(
                QStringLiteral("The session was not refreshed within the request's time limit"));
        }
    }
    // A copy: QCoro moves from a non-const lvalue that is co_returned, and every caller waiting
    // for this run reads the one result.
    co_return AuthResult(*run->result);
}

QCoro::Task<void> HttpBackendClient::refreshOnce(std::shared_ptr<RefreshRun> run)
{
    QPointer<HttpBackendClient> self(this);
    AuthResult result = BackendError::auth(0, QStringLiteral("session_missing"),
                                           QStringLiteral("Auth session missing!"));
    if (m_session) {
        const QString refreshToken = m_session->refreshToken;
        const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
        auto response = co_await authRequest(QByteArrayLiteral("POST"), QStringLiteral("/token"),
                                             QStringLiteral("grant_type=refresh_token"), body,
                                             false, m_options.authTimeout);
        if (!self) {
            co_return;
        }
        if (!m_session || m_session->refreshToken != refreshToken) {
            // Signed out, or signed in again (perhaps as someone else on a shared computer),
            // while the answer was on its way: it is about a session the client no longer holds.
            // Taking it would sign the earlier account back in, and a refusal would end the
            // session that is current now.
            result = BackendError::auth(
                0, QStringLiteral("session_changed"),
                QStringLiteral("The session changed while it was being refreshed"));
        } else if (response.ok()) {
            result = co_await acceptSession(std::move(response), AuthChange::TokenRefreshed);
        } else if (response.error().isAuth() && response.error().httpStatus >= 400 &&
                   response.error().httpStatus < 500 && !response.error().isRateLimited()) {
            // The server refuses the refresh token: the session is over. (A refusal for coming
            // too often says nothing about the token: the session stays for a later try.)
            qCInfo(lcBackend) << "The session ended:" << response.error().message;
            result = response.error();
            co_await dropSession(AuthChange::SignedOut);
        } else {
            // Unreachable, too slow or unexpected: keep the session and try again later.
            result = response.error();
            if (!m_refreshFailing) {
                m_refreshFailing = true;
                emitEvent(AuthChange::Error, response.error());
            }
        }
        if (!self) {
            co_return;
        }
    }
    if (m_refreshRun == run) {
        m_refreshRun.reset();
    }
    run->result = result;
    for (const QPointer<TimedLatch> &waiter : std::exchange(run->waiters, {})) {
        if (waiter) {
            waiter->open();
        }
    }
}

void HttpBackendClient::checkSessionExpiry()
{
    if (!m_session || m_refreshRun) {
        return;
    }
    const qint64 left = m_session->expiresAt * 1000 - nowMs();
    if (left < std::chrono::milliseconds(m_options.refreshMargin).count()) {
        startRefresh();
    }
}

QCoro::Task<std::optional<BackendError>>
HttpBackendClient::ensureFreshSession(QDeadlineTimer deadline)
{
    if (!m_session) {
        co_return std::nullopt;
    }
    const qint64 left = m_session->expiresAt * 1000 - nowMs();
    if (left >= std::chrono::milliseconds(m_options.refreshMargin).count() && !m_refreshRun) {
        co_return std::nullopt;
    }
    // The request was made for this account: it must not go out with another one's token.
    const QString account = m_session->user.id;
    QPointer<HttpBackendClient> self(this);
    const AuthResult refreshed = co_await runRefresh(deadline);
    if (!self) {
        co_return clientClosedError(); // the client went while the refresh was awaited
    }
    if (m_session && m_session->user.id != account) {
        co_return BackendError::auth(
            0, QStringLiteral("session_changed"),
            QStringLiteral("Another account signed in while the request waited for its session"));
    }
    if (refreshed.ok() || !m_session) {
        // Refreshed, or signed out: the request goes with what the client now holds.
        co_return std::nullopt;
    }
    if (deadline.hasExpired()) {
        co_return refreshed.error(); // the request's own time is up
    }
    if (m_session->expiresAt * 1000 > nowMs()) {
        co_return std::nullopt; // the current token is still good for a while
    }
    co_return refreshed.error();
}

QCoro::Task<UserResult> HttpBackendClient::fetchUser()
{
    const QDeadlineTimer deadline(m_options.authTimeout, Qt::PreciseTimer);
    if (const auto failure = co_await ensureFreshSession(deadline)) {
        co_return *failure;
    }
    const auto response =
        co_await authRequest(QByteArrayLiteral("GET"), QStringLiteral("/user"), QString(),
                             QJsonObject(), true, remainingTime(deadline));
    if (!response.ok()) {
        co_return response.error();
    }
    const auto user = AuthUser::fromJson(response.value());
    if (!user) {
        co_return BackendError::type(QStringLiteral("The auth service sent no user"));
    }
    if (m_session && m_session->user.id == user->id) {
        m_session->user = *user;
    }
    co_return *user;
}

QCoro::Task<BackendStatus> HttpBackendClient::deleteOwnAccount()
{
    if (!m_session) {
        co_return BackendError::auth(0, QStringLiteral("session_missing"),
                                     QStringLiteral("Auth session missing!"));
    }
    const QueryResult result = co_await execute(Query::rpc(QStringLiteral("delete_own_account")));
    if (!result.ok()) {
        co_return result.error();
    }
    co_await dropSession(AuthChange::SignedOut);
    co_return BackendDone{};
}

QCoro::Task<QueryResult> HttpBackendClient::execute(Query query)
{
    // The limit covers the whole request, a refresh that must come first included.
    const std::chrono::milliseconds limit = query.timeoutLimit().value_or(m_options.requestTimeout);
    const QDeadlineTimer deadline(limit, Qt::PreciseTimer);
    if (const auto failure = co_await ensureFreshSession(deadline)) {
        co_return *failure;
    }
    if (deadline.hasExpired()) {
        co_return timeLimitError(limit);
    }
    Headers headers;
    const QByteArray token =
        m_session ? m_session->accessToken.toUtf8() : m_options.anonKey.toUtf8();
    headers.append({"Authorization", "Bearer " + token});
    headers.append({"Accept", query.acceptHeader()});
    const QByteArray prefer = query.preferHeader();
    if (!prefer.isEmpty()) {
        headers.append({"Prefer", prefer});
    }
    QByteArray body = query.body();
    if (body.isEmpty() && query.method() == Query::Method::Rpc) {
        body = QByteArrayLiteral("{}");
    }
    const HttpReply reply =
        co_await send(query.httpMethod(), endpoint(query.path(), query.encodedQuery()), headers,
                      body, remainingTime(deadline), m_options.answerLimit, query.progressReport());
    if (reply.failure) {
        co_return *reply.failure;
    }
    if (reply.status >= 400) {
        co_return queryErrorFrom(reply.status, reply.body);
    }
    QueryResponse response;
    std::optional<qint64> rangeRows;
    std::optional<qint64> total;
    parseContentRange(reply.contentRange, rangeRows, total);
    if (query.wantsCount()) {
        response.count = total;
    }
    if (query.method() == Query::Method::Insert || query.method() == Query::Method::Update ||
        query.method() == Query::Method::Delete) {
        response.affectedRows = rangeRows;
    }
    if (!reply.body.trimmed().isEmpty()) {
        QJsonParseError parseError;
        // A procedure may answer with a bare value; wrapping it lets every kind be read.
        const QJsonDocument document = QJsonDocument::fromJson("[" + reply.body + "]", &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isArray() ||
            document.array().size() != 1) {
            co_return BackendError::type(QStringLiteral("The backend answered with invalid JSON"));
        }
        response.data = document.array().first();
    }
    switch (query.cardinality()) {
    case Query::Cardinality::Single:
        if (!response.data.isObject()) {
            co_return BackendError::type(QStringLiteral("One row was expected as an object"));
        }
        break;
    case Query::Cardinality::MaybeSingle: {
        if (response.data.isNull() || response.data.isUndefined()) {
            response.data = QJsonValue::Null;
            break;
        }
        if (!response.data.isArray()) {
            co_return BackendError::type(QStringLiteral("A list of rows was expected"));
        }
        const QJsonArray rows = response.data.toArray();
        if (rows.size() > 1) {
            co_return BackendError::query(
                406, QStringLiteral("PGRST116"),
                QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                QStringLiteral("Results contain ") + QString::number(rows.size()) +
                    QStringLiteral(" rows, application/vnd.pgrst.object+json requires 1 row"));
        }
        response.data = rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.first();
        break;
    }
    case Query::Cardinality::Many:
        if (query.method() != Query::Method::Rpc && !response.data.isArray() &&
            !(response.data.isNull() || response.data.isUndefined())) {
            co_return BackendError::type(QStringLiteral("A list of rows was expected"));
        }
        break;
    }
    if (response.data.isUndefined()) {
        response.data = QJsonValue::Null;
    }
    co_return response;
}
