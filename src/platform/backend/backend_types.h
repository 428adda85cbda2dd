#pragma once

#include "backend_result.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <optional>

// An account as the auth service describes it.
struct AuthUser
{
    QString id;
    QString email;
    std::optional<QDateTime> emailConfirmedAt; // absent while the address is unconfirmed
    QJsonObject userMetadata;                  // written at sign-up ("firstName", "role", ...)
    QJsonObject appMetadata;
    QJsonObject raw; // the whole object as received

    bool isEmailConfirmed() const { return emailConfirmedAt.has_value(); }

    // None when the object lacks an id.
    static std::optional<AuthUser> fromJson(const QJsonObject &object);
    QJsonObject toJson() const { return raw; }
};

// A signed-in session: the access token sent with every request and the refresh token that
// renews it.
struct Session
{
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    qint64 expiresAt = 0; // seconds since the epoch
    AuthUser user;

    // None when a token, the expiry or the user is missing.
    static std::optional<Session> fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

struct AuthResponse
{
    std::optional<AuthUser> user;
    std::optional<Session> session; // absent after a sign-up that awaits confirmation
};

enum class AuthChange {
    InitialSession, // the first event: the session restored at start-up, or none
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    Error, // an automatic refresh failed; the session is kept and retried
};

struct AuthStateEvent
{
    AuthChange change = AuthChange::InitialSession;
    std::optional<Session> session;
    std::optional<BackendError> error; // set for AuthChange::Error
};
Q_DECLARE_METATYPE(AuthStateEvent)

// What a table request or a procedure gave back.
struct QueryResponse
{
    // Rows as an array; one row as an object for single and maybe-single requests (null when
    // maybe-single found none); a procedure's value; null when nothing was asked back.
    QJsonValue data;
    // With Query::count(): the number of rows that match (select) or were changed.
    std::optional<qint64> count;
    // Rows inserted, updated or deleted (from the response's range), when the server said.
    std::optional<qint64> affectedRows;
};

using QueryResult = BackendResult<QueryResponse>;
using AuthResult = BackendResult<AuthResponse>;
using UserResult = BackendResult<AuthUser>;
