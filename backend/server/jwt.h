#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// HS256 tokens, as the hosted backend issues them for sessions and for the anonymous key.
namespace Jwt {

QByteArray sign(const QJsonObject &claims, const QByteArray &secret);

// HMAC-SHA256 of data with key; empty when OpenSSL fails.
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);

enum class Failure { None, Malformed, BadSignature, Expired };

struct Verified
{
    Failure failure = Failure::Malformed;
    QJsonObject claims; // set when failure is None
};

// Checks the form, the algorithm, the signature and "exp" (against nowSeconds).
Verified verify(const QByteArray &token, const QByteArray &secret, qint64 nowSeconds);

} // namespace Jwt
