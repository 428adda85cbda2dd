#pragma once

#include "backend_client.h"

#include <QHash>
#include <QList>

#include <functional>

// An in-memory backend for tests that want no server: accounts with passwords, a session,
// the auth-state stream, and table requests answered by a handler that the test sets. Every
// executed query is recorded.
class FakeBackendClient final : public BackendClient
{
    Q_OBJECT

public:
    using Handler = std::function<QueryResult(const Query &)>;

    explicit FakeBackendClient(QObject *parent = nullptr);

    // Accounts that signInWithPassword() accepts. Returns the new user's id.
    QString addAccount(const QString &email, const QString &password,
                       const QJsonObject &userMetadata = {}, bool confirmed = true);
    // Answers for execute(); without one every request answers with no rows.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Makes every following request (auth and tables) fail with this error; nullopt clears it.
    void setFailure(std::optional<BackendError> error) { m_failure = std::move(error); }
    const QList<Query> &executed() const { return m_executed; }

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

private:
    struct Account
    {
        AuthUser user;
        QString password;
    };

    Session makeSession(const AuthUser &user);
    void emitEvent(AuthChange change, std::optional<BackendError> error = std::nullopt);

    QHash<QString, Account> m_accounts; // by lower-cased e-mail
    std::optional<Session> m_session;
    std::optional<AuthStateEvent> m_lastEvent;
    std::optional<BackendError> m_failure;
    Handler m_handler;
    QList<Query> m_executed;
    int m_tokens = 0;
};
