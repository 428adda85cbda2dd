#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// What went wrong with a backend request, as a value. The kinds are those that the
// application's error texts tell apart.
class BackendError
{
public:
    enum class Kind {
        Query,   // an error response of the REST API or a procedure (code, message, details)
        Auth,    // an error response of the auth service, or no session where one is needed
        Socket,  // the connection failed or broke off
        Timeout, // the request's own time limit passed first
        Type,    // a response or a value of an unexpected kind
    };
    // How far a request that got no answer went (Socket and Timeout errors): whether the server
    // may have acted on it.
    enum class Delivery {
        Answered,  // an answer came (or the error is not about the way there)
        NotSent,   // the request never reached the server: no connection, or it did not go out
        AnswerLost // the request went out (all or a part) and its answer was lost on the way:
                   // the server may have acted on it
    };

    Kind kind = Kind::Query;
    QString code;    // Query: SQLSTATE or API code; Auth: the service's error_code
    QString message; // as the server wrote it
    QString details;
    QString hint;
    int httpStatus = 0; // 0 when no response arrived
    // The Retry-After of a refused request (429), in whole seconds; 0 when none was sent.
    int retryAfterSeconds = 0;
    Delivery delivery = Delivery::Answered;

    static BackendError query(int httpStatus, QString code, QString message, QString details = {},
                              QString hint = {});
    static BackendError auth(int httpStatus, QString code, QString message);
    static BackendError socket(QString message, Delivery delivery = Delivery::NotSent);
    static BackendError timeout(QString message, Delivery delivery = Delivery::NotSent);
    static BackendError type(QString message);

    bool isQuery() const { return kind == Kind::Query; }
    bool isAuth() const { return kind == Kind::Auth; }
    bool isSocket() const { return kind == Kind::Socket; }
    bool isTimeout() const { return kind == Kind::Timeout; }
    bool isType() const { return kind == Kind::Type; }
    // The server refused the request for coming too often (429).
    bool isRateLimited() const { return httpStatus == 429; }
    // The server refused the request for its size (413): what it takes is less.
    bool isTooLarge() const { return httpStatus == 413; }
    // The request went out and its answer was lost: a write may have taken effect.
    bool isAnswerLost() const { return delivery == Delivery::AnswerLost; }
    // The request never reached the server: nothing it asked for happened.
    bool isNotSent() const { return delivery == Delivery::NotSent; }
    // How long a rate-limited request asks to wait, in whole seconds: its Retry-After, else the
    // seconds its message names ("...only request this after 45 seconds."), else 60.
    int rateLimitWaitSeconds() const;

    // One line for logs and debugging: the kind, the code and the message.
    QString toString() const;
};

// Carries a BackendError through code that reads a response step by step; the operation that
// started the request catches it and turns it into its result.
class BackendException : public std::exception
{
public:
    explicit BackendException(BackendError error);
    const BackendError &error() const { return m_error; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    BackendError m_error;
    QByteArray m_what;
};
