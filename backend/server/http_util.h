#pragma once

#include <QJsonObject>

#include <map>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace Http {

using QueryParams = std::multimap<std::string, std::string>;

// The parameters of the request's URL only (never a form body), percent-decoded.
QueryParams queryParams(const httplib::Request &req);
std::string queryValue(const QueryParams &params, const std::string &key);

// The REST error body: code, message, details and hint (null when empty).
void sendRestError(httplib::Response &res, int status, const std::string &code,
                   const std::string &message, const std::string &details, const std::string &hint);

// The auth service's error body: code (the status), error_code and msg.
void sendAuthError(httplib::Response &res, int status, const std::string &errorCode,
                   const std::string &message);

void sendJson(httplib::Response &res, int status, const QJsonObject &body);

} // namespace Http
