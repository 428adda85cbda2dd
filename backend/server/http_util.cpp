#include "http_util.h"

#include <httplib.h>

#include <QJsonDocument>

namespace {

QJsonValue textOrNull(const std::string &text)
{
    return text.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(text));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string percentDecode(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

namespace Http {

QueryParams queryParams(const httplib::Request &req)
{
    QueryParams params;
    const auto mark = req.target.find('?');
    if (mark == std::string::npos) {
        return params;
    }
    const std::string query = req.target.substr(mark + 1);
    size_t start = 0;
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            if (equals == std::string::npos) {
                params.emplace(percentDecode(pair), std::string());
            } else {
                params.emplace(percentDecode(pair.substr(0, equals)),
                               percentDecode(pair.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return params;
}

std::string queryValue(const QueryParams &params, const std::string &key)
{
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

void sendJson(httplib::Response &res, int status, const QJsonObject &body)
{
    res.status = status;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json; charset=utf-8");
}

void sendRestError(httplib::Response &res, int status, const std::string &code,
                   const std::string &message, const std::string &details, const std::string &hint)
{
    sendJson(res, status,
             QJsonObject{{QStringLiteral("code"), QString::fromStdString(code)},
                         {QStringLiteral("message"), QString::fromStdString(message)},
                         {QStringLiteral("details"), textOrNull(details)},
                         {QStringLiteral("hint"), textOrNull(hint)}});
}

void sendAuthError(httplib::Response &res, int status, const std::string &errorCode,
                   const std::string &message)
{
    sendJson(res, status,
             QJsonObject{{QStringLiteral("code"), status},
                         {QStringLiteral("error_code"), QString::fromStdString(errorCode)},
                         {QStringLiteral("msg"), QString::fromStdString(message)}});
}

} // namespace Http
