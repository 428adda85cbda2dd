#pragma once

#include "pg.h"
#include "rate_limits.h"

#include <QByteArray>
#include <QJsonObject>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

struct ServerConfig
{
    std::string conninfo;
    std::string host = "127.0.0.1";
    int port = 0;
    QByteArray jwtSecret;
    qint64 jwtExpirySeconds = 3600;
    // A connection takes a thread for as long as it is open (a kept one up to 2 s after its
    // last request): room for a class of 200 whose time is up, with two connections each.
    int threads = 512;
    int databaseConnections = 16;
    // Where mailed links may send the browser (Redirects): the site address is the default
    // target, the patterns allow further ones.
    std::string siteUrl = "http://127.0.0.1:3000";
    std::vector<std::string> redirectPatterns = {"http://127.0.0.1:*", "http://127.0.0.1:*/**",
                                                 "http://localhost:*", "http://localhost:*/**"};
    // The auth service's rate limits (the hosted defaults unless changed).
    RateLimits::Settings rateLimits;
};

// The subset of the hosted backend's HTTP API that the client uses: /auth/v1 (accounts and
// sessions), /rest/v1/<table> (tables under row-level security) and /rest/v1/rpc/<name>.
class BackendServer
{
public:
    explicit BackendServer(ServerConfig config);

    void install(httplib::Server &server);
    void setPublicUrl(std::string url) { m_publicUrl = std::move(url); }

    static QByteArray makeAnonKey(const QByteArray &secret);

private:
    // Who calls: the database role to run as and the claims that the access rules read.
    struct Caller
    {
        std::string role;
        QJsonObject claims;
        std::string claimsJson;
    };

    struct FunctionInfo
    {
        bool returnsSet = false;
        bool returnsComposite = false;
        bool returnsVoid = false;
        std::vector<std::string> argNames;
        std::vector<std::string> argTypes;
        int defaults = 0;
    };

    // REST
    std::optional<Caller> restCaller(const httplib::Request &req, httplib::Response &res);
    void handleTable(const httplib::Request &req, httplib::Response &res);
    void handleRpc(const httplib::Request &req, httplib::Response &res);
    std::optional<std::vector<std::string>> tableColumns(PgConnection &conn,
                                                         const std::string &table);
    std::optional<FunctionInfo> functionInfo(PgConnection &conn, const std::string &name);

    // Auth
    bool checkApiKey(const httplib::Request &req, httplib::Response &res);
    std::optional<QJsonObject> bearerUserClaims(const httplib::Request &req,
                                                httplib::Response &res);
    void handleSignup(const httplib::Request &req, httplib::Response &res);
    void handleToken(const httplib::Request &req, httplib::Response &res);
    void handleUser(const httplib::Request &req, httplib::Response &res);
    void handleUpdateUser(const httplib::Request &req, httplib::Response &res);
    void handleLogout(const httplib::Request &req, httplib::Response &res);
    void handleResend(const httplib::Request &req, httplib::Response &res);
    void handleRecover(const httplib::Request &req, httplib::Response &res);
    void handleVerify(const httplib::Request &req, httplib::Response &res, bool fromLink);

    std::optional<QJsonObject> userJson(PgConnection &conn, const std::string &userId);
    // Issues an access token of the session with refreshToken (a new random one when empty),
    // kept as the session's current token when store is set; empty on failure.
    std::optional<QJsonObject> issueSession(PgConnection &conn, const std::string &userId,
                                            const std::string &sessionId,
                                            std::string refreshToken = {}, bool store = true);
    std::string writeMail(PgConnection &conn, const std::string &email, const std::string &type,
                          const std::string &redirectTo, std::string *tokenHashOut);
    // The redirect_to of a request when it is allowed, else the site address.
    std::string redirectTarget(const httplib::Request &req) const;
    // Takes one request of the client's bucket; false (answered 429) when it is empty.
    bool withinLimit(RateLimits::Bucket bucket, const httplib::Request &req,
                     httplib::Response &res);
    // Takes one e-mail to address (sent, or withheld when nobody is there to mail); false
    // (answered 429) when that is refused.
    bool emailWithinLimit(const std::string &address, httplib::Response &res,
                          RateLimits::Mail mail = RateLimits::Mail::Sent);
    // A mail with a link that carries a new token of an account: the query that finds the
    // account by its address ($1), the mail's type, and the statement that keeps the token's
    // hash on the account ($1 the account's id, $2 the hash).
    struct AccountMail
    {
        const char *findAccount;
        const char *type;
        const char *keepToken;
    };
    // Mails email's account when there is one, within the client's and the address's limits;
    // false when it has answered instead (429, 503).
    bool mailAccountLink(const httplib::Request &req, httplib::Response &res,
                         const std::string &email, const AccountMail &mail);
    // Whether the session that the claims name still exists (sign-out ends it).
    bool sessionExists(PgConnection &conn, const QJsonObject &claims);

    ServerConfig m_config;
    PgPool m_pool;
    RateLimits::Limiter m_limits;
    std::string m_publicUrl;

    std::mutex m_cacheMutex;
    std::map<std::string, std::vector<std::string>> m_columns;
    std::map<std::string, FunctionInfo> m_functions;
};
