#include "jwt.h"

#include <QJsonDocument>
#include <QList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

namespace Jwt {

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()),
              reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), out,
              &length)) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(out), int(length));
}

QByteArray sign(const QJsonObject &claims, const QByteArray &secret)
{
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("HS256")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    const QByteArray signingInput =
        QJsonDocument(header).toJson(QJsonDocument::Compact).toBase64(base64Url) + '.' +
        QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(base64Url);
    return signingInput + '.' + hmacSha256(secret, signingInput).toBase64(base64Url);
}

Verified verify(const QByteArray &token, const QByteArray &secret, qint64 nowSeconds)
{
    Verified result;
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) {
        return result;
    }
    const auto header =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding));
    if (!header.isObject() ||
        header.object().value(QStringLiteral("alg")).toString() != QStringLiteral("HS256")) {
        return result;
    }
    const QByteArray expected = hmacSha256(secret, parts[0] + '.' + parts[1]);
    const QByteArray given = QByteArray::fromBase64(parts[2], QByteArray::Base64UrlEncoding);
    if (expected.isEmpty() || given.size() != expected.size() ||
        CRYPTO_memcmp(given.constData(), expected.constData(), size_t(expected.size())) != 0) {
        result.failure = Failure::BadSignature;
        return result;
    }
    const auto payload =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding));
    if (!payload.isObject()) {
        return result;
    }
    const QJsonObject claims = payload.object();
    const QJsonValue exp = claims.value(QStringLiteral("exp"));
    if (!exp.isDouble() || qint64(exp.toDouble()) <= nowSeconds) {
        result.failure = Failure::Expired;
        return result;
    }
    result.failure = Failure::None;
    result.claims = claims;
    return result;
}

} // namespace Jwt
