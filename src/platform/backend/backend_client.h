#pragma once

#include "backend_types.h"
#include "query.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Keeps a client from writing a new session into the credential store while it lives (see
// BackendClient::holdSessionKeeping()).
class SessionKeepHold final
{
    Q_DISABLE_COPY_MOVE(SessionKeepHold)

public:
    explicit SessionKeepHold(std::function<void()> release)
        : m_release(std::move(release))
    {}
    ~SessionKeepHold()
    {
        if (m_release) {
            m_release();
        }
    }

private:
    std::function<void()> m_release;
};

// The application's one connection to the hosted backend: accounts and the session, table
// requests and procedures. Screens and operations use this interface only (never URLs);
// HttpBackendClient talks to a server, FakeBackendClient serves tests.
//
// authStateChanged() is the auth-state stream: after initialize() it starts with one
// InitialSession event, then SignedIn, SignedOut, TokenRefreshed, UserUpdated and Error as
// they happen. lastAuthEvent() gives the latest event to whoever subscribes late.
class BackendClient : public QObject
{
    Q_OBJECT

public:
    // Registry name under which the application may offer the client.
    static constexpr const char serviceName[] = "backend";

    using QObject::QObject;
    ~BackendClient() override = default;

    // Restores a kept session (refreshing it when it has expired) and sends InitialSession.
    virtual QCoro::Task<void> initialize() = 0;

    // Accounts. A sign-up with e-mail confirmation answers with the user and no session.
    virtual QCoro::Task<AuthResult> signUp(QString email, QString password,
                                           QJsonObject userMetadata,
                                           QString emailRedirectTo = {}) = 0;
    virtual QCoro::Task<AuthResult> signInWithPassword(QString email, QString password) = 0;
    // Ends the session here and on the server. The local session is gone even when the
    // server cannot be reached (the error is returned all the same).
    virtual QCoro::Task<BackendStatus> signOut() = 0;
    virtual QCoro::Task<BackendStatus> resendSignupConfirmation(QString email) = 0;
    virtual QCoro::Task<BackendStatus> resetPasswordForEmail(QString email, QString redirectTo) = 0;
    // type: "signup", "email" or "recovery"; a session on success.
    virtual QCoro::Task<AuthResult> verifyOtp(QString email, QString token, QString type) = 0;
    virtual QCoro::Task<AuthResult> refreshSession() = 0;
    // The signed-in account as the server has it now.
    virtual QCoro::Task<UserResult> fetchUser() = 0;
    // Deletes the signed-in account (procedure "delete_own_account") and ends the session.
    virtual QCoro::Task<BackendStatus> deleteOwnAccount() = 0;

    virtual std::optional<Session> currentSession() const = 0;
    virtual std::optional<AuthUser> currentUser() const = 0;
    virtual std::optional<AuthStateEvent> lastAuthEvent() const = 0;

    // Tables and procedures, with the signed-in user's rights (or the anonymous key's).
    virtual QCoro::Task<QueryResult> execute(Query query) = 0;

    // While a hold lives, a session that a sign-in or a refresh brings is written into the
    // credential store only once the last hold has ended (and a session signed out before that
    // is never written): the screen after a sign-in holds it until it shows, so that the
    // keyring's write, which can take longer than the requests after the sign-in, does not go
    // before the keyring reads that they need. A client that keeps no session holds nothing.
    virtual std::unique_ptr<SessionKeepHold> holdSessionKeeping()
    {
        return std::make_unique<SessionKeepHold>(nullptr);
    }

    // Gets ready for a first request while nothing is asked of it yet (the sign-in screen
    // waits for the user): loads what requests need and opens a connection to the backend, so
    // that the first request does not wait for them. Asks the backend nothing.
    virtual void prepareConnection() {}

Q_SIGNALS:
    void authStateChanged(const AuthStateEvent &event);
};
