#pragma once

#include "backend_client.h"

#include "core/timed_latch.h"
#include "net/http_transport.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CredentialStore;

// Why the client will not talk to a backend at url, or an empty text when it will: the address
// must be https, except for a loopback host (this computer), which may use plain http.
QString backendAddressProblem(const QUrl &url);

// The backend address of a build setting. A setting without a scheme is an https address,
// except for a loopback host, which gets http.
QUrl backendAddressFromSetting(const QString &setting);

struct BackendClientOptions
{
    QUrl url;        // the backend's base URL (build setting)
    QString anonKey; // the anonymous key (build setting)
    // Where the session is kept between runs. Without a store the session lasts for this run
    // only; it is never written to a plain file.
    std::shared_ptr<CredentialStore> credentialStore;
    QString credentialService = QStringLiteral("tundro.backend");
    // A file that says the kept session was signed out while the credential store could not
    // remove it (a keyring that did not answer): the next start then does not restore it, so
    // that the next person at a shared computer is not signed in as the last one. Holds no
    // secret. Without a path a failed removal is only logged.
    QString signedOutNote;
    // Checks the session this often and refreshes it within refreshMargin of its expiry.
    std::chrono::milliseconds autoRefreshInterval{30000};
    std::chrono::seconds refreshMargin{90};
    bool autoRefresh = true;
    // Every request has a time limit. Auth requests (sign-in, sign-up, refresh, sign-out, ...)
    // get authTimeout; a table request or procedure gets its own limit (Query::timeout) or
    // requestTimeout. A refresh made before a request counts against that request's limit.
    std::chrono::milliseconds authTimeout{10000};
    std::chrono::milliseconds requestTimeout{60000};
    // The most body an answer may have; a larger one fails its request. An auth answer holds a
    // session or a user; a table's rows may hold exams with their pictures (a row is at most
    // what the backend takes in one request, 64 MB).
    qint64 authAnswerLimit = 1024 * 1024;
    qint64 answerLimit = 256 * 1024 * 1024;
    // Milliseconds since the epoch; tests step it instead of waiting.
    std::function<qint64()> clock;
    // The HTTP transport, which may be shared; the client makes its own at its first request
    // when none is given.
    std::shared_ptr<HttpTransport> transport;
};

// The backend client over HTTP (HttpTransport), speaking the hosted service's API. An address that
// backendAddressProblem() refuses is never contacted: every request fails with that reason.
class HttpBackendClient final : public BackendClient
{
    Q_OBJECT

public:
    explicit HttpBackendClient(BackendClientOptions options, QObject *parent = nullptr);
    ~HttpBackendClient() override;

    QCoro::Task<void> initialize() override;
    QCoro::Task<AuthResult> signUp(QString email, QString password, QJsonObject userMetadata,
                                   QString emailRedirectTo = {}) override;
    QCoro::Task<AuthResult> signInWithPassword(QString email, QString password) override;
    QCoro::Task<BackendStatus> signOut() override;
    QCoro::Task<BackendStatus> resendSignupConfirmation(QString email) override;
    QCoro::Task<BackendStatus> resetPasswordForEmail(QString email, QString redirectTo) override;
    QCoro::Task<AuthResult> verifyOtp(QString email, QString token, QString type) override;
    QCoro::Task<AuthResult> refreshSession() override;
    QCoro::Task<UserResult> fetchUser() override;
    QCoro::Task<BackendStatus> deleteOwnAccount() override;

    std::unique_ptr<SessionKeepHold> holdSessionKeeping() override;
    void prepareConnection() override;

    std::optional<Session> currentSession() const override { return m_session; }
    std::optional<AuthUser> currentUser() const override;
    std::optional<AuthStateEvent> lastAuthEvent() const override { return m_lastEvent; }

    QCoro::Task<QueryResult> execute(Query query) override;

    // One check of the automatic refresh (the timer calls it).
    void checkSessionExpiry();

    // The credential-store account under which the session with the backend at url is kept.
    static QString credentialAccount(const QUrl &url);

private:
    // One refresh of the session; every caller that needs it waits for the same run.
    struct RefreshRun
    {
        std::optional<AuthResult> result;
        std::vector<QPointer<TimedLatch>> waiters;
    };

    struct HttpReply
    {
        int status = 0;
        QByteArray body;
        QByteArray contentRange;
        QByteArray retryAfter;
        std::optional<BackendError> failure; // socket error, time-out or redirect
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    QCoro::Task<HttpReply> send(QByteArray method, QUrl url, Headers headers, QByteArray body,
                                std::chrono::milliseconds timeout, qint64 answerLimit,
                                HttpUploadProgress progress = {});
    QCoro::Task<BackendResult<QJsonObject>> authRequest(QByteArray method, QString path,
                                                        QString query, QJsonObject body,
                                                        bool withSession,
                                                        std::chrono::milliseconds timeout);
    QCoro::Task<AuthResult> acceptSession(BackendResult<QJsonObject> response, AuthChange change);
    // acceptSession for the answer of the sign-in (sign-up, e-mail verification) that was started
    // as attempt; a session it brings is dropped when a later sign-in has started since.
    QCoro::Task<AuthResult> acceptSignIn(quint64 attempt, BackendResult<QJsonObject> response);
    // Refreshes the session when it is about to expire (or a refresh runs), waiting until
    // deadline at most. An error when the request cannot go out with a valid token.
    QCoro::Task<std::optional<BackendError>> ensureFreshSession(QDeadlineTimer deadline);
    // Waits (until deadline at most) for the running refresh, starting one when none runs.
    QCoro::Task<AuthResult> runRefresh(QDeadlineTimer deadline);
    // The running refresh, or a new one.
    std::shared_ptr<RefreshRun> startRefresh();
    QCoro::Task<void> refreshOnce(std::shared_ptr<RefreshRun> run);

    // One write or removal of the kept session in the credential store; each waits for the one
    // before it, so that they reach the store in the order they were made.
    struct CredentialTurn;

    QCoro::Task<void> storeSession(AuthChange change);
    // Writes the session into the credential store beside the requests that follow the
    // sign-in: nobody waits for it (a failure is logged).
    QCoro::Task<void> keepSession(QByteArray session);
    void releaseKeepHold();
    QCoro::Task<void> dropSession(AuthChange change);
    void noteSignedOut(bool keptSessionRemains);
    void emitEvent(AuthChange change, std::optional<BackendError> error = std::nullopt);
    QUrl endpoint(const QString &path, const QString &query) const;
    qint64 nowMs() const;
    QString credentialAccount() const { return credentialAccount(m_options.url); }

    BackendClientOptions m_options;
    std::shared_ptr<HttpTransport> m_transport;
    QTimer m_refreshTimer;
    std::optional<Session> m_session;
    std::optional<AuthStateEvent> m_lastEvent;
    quint64 m_eventsEmitted = 0; // every session change emits one
    quint64 m_signInsStarted = 0;
    QString m_addressProblem;
    std::shared_ptr<RefreshRun> m_refreshRun;         // the running refresh, if any
    std::shared_ptr<CredentialTurn> m_credentialTurn; // the last write or removal made
    int m_keepHolds = 0;                              // holdSessionKeeping() holds living
    std::optional<QByteArray> m_heldSession;          // to keep once the last hold ends
    bool m_refreshFailing = false;
};
