#include "backend_types.h"

std::optional<AuthUser> AuthUser::fromJson(const QJsonObject &object)
{
    const QString id = object.value(QStringLiteral("id")).toString();
    if (id.isEmpty()) {
        return std::nullopt;
    }
    AuthUser user;
    user.id = id;
    user.email = object.value(QStringLiteral("email")).toString();
    const QString confirmed = object.value(QStringLiteral("email_confirmed_at")).toString();
    if (!confirmed.isEmpty()) {
        const QDateTime when = QDateTime::fromString(confirmed, Qt::ISODateWithMs);
        if (when.isValid()) {
            user.emailConfirmedAt = when;
        }
    }
    user.userMetadata = object.value(QStringLiteral("user_metadata")).toObject();
    user.appMetadata = object.value(QStringLiteral("app_metadata")).toObject();
    user.raw = object;
    return user;
}

std::optional<Session> Session::fromJson(const QJsonObject &object)
{
    Session session;
    session.accessToken = object.value(QStringLiteral("access_token")).toString();
    session.refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    session.tokenType = object.value(QStringLiteral("token_type")).toString();
    session.expiresAt = qint64(object.value(QStringLiteral("expires_at")).toDouble());
    const auto user = AuthUser::fromJson(object.value(QStringLiteral("user")).toObject());
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty() || session.expiresAt <= 0 ||
        !user) {
        return std::nullopt;
    }
    session.user = *user;
    return session;
}

QJsonObject Session::toJson() const
{
    return QJsonObject{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("token_type"), tokenType},
                       {QStringLiteral("expires_at"), expiresAt},
                       {QStringLiteral("user"), user.toJson()}};
}
