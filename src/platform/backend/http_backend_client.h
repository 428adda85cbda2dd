#pragma once

#include "backend_client.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class CredentialStore;
class QNetworkAccessManager;

struct BackendClientOptions
{
    QUrl url;        // the backend's base URL (build setting)
    QString anonKey; // the anonymous key (build setting)
    // Where the session is kept between runs. Without a store the session lasts for this run
    // only; it is never written to a plain file.
    std::shared_ptr<CredentialStore> credentialStore;
    QString credentialService = QStringLiteral("tundro.backend");
    // Checks the session this often and refreshes it within refreshMargin of its expiry.
    std::chrono::milliseconds autoRefreshInterval{30000};
    std::chrono::seconds refreshMargin{90};
    bool autoRefresh = true;
    // Milliseconds since the epoch; tests step it instead of waiting.
    std::function<qint64()> clock;
    // Shared network access; the client makes its own when none is given.
    QNetworkAccessManager *network = nullptr;
};

// The backend client over HTTP (QtNetwork), speaking the hosted service's API.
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

    std::optional<Session> currentSession() const override { return m_session; }
    std::optional<AuthUser> currentUser() const override;
    std::optional<AuthStateEvent> lastAuthEvent() const override { return m_lastEvent; }

    QCoro::Task<QueryResult> execute(Query query) override;

    // One check of the automatic refresh (the timer calls it).
    void checkSessionExpiry();

Q_SIGNALS:
    void refreshFinished(); // internal: wakes callers that wait for a running refresh

private:
    struct HttpReply
    {
        int status = 0;
        QByteArray body;
        QByteArray contentRange;
        std::optional<BackendError> failure; // socket error or time-out
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    QCoro::Task<HttpReply> send(QByteArray method, QUrl url, Headers headers, QByteArray body,
                                std::optional<std::chrono::milliseconds> timeout);
    QCoro::Task<BackendResult<QJsonObject>>
    authRequest(QByteArray method, QString path, QString query, QJsonObject body, bool withSession);
    QCoro::Task<AuthResult> acceptSession(BackendResult<QJsonObject> response, AuthChange change);
    QCoro::Task<std::optional<BackendError>> ensureFreshSession();
    QCoro::Task<AuthResult> runRefresh();

    QCoro::Task<void> storeSession(AuthChange change);
    QCoro::Task<void> dropSession(AuthChange change);
    void emitEvent(AuthChange change, std::optional<BackendError> error = std::nullopt);
    QUrl endpoint(const QString &path, const QString &query) const;
    qint64 nowMs() const;
    QString credentialAccount() const;

    BackendClientOptions m_options;
    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    QTimer m_refreshTimer;
    std::optional<Session> m_session;
    std::optional<AuthStateEvent> m_lastEvent;
    bool m_refreshing = false;
    bool m_refreshFailing = false;
    std::optional<AuthResult> m_lastRefresh;
};
