#include "backend_error.h"

#include <QRegularExpression>

#include <algorithm>

BackendError BackendError::query(int httpStatus, QString code, QString message, QString details,
                                 QString hint)
{
    return BackendError{Kind::Query,        std::move(code), std::move(message),
                        std::move(details), std::move(hint), httpStatus};
}

BackendError BackendError::auth(int httpStatus, QString code, QString message)
{
    return BackendError{Kind::Auth, std::move(code), std::move(message), {}, {}, httpStatus};
}

BackendError BackendError::socket(QString message, Delivery delivery)
{
    return BackendError{Kind::Socket, {}, std::move(message), {}, {}, 0, 0, delivery};
}

BackendError BackendError::timeout(QString message, Delivery delivery)
{
    return BackendError{Kind::Timeout, {}, std::move(message), {}, {}, 0, 0, delivery};
}

BackendError BackendError::type(QString message)
{
    return BackendError{Kind::Type, {}, std::move(message), {}, {}, 0};
}

int BackendError::rateLimitWaitSeconds() const
{
    // An hour at most: a figure beyond that is not a wait the user can sit out.
    constexpr int longest = 3600;
    if (retryAfterSeconds > 0) {
        return std::min(retryAfterSeconds, longest);
    }
    static const QRegularExpression named(QStringLiteral("after (\\d{1,6}) seconds?"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (const auto match = named.match(message); match.hasMatch()) {
        return std::clamp(match.captured(1).toInt(), 1, longest);
    }
    return 60;
}

QString BackendError::toString() const
{
    QString kindName;
    switch (kind) {
    case Kind::Query:
        kindName = QStringLiteral("query error");
        break;
    case Kind::Auth:
        kindName = QStringLiteral("auth error");
        break;
    case Kind::Socket:
        kindName = QStringLiteral("socket error");
        break;
    case Kind::Timeout:
        kindName = QStringLiteral("time-out");
        break;
    case Kind::Type:
        kindName = QStringLiteral("type error");
        break;
    }
    QString text = kindName;
    if (!code.isEmpty()) {
        text += QStringLiteral(" ") + code;
    }
    text += QStringLiteral(": ") + message;
    if (!details.isEmpty()) {
        text += QStringLiteral(" (") + details + QStringLiteral(")");
    }
    if (delivery == Delivery::AnswerLost) {
        text += QStringLiteral(" [sent, answer lost]");
    } else if ((kind == Kind::Socket || kind == Kind::Timeout) && delivery == Delivery::NotSent) {
        text += QStringLiteral(" [not sent]");
    }
    return text;
}

BackendException::BackendException(BackendError error)
    : m_error(std::move(error))
    , m_what(m_error.toString().toUtf8())
{}
