// /auth/v1: e-mail and password accounts with confirmation, sessions of an access token (HS256)
// and a rotating refresh token. Messages the client depends on use the hosted service's
// wording ("Invalid login credentials", "Email not confirmed"). No mail is sent: messages go
// to auth.mail_outbox.

#include "backend_server.h"
#include "http_util.h"
#include "jwt.h"
#include "redirects.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <openssl/rand.h>

namespace {

// Name of the claim that tells the two kinds of token apart. The API key and the user access
// tokens are signed with the same secret, so a good signature alone does not say which one
// arrived: checkApiKey insists on "anon" and bearerUserClaims on "authenticated".
const QString kRole = QStringLiteral("role");

// Makes the clear text of a new refresh or mail token. An empty string means the random generator
// failed, and issueSession and writeMail pass that on to their callers as a failure.
std::string randomToken()
{
    // 24 bytes become 24 / 3 * 4 = 32 base64 characters with no padding. The URL alphabet lets the
    // token stand in a link or a fragment without further encoding.
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// Digest under which refresh, confirmation and recovery tokens are looked up in the auth tables.
// It has no salt, unlike the password hashes made by crypt, because a token must give the same
// digest each time for its row to be found by equality.
std::string sha256Hex(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A body that is not JSON, or is JSON but not an object, gives an empty object. The handlers
// therefore need no parse error of their own: the fields are missing and the usual checks on them
// refuse the request.
QJsonObject parseObject(const std::string &body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// A missing field and one that is not a string both read as an empty string. Surrounding white
// space is cut, which is why the handlers read passwords directly from the object instead: there a
// leading or trailing space counts.
std::string textField(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString().trimmed().toStdString();
}

bool plausibleEmail(const std::string &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return email.size() <= 255 && pattern.match(QString::fromStdString(email)).hasMatch();
}

std::string lower(std::string text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

// What a sign-up of a registered address answers: the shape of a new, unconfirmed user with a
// new id and nothing of the existing account.
QJsonObject disguisedUser(const std::string &email, const QJsonObject &metadata)
{
    // Taken once, so that the sent, created and updated times of the made-up user are the same
    // instant.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return QJsonObject{
        {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("email"), QString::fromStdString(email)},
        {QStringLiteral("email_confirmed_at"), QJsonValue::Null},
        {QStringLiteral("confirmed_at"), QJsonValue::Null},
        {QStringLiteral("confirmation_sent_at"), now},
        {QStringLiteral("recovery_sent_at"), QJsonValue::Null},
        {QStringLiteral("last_sign_in_at"), QJsonValue::Null},
        {QStringLiteral("app_metadata"),
         QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")},
                     {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}}},
        {QStringLiteral("user_metadata"), metadata},
        {QStringLiteral("identities"), QJsonArray()},
        {QStringLiteral("created_at"), now},
        {QStringLiteral("updated_at"), now}};
}

// A password below the minimum length, with the reasons the hosted service gives
// (https://supabase.com/docs/guides/auth/password-security).
void sendWeakPassword(httplib::Response &res)
{
    // Built by hand instead of with Http::sendAuthError because the body carries an extra
    // weak_password object with the reasons. Sign-up and password change share it, so the length
    // in the message has to agree with the check in both handlers.
    Http::sendJson(
        res, 422,
        QJsonObject{
            {QStringLiteral("code"), 422},
            {QStringLiteral("error_code"), QStringLiteral("weak_password")},
            {QStringLiteral("msg"), QStringLiteral("Password should be at least 6 characters.")},
            {QStringLiteral("weak_password"),
             QJsonObject{{QStringLiteral("reasons"), QJsonArray{QStringLiteral("length")}}}}});
}

// An access token of a session that has ended (signed out, or its refresh token reused).
void sendSessionNotFound(httplib::Response &res)
{
    Http::sendAuthError(res, 403, "session_not_found",
                        "Session from session_id claim in JWT does not exist");
}

// Answers both a connection that cannot be made and a query that fails where the handler has
// nothing more exact to say.
void sendDatabaseUnavailable(httplib::Response &res)
{
    Http::sendAuthError(res, 503, "unexpected_failure", "Database unavailable");
}

} // namespace

// The pool and the limits are built from m_config, not from the parameter, which has been moved
// from by then. Members are initialised in the order the class declares them, so m_config has to
// stay declared ahead of the other two.
BackendServer::BackendServer(ServerConfig config)
    : m_config(std::move(config))
    , m_pool(m_config.conninfo, m_config.databaseConnections)
    , m_limits(m_config.rateLimits)
{}

namespace {

// A 429 in the hosted shape (https://supabase.com/docs/guides/auth/rate-limits): the error
// body and how many seconds to wait in Retry-After.
void sendRateLimited(httplib::Response &res, const RateLimits::Refusal &refusal)
{
    Http::sendAuthError(res, 429, refusal.errorCode, refusal.message);
    res.set_header("Retry-After", std::to_string(refusal.retryAfterSeconds));
}

// The refresh token that replaces parent: derived from it with the server's secret, so that a
// client that sends parent again within the reuse interval gets the same one back without the
// server keeping any token in the clear.
std::string childRefreshToken(const std::string &parent, const QByteArray &secret)
{
    // The prefix keeps these digests apart from other uses of the same secret, such as the signing
    // of access tokens. The result depends on parent and secret alone, so a later call with the
    // same parent gives the same child, and changing the secret breaks that link.
    const QByteArray derived =
        Jwt::hmacSha256(secret, "refresh-token:" + QByteArray::fromStdString(parent));
    // Cut to 24 bytes and encoded as in randomToken, so a derived token has the same 32-character
    // form as a random one.
    return derived.left(24)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

} // namespace

// Limit per client address. False means the 429 has already been written to res, so the caller
// must return without touching the answer. Handlers call it after their cheap checks of the input
// where they have such checks, so that a malformed request does not use up an attempt.
bool BackendServer::withinLimit(RateLimits::Bucket bucket, const httplib::Request &req,
                                httplib::Response &res)
{
    if (const auto refused = m_limits.take(bucket, req.remote_addr)) {
        sendRateLimited(res, *refused);
        return false;
    }
    return true;
}

// Limit per mail address, whichever client asks. The caller has to say whether a mail will really
// go out (Sent) or is being held back (Withheld), so it can be called only after the account has
// been looked up. False means the 429 is already written.
bool BackendServer::emailWithinLimit(const std::string &address, httplib::Response &res,
                                     RateLimits::Mail mail)
{
    if (const auto refused = m_limits.takeEmail(address, mail)) {
        sendRateLimited(res, *refused);
        return false;
    }
    return true;
}

// Tells whether the session named in an access token is still open. A signed token stays valid
// until its expiry, so this lookup is what makes a sign-out take effect earlier. Revoked rows
// count too: rotation leaves them in place, and a session ends by having its rows deleted.
bool BackendServer::sessionExists(PgConnection &conn, const QJsonObject &claims)
{
    const QString sessionId = claims.value(QStringLiteral("session_id")).toString();
    // A missing or malformed claim is turned away here, since the cast to uuid in the query would
    // otherwise raise a database error.
    if (QUuid::fromString(sessionId).isNull()) {
        return false;
    }
    // A session has one row for each refresh token it has gone through, so limit 1 keeps the row
    // count at 0 or 1 for the test below.
    const auto found =
        conn.exec("select 1 from auth.refresh_tokens where session_id = $1::uuid limit 1",
                  {sessionId.toStdString()});
    return found.ok() && found.rows() == 1;
}

// Makes the key that checkApiKey accepts. It carries no sub and the role "anon", so
// bearerUserClaims refuses it as a user's token. It has to be signed with the secret the server is
// configured with.
QByteArray BackendServer::makeAnonKey(const QByteArray &secret)
{
    // The lifetime is 10 * 365 * 24 * 3600 = 315,360,000 seconds, ten years without leap days.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return Jwt::sign(QJsonObject{{QStringLiteral("iss"), QStringLiteral("tundro-local")},
                                 {kRole, QStringLiteral("anon")},
                                 {QStringLiteral("iat"), now},
                                 {QStringLiteral("exp"), now + 10LL * 365 * 24 * 3600}},
                     secret);
}

// Gate that the JSON endpoints pass first. The key may come in the apikey header or, when that is
// absent or empty, in the query string. False means the 401 has been written and the handler must
// return.
bool BackendServer::checkApiKey(const httplib::Request &req, httplib::Response &res)
{
    std::string key = req.get_header_value("apikey");
    if (key.empty()) {
        key = Http::queryValue(Http::queryParams(req), "apikey");
    }
    if (key.empty()) {
        Http::sendJson(res, 401,
                       QJsonObject{{QStringLiteral("message"),
                                    QStringLiteral("No API key found in request")}});
        return false;
    }
    const auto verified = Jwt::verify(QByteArray::fromStdString(key), m_config.jwtSecret,
                                      QDateTime::currentSecsSinceEpoch());
    // The role matters as much as the signature: a user's access token is signed with the same
    // secret and would verify here, but its role is "authenticated".
    if (verified.failure != Jwt::Failure::None ||
        verified.claims.value(kRole).toString() != QStringLiteral("anon")) {
        Http::sendJson(res, 401,
                       QJsonObject{{QStringLiteral("message"), QStringLiteral("Invalid API key")}});
        return false;
    }
    return true;
}

// Gets the claims of a signed-in user from the Authorization header, or writes the refusal to res
// and returns nothing. No database is consulted, so a handler that needs the session to be still
// open has to call sessionExists afterwards. On success sub is known not to be empty.
std::optional<QJsonObject> BackendServer::bearerUserClaims(const httplib::Request &req,
                                                           httplib::Response &res)
{
    const std::string authorization = req.get_header_value("Authorization");
    // rfind with position 0 tests whether the header starts with the scheme. The space is part of
    // it, so the token begins at index 7.
    if (authorization.rfind("Bearer ", 0) != 0) {
        Http::sendAuthError(res, 401, "no_authorization", "This endpoint requires a Bearer token");
        return std::nullopt;
    }
    const auto verified = Jwt::verify(QByteArray::fromStdString(authorization.substr(7)),
                                      m_config.jwtSecret, QDateTime::currentSecsSinceEpoch());
    // A token that does not verify is forbidden (403), as the hosted service answers.
    if (verified.failure == Jwt::Failure::Expired) {
        Http::sendAuthError(res, 403, "bad_jwt",
                            "invalid JWT: unable to parse or verify signature, token has invalid "
                            "claims: token is expired");
        return std::nullopt;
    }
    // A valid signature is not enough. An API key sent as the bearer token fails on its role, and
    // a token without sub would leave the handlers with no user to look up.
    if (verified.failure != Jwt::Failure::None ||
        verified.claims.value(kRole).toString() != QStringLiteral("authenticated") ||
        verified.claims.value(QStringLiteral("sub")).toString().isEmpty()) {
        Http::sendAuthError(res, 403, "bad_jwt",
                            "invalid JWT: unable to parse or verify signature, token is malformed");
        return std::nullopt;
    }
    return verified.claims;
}

// Loads the public view of a user. The JSON is put together by PostgreSQL from named columns, so
// the password hash and the token digests stay out of answers; a new column appears to clients
// once it is added here. No result stands for an unknown id as well as for a failed query.
std::optional<QJsonObject> BackendServer::userJson(PgConnection &conn, const std::string &userId)
{
    const auto result = conn.exec(
        "select json_build_object('id', id, 'aud', aud, 'role', role, 'email', email, "
        "'email_confirmed_at', email_confirmed_at, 'confirmed_at', email_confirmed_at, "
        "'confirmation_sent_at', confirmation_sent_at, 'recovery_sent_at', recovery_sent_at, "
        "'last_sign_in_at', last_sign_in_at, 'app_metadata', raw_app_meta_data, "
        "'user_metadata', raw_user_meta_data, 'created_at', created_at, "
        "'updated_at', updated_at)::text from auth.users where id = $1::uuid",
        {userId});
    if (!result.ok() || result.rows() != 1) {
        return std::nullopt;
    }
    return parseObject(result.value(0, 0));
}

// Builds the session answer: a signed access token, a refresh token and the user. An empty
// refreshToken asks for a random one; a rotation passes the derived child instead. With store
// false no row is written, for a child that is already in the table. Nothing is returned if the
// user, the random bytes or the insert fails, and the caller chooses the answer and ends its own
// transaction.
std::optional<QJsonObject> BackendServer::issueSession(PgConnection &conn,
                                                       const std::string &userId,
                                                       const std::string &sessionId,
                                                       std::string refreshToken, bool store)
{
    // Loaded before anything is written, so a missing user leaves no refresh token behind. Its
    // e-mail and metadata are also copied into the claims, which therefore show the account as it
    // was when the token was issued.
    const auto user = userJson(conn, userId);
    if (!user) {
        return std::nullopt;
    }
    if (refreshToken.empty()) {
        refreshToken = randomToken();
    }
    if (refreshToken.empty()) {
        return std::nullopt;
    }
    // The table gets the digest, while the clear token goes out in the answer. After this row
    // exists sessionExists finds the session.
    if (store && !conn.exec("insert into auth.refresh_tokens (token_hash, user_id, session_id) "
                            "values ($1, $2::uuid, $3::uuid)",
                            {sha256Hex(refreshToken), userId, sessionId})
                      .ok()) {
        return std::nullopt;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Kept in a variable because the exp claim and expires_at in the answer must agree. With an
    // expiry of 3600 seconds, a token issued at 1000 carries 4600 in both places.
    const qint64 expiresAt = now + m_config.jwtExpirySeconds;
    const QJsonObject claims{
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("iss"), QString::fromStdString(m_publicUrl + "/auth/v1")},
        {QStringLiteral("sub"), QString::fromStdString(userId)},
        {QStringLiteral("email"), user->value(QStringLiteral("email"))},
        {QStringLiteral("app_metadata"), user->value(QStringLiteral("app_metadata"))},
        {QStringLiteral("user_metadata"), user->value(QStringLiteral("user_metadata"))},
        {kRole, QStringLiteral("authenticated")},
        {QStringLiteral("aal"), QStringLiteral("aal1")},
        {QStringLiteral("session_id"), QString::fromStdString(sessionId)},
        {QStringLiteral("iat"), now},
        {QStringLiteral("exp"), expiresAt}};
    return QJsonObject{{QStringLiteral("access_token"),
                        QString::fromLatin1(Jwt::sign(claims, m_config.jwtSecret))},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), m_config.jwtExpirySeconds},
                       {QStringLiteral("expires_at"), expiresAt},
                       {QStringLiteral("refresh_token"), QString::fromStdString(refreshToken)},
                       {QStringLiteral("user"), *user}};
}

// Creates a token, queues the mail holding its link and hands back the clear token, with its
// digest in *tokenHashOut. The pointer must not be null and is written even when the insert fails.
// An empty return value means failure. Storing the digest with the account is left to the caller,
// since the column depends on the kind of mail.
std::string BackendServer::writeMail(PgConnection &conn, const std::string &email,
                                     const std::string &type, const std::string &redirectTo,
                                     std::string *tokenHashOut)
{
    const std::string token = randomToken();
    *tokenHashOut = sha256Hex(token);
    // The link leads to the GET form of handleVerify, which reads back these three parameters.
    QUrl link(QString::fromStdString(m_publicUrl + "/auth/v1/verify"));
    QString query = QStringLiteral("token=") + QString::fromStdString(token) +
                    QStringLiteral("&type=") + QString::fromStdString(type);
    // Percent-encoded because a target with its own "&" or "#" would otherwise end the parameter
    // early. The token needs no encoding, as its alphabet is already fit for URLs.
    query += QStringLiteral("&redirect_to=") +
             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(redirectTo)));
    link.setQuery(query);
    const auto result =
        conn.exec("insert into auth.mail_outbox (email, type, token, link) values ($1, $2, $3, $4)",
                  {email, type, token, link.toString(QUrl::FullyEncoded).toStdString()});
    return result.ok() ? token : std::string();
}

// Settles where a link may lead, from the redirect_to of the request and the configured site and
// patterns. It runs when the mail is written and again when the link is opened, because the query
// of a link can be changed in between.
std::string BackendServer::redirectTarget(const httplib::Request &req) const
{
    return Redirects::effective(Http::queryValue(Http::queryParams(req), "redirect_to"),
                                m_config.siteUrl, m_config.redirectPatterns);
}

// Creates an unconfirmed account and queues its confirmation mail. No session is given: the answer
// is the user alone, and tokens come from handleVerify once the link is used. The account, the
// mail and the token digest are written in one transaction, so a refusal or failure along the way
// leaves the address free for another try.
void BackendServer::handleSignup(const httplib::Request &req, httplib::Response &res)
{
    if (!checkApiKey(req, res)) {
        return;
    }
    const QJsonObject body = parseObject(req.body);
    const std::string email = lower(textField(body, "email"));
    const std::string password = body.value(QStringLiteral("password")).toString().toStdString();
    if (!plausibleEmail(email)) {
        Http::sendAuthError(res, 400, "validation_failed",
                            "Unable to validate email address: invalid format");
        return;
    }
    if (password.size() < 6) {
        sendWeakPassword(res);
        return;
    }
    const QJsonValue data = body.value(QStringLiteral("data"));
    // Anything but an object in data is replaced by {}, so the cast to jsonb below gets an object
    // whatever the client sent.
    const std::string metadata = QJsonDocument(data.isObject() ? data.toObject() : QJsonObject())
                                     .toJson(QJsonDocument::Compact)
                                     .toStdString();
    const std::string redirectTo = redirectTarget(req);
    // Placed after the input checks and before the database work, so that malformed requests cost
    // no attempt and refused ones cost no password hashing.
    if (!withinLimit(RateLimits::Bucket::SignInSignUp, req, res)) {
        return;
    }

    auto conn = m_pool.acquire();
    if (!conn->ensureConnected()) {
        sendDatabaseUnavailable(res);
        return;
    }
    // A registered address, confirmed or not, is answered as a new sign-up would be, with a
    // made-up user, and the account is left as it is (no mail, no new password). With
    // confirmation on, the hosted service does the same so that sign-up does not tell who has
    // an account (https://supabase.com/docs/reference/javascript/auth-signup).
    const auto known = conn->exec(
        "select email_confirmed_at is not null from auth.users where email = $1", {email});
    if (!known.ok()) {
        sendDatabaseUnavailable(res);
        return;
    }
    const auto madeUpUser = [&] {
        Http::sendJson(res, 200,
                       disguisedUser(email, data.isObject() ? data.toObject() : QJsonObject()));
    };
    // An address that is known but not confirmed passes this test and goes on to the insert, where
    // the conflict leads to the branch for a repeated sign-up.
    if (known.rows() == 1 && known.value(0, 0) == "t") {
        // A confirmed address is never mailed at sign-up, so no e-mail limit applies: the
        // answer comes at once, after the same hashing as a new account's.
        conn->exec("select extensions.crypt($1, extensions.gen_salt('bf'))", {password});
        madeUpUser();
        return;
    }
    // Opens the transaction that holds the new account until its mail is queued. Each return from
    // here on has to roll back or commit first, or the pooled connection would go back with the
    // transaction still open.
    conn->command("begin");
    // The password is hashed whether or not the address is taken, so that the answer takes
    // as long either way.
    auto inserted =
        conn->exec("insert into auth.users (email, encrypted_password, raw_user_meta_data) "
                   "values ($1, extensions.crypt($2, extensions.gen_salt('bf')), $3::jsonb) "
                   "on conflict (email) do nothing returning id::text",
                   {email, password, metadata});
    if (!inserted.ok()) {
        conn->command("rollback");
        // 23514 is PostgreSQL's check_violation. Other states are reported as a server error
        // below.
        if (inserted.sqlState() == "23514") {
            // The sign-up rules of the schema refused the account (a role that cannot be
            // chosen at sign-up): a refusal of the request, as the hosted service answers one.
            Http::sendAuthError(res, 400, "validation_failed",
                                "Sign-up refused: the role must be student or teacher");
            return;
        }
        Http::sendAuthError(res, 500, "unexpected_failure", "Database error saving new user");
        return;
    }
    // A new address is mailed; a second sign-up of an unconfirmed one keeps the address's
    // interval as a mail would (so that within it both are refused alike) but sends nothing and
    // spends nothing of the project's e-mail budget.
    if (inserted.rows() != 1) {
        conn->command("rollback");
        if (emailWithinLimit(email, res, RateLimits::Mail::Withheld)) {
            madeUpUser();
        }
        return;
    }
    // Asked while the insert is still uncommitted. On a refusal the rollback removes the account,
    // so no user remains who was never sent a link.
    if (!emailWithinLimit(email, res, RateLimits::Mail::Sent)) {
        conn->command("rollback");
        return;
    }
    const std::string userId = inserted.value(0, 0);
    std::string tokenHash;
    // The order matters: writeMail fills tokenHash, which the update then stores, and ||
    // guarantees that it runs first. The rollback below takes back the queued mail too, so no link
    // goes out whose digest was not saved.
    if (writeMail(*conn, email, "signup", redirectTo, &tokenHash).empty() ||
        !conn->exec("update auth.users set confirmation_token = $2, confirmation_sent_at = now() "
                    "where id = $1::uuid",
                    {userId, tokenHash})
             .ok()) {
        conn->command("rollback");
        Http::sendAuthError(res, 500, "unexpected_failure", "Error sending confirmation email");
        return;
    }
    // Read before the commit on the same connection, so it sees the row as this transaction has
    // just written it, confirmation_sent_at included.
    const auto user = userJson(*conn, userId);
    conn->command("commit");
    if (!user) {
        Http::sendAuthError(res, 500, "unexpected_failure", "Database error loading user");
        return;
    }
    Http::sendJson(res, 200, *user);
}

// Issues sessions for two grants. "password" starts a new session; "refresh_token" continues one
// by swapping the token for its successor. The grant is taken from the query string and the
// credentials from the JSON body.
void BackendServer::handleToken(const httplib::Request &req, httplib::Response &res)
{
    if (!checkApiKey(req, res)) {
        return;
    }
    const std::string grant = Http::queryValue(Http::queryParams(req), "grant_type");
    const QJsonObject body = parseObject(req.body);
    auto conn = m_pool.acquire();
    if (!conn->ensureConnected()) {
        sendDatabaseUnavailable(res);
        return;
    }
    if (grant == "password") {
        if (!withinLimit(RateLimits::Bucket::SignInSignUp, req, res)) {
            return;
        }
        const std::string email = lower(textField(body, "email"));
        const std::string password =
            body.value(QStringLiteral("password")).toString().toStdString();
        // A missing account costs the same hash as a wrong password.
        const auto result =
            conn->exec("select u.id::text, u.email_confirmed_at is not null, "
                       "u.encrypted_password = extensions.crypt($2, u.encrypted_password) "
                       "from (select null) as _ left join auth.users u on u.email = $1",
                       {email, password});
        if (!result.ok()) {
            sendDatabaseUnavailable(res);
            return;
        }
        // The left join starts from a one-row select, so there is a row even for an unknown
        // address, with u.id null. In that case crypt got a null salt and returned null without
        // hashing, which is why a hash is computed here.
        if (result.isNull(0, 0)) {
            conn->exec("select extensions.crypt($1, extensions.gen_salt('bf'))", {password});
            Http::sendAuthError(res, 400, "invalid_credentials", "Invalid login credentials");
            return;
        }
        // The answer is the same as for an unknown address, so the two cannot be told apart by the
        // message.
        if (result.value(0, 2) != "t") {
            Http::sendAuthError(res, 400, "invalid_credentials", "Invalid login credentials");
            return;
        }
        // Tested after the password, so that only someone who knows it learns that the account
        // exists and awaits confirmation.
        if (result.value(0, 1) != "t") {
            Http::sendAuthError(res, 400, "email_not_confirmed", "Email not confirmed");
            return;
        }
        const std::string userId = result.value(0, 0);
        // Done before the session is built, so that last_sign_in_at in the returned user is
        // already the time of this sign-in.
        conn->exec("update auth.users set last_sign_in_at = now() where id = $1::uuid", {userId});
        // A fresh session id for each sign-in. Sessions on other devices keep their own ids and
        // are not affected.
        const auto session = issueSession(
            *conn, userId, QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
        if (!session) {
            sendDatabaseUnavailable(res);
            return;
        }
        Http::sendJson(res, 200, *session);
        return;
    }
    if (grant == "refresh_token") {
        if (!withinLimit(RateLimits::Bucket::TokenRefresh, req, res)) {
            return;
        }
        const std::string token = textField(body, "refresh_token");
        // Worked out up front because both paths need it: the first use stores it as the new
        // token, and a repeated use checks whether it is still current.
        const std::string child = childRefreshToken(token, m_config.jwtSecret);
        // Revoking the old token and storing the new one belong together. If the second step
        // fails, the rollback makes the old token usable again and the client is not signed out.
        conn->command("begin");
        // Only one caller can turn a given token into a new one.
        const auto used = conn->exec(
            "update auth.refresh_tokens set revoked = true, updated_at = now() "
            "where token_hash = $1 and not revoked returning user_id::text, session_id::text",
            {sha256Hex(token)});
        if (!used.ok()) {
            conn->command("rollback");
            sendDatabaseUnavailable(res);
            return;
        }
        // First use. Say the client sends R1: the update revokes its row, and the child R2 is
        // stored under the same user and session. A parallel request with R1 waits for that row,
        // then finds it revoked, gets no row here and goes on to the reuse check.
        if (used.rows() == 1) {
            const auto session =
                issueSession(*conn, used.value(0, 0), used.value(0, 1), child, true);
            if (!session) {
                conn->command("rollback");
                Http::sendAuthError(res, 400, "refresh_token_not_found",
                                    "Invalid Refresh Token: Refresh Token Not Found");
                return;
            }
            conn->command("commit");
            Http::sendJson(res, 200, *session);
            return;
        }
        // A token rotated less than 10 s ago is accepted again and answered with the token that
        // replaced it, while that one is still the session's current one: two requests of one
        // client that raced, or an answer lost on the way
        // (https://supabase.com/docs/guides/auth/sessions#refresh-token-reuse-interval).
        const auto known =
            conn->exec("select p.user_id::text, p.session_id::text, "
                       "p.updated_at > now() - interval '10 seconds' and exists (select 1 from "
                       "auth.refresh_tokens c where c.token_hash = $2 and not c.revoked) "
                       "from auth.refresh_tokens p where p.token_hash = $1",
                       {sha256Hex(token), sha256Hex(child)});
        // R1 came again within 10 seconds and R2 has not been used yet. The client gets R2 once
        // more with a newly signed access token. Once R2 has itself been rotated the condition
        // fails, even inside the 10 seconds.
        if (known.ok() && known.rows() == 1 && known.value(0, 2) == "t") {
            // store is false because the row of the child was written by the request that first
            // used the parent.
            const auto session =
                issueSession(*conn, known.value(0, 0), known.value(0, 1), child, false);
            conn->command("commit");
            if (!session) {
                sendDatabaseUnavailable(res);
                return;
            }
            Http::sendJson(res, 200, *session);
            return;
        }
        if (known.ok() && known.rows() == 1) {
            // Used again later: whoever holds it may have stolen it, so the session ends.
            conn->exec("delete from auth.refresh_tokens where session_id = $1::uuid",
                       {known.value(0, 1)});
            // Committed although the request is refused: a rollback would bring the deleted
            // session back. With its rows gone, the other refresh tokens of the session are
            // unknown and sessionExists turns its access tokens away.
            conn->command("commit");
            Http::sendAuthError(res, 400, "refresh_token_already_used",
                                "Invalid Refresh Token: Already Used");
            return;
        }
        // Reached when the token is in no row or the lookup failed; there is nothing to keep.
        conn->command("rollback");
        Http::sendAuthError(res, 400, "refresh_token_not_found",
                            "Invalid Refresh Token: Refresh Token Not Found");
        return;
    }
    Http::sendAuthError(res, 400, "validation_failed", "unsupported_grant_type");
}

// Returns the signed-in user. The data is read from the table and not from the claims, so changes
// made since the token was issued are visible.
void BackendServer::handleUser(const httplib::Request &req, httplib::Response &res)
{
    if (!checkApiKey(req, res)) {
        return;
    }
    const auto claims = bearerUserClaims(req, res);
    if (!claims) {
        return;
    }
    auto conn = m_pool.acquire();
    if (!conn->ensureConnected()) {
        sendDatabaseUnavailable(res);
        return;
    }
    // Comes after the signature check, since the claims mean nothing until they are verified. It
    // refuses a token that has not expired but whose session was ended.
    if (!sessionExists(*conn, *claims)) {
        sendSessionNotFound(res);
        return;
    }
    const auto user =
        userJson(*conn, claims->value(QStringLiteral("sub")).toString().toStdString());
    if (!user) {
        Http::sendAuthError(res, 403, "user_not_found",
                            "User from sub claim in JWT does not exist");
        return;
    }
    Http::sendJson(res, 200, *user);
}

// Ends sessions by deleting their refresh tokens. It does not ask whether the caller's session is
// still open: deleting no rows is a success too, so a repeated logout is answered 204 like the
// first.
void BackendServer::handleLogout(const httplib::Request &req, httplib::Response &res)
{
    if (!checkApiKey(req, res)) {
        return;
    }
    const auto claims = bearerUserClaims(req, res);
    if (!claims) {
        return;
    }
    const std::string userId = claims->value(QStringLiteral("sub")).toString().toStdString();
    const std::string sessionId =
        claims->value(QStringLiteral("session_id")).toString().toStdString();
    std::string scope = Http::queryValue(Http::queryParams(req), "scope");
    // Without a scope every session of the user ends, not just the one that asked.
    if (scope.empty()) {
        scope = "global";
    }
    auto conn = m_pool.acquire();
    if (!conn->ensureConnected()) {
        sendDatabaseUnavailable(res);
        return;
    }
    // The sessions end: their refresh tokens go, and their access tokens are refused by the
    // auth service from now on.
    std::string sql = "delete from auth.refresh_tokens where user_id = $1::uuid";
    PgParams params = {userId};
    // "local" ends the caller's session and "others" ends the rest; any other value leaves the
    // statement as it is and ends them all. With sessions A, B and C and a token of A, "local"
    // deletes A and "others" deletes B and C. The column is compared as text, so a malformed
    // session id matches nothing instead of failing in a cast.
    if (scope == "local") {
        sql += " and session_id::text = $2";
        // Added together with its condition, because the number of parameters has to match the
        // placeholders in the statement.
        params.push_back(sessionId);
    } else if (scope == "others") {
        sql += " and session_id::text <> $2";
        params.push_back(sessionId);
    }
    if (!conn->exec(sql, params).ok()) {
        sendDatabaseUnavailable(res);
        return;
    }
    res.status = 204;
}

// Common part of resend and recover. The statements in mail have fixed shapes: findAccount takes
// the address as $1 and returns the id in its first column, and keepToken takes that id as $1 and
// the token digest as $2. False means the answer is already written; true leaves the caller to
// send its 200, whether or not a mail was queued.
bool BackendServer::mailAccountLink(const httplib::Request &req, httplib::Response &res,
                                    const std::string &email, const AccountMail &mail)
{
    if (!withinLimit(RateLimits::Bucket::EmailRequest, req, res)) {
        return false;
    }
    auto conn = m_pool.acquire();
    if (!conn->ensureConnected()) {
        sendDatabaseUnavailable(res);
        return false;
    }
    const auto user = conn->exec(mail.findAccount, {email});
    if (!user.ok()) {
        sendDatabaseUnavailable(res);
        return false;
    }
    // The answer is the same whether or not the address has such an account: at most one
    // request per address per interval; only a mail that goes out spends the budget.
    const bool mailed = user.rows() == 1;
    // Checked for unknown addresses too. If they were let through without it, a second request
    // within the interval would be refused for an existing account and accepted for a missing one,
    // and so tell them apart.
    if (!emailWithinLimit(email, res,
                          mailed ? RateLimits::Mail::Sent : RateLimits::Mail::Withheld)) {
        return false;
    }
    if (mailed) {
        std::string tokenHash;
        // The digest is stored after the mail has been queued, so a failed write leaves an earlier
        // link working. A successful one replaces the digest, and from then on only the newest
        // link is accepted.
        if (!writeMail(*conn, email, mail.type, redirectTarget(req), &tokenHash).empty()) {
            conn->exec(mail.keepToken, {user.value(0, 0), tokenHash});
        }
    }
    return true;
}

// Sends a new confirmation link for a sign-up. Type and address are checked before
// mailAccountLink, so a malformed request does not count against the limits.
void BackendServer::handleResend(const httplib::Request &req, httplib::Response &res)
{
    if (!checkApiKey(req, res)) {
        return;
    }
    const QJsonObject body = parseObject(req.body);
    const std::string type = textField(body, "type");
    const std::string email = lower(textField(body, "email"));
    if (type != "signup" || !plausibleEmail(email)) {
        Http::sendAuthError(res, 400, "validation_failed",
                            "Only an email address and type signup are supported");
        return;
    }
    // Only an account that is not confirmed yet is mailed again.
    if (!mailAccountLink(req, res, email,
                         {.findAccount = "select id::text from auth.users "
                                         "where email = $1 and email_confirmed_at is null",
                          .type = "signup",
                          .keepToken = "update auth.users set confirmation_token = $2, "
                                       "confirmation_sent_at = now() where id = $1::uuid"})) {
        return;
    }
    // An empty object, the same for an address that was mailed and one that has no unconfirmed
    // account.
    Http::sendJson(res, 200, QJsonObject());
}

// First step of a password reset. The mailed link leads to handleVerify, which opens a session,
// and with that session the client sets the new password through handleUpdateUser.
void BackendServer::handleRecover(const httplib::Request &req, httplib::Response &res)
{
    if (!checkApiKey(req, res)) {
        return;
    }
    const QJsonObject body = parseObject(req.body);
    const std::string email = lower(textField(body, "email"));
    if (!plausibleEmail(email)) {
        Http::sendAuthError(res, 400, "validation_failed",
                            "Unable to validate email address: invalid format");
        return;
    }
    // Any account can be recovered; an unknown address is answered 200 as well.
    if (!mailAccountLink(req, res, email,
                         {.findAccount = "select id::text from auth.users where email = $1",
                          .type = "recovery",
                          .keepToken = "update auth.users set recovery_token = $2, "
                                       "recovery_sent_at = now() where id = $1::uuid"})) {
        return;
    }
    Http::sendJson(res, 200, QJsonObject());
}

// Exchanges a mailed token for a session. With fromLink the request is a browser opening the link:
// it cannot send an API key, takes its input from the query and is answered with a redirect.
// Otherwise it is a JSON call that needs the key and gets the session in the body.
void BackendServer::handleVerify(const httplib::Request &req, httplib::Response &res, bool fromLink)
{
    if (!withinLimit(RateLimits::Bucket::Verify, req, res)) {
        return;
    }
    std::string type;
    std::string token;
    std::string redirectTo;
    if (fromLink) {
        const auto query = Http::queryParams(req);
        type = Http::queryValue(query, "type");
        token = Http::queryValue(query, "token");
        // A link goes to its redirect_to only when that is allowed, else to the site: never
        // elsewhere with the tokens of a session.
        redirectTo = redirectTarget(req);
    } else {
        if (!checkApiKey(req, res)) {
            return;
        }
        const QJsonObject body = parseObject(req.body);
        type = textField(body, "type");
        token = textField(body, "token");
        // Either field name is accepted for the mailed token; whichever is used, the value is
        // hashed below before it is compared.
        if (token.empty()) {
            token = textField(body, "token_hash");
        }
    }
    // A link answers with a redirect (303) carrying the outcome in the fragment, as the
    // hosted service does (https://supabase.com/docs/guides/auth/redirect-urls).
    const auto fail = [&](int status, const std::string &code, const std::string &message) {
        // A link has no use for the status, as its outcome travels in the fragment, which browsers
        // do not send on to the target's server. The message is encoded because it contains
        // spaces; the codes are plain constants. 303 makes the browser fetch the target with GET.
        if (fromLink) {
            res.set_redirect(
                redirectTo + "#error=access_denied&error_code=" + code + "&error_description=" +
                    QUrl::toPercentEncoding(QString::fromStdString(message)).toStdString(),
                303);
            return;
        }
        Http::sendAuthError(res, status, code, message);
    };
    // "email" is treated like "signup". Limiting type to these three values also lets it be
    // appended to the redirect below without encoding.
    if ((type != "signup" && type != "email" && type != "recovery") || token.empty()) {
        fail(400, "validation_failed", "Verify requires a token and a type");
        return;
    }
    auto conn = m_pool.acquire();
    if (!conn->ensureConnected()) {
        sendDatabaseUnavailable(res);
        return;
    }
    // Recovery and confirmation digests live in separate columns, so a token mailed for one
    // purpose finds no row when it is presented for the other.
    const bool recovery = type == "recovery";
    // A token lives for a day. Column names are fixed here; the token is a parameter.
    // Recovering an account whose address was never confirmed confirms it and replaces the
    // password: whoever signed the address up first (perhaps not its owner) loses the account,
    // and the owner sets a password of their own with the recovery session.
    const std::string sql =
        recovery ? "update auth.users set recovery_token = null, "
                   "encrypted_password = case when email_confirmed_at is null then "
                   "extensions.crypt(encode(extensions.gen_random_bytes(32), 'hex'), "
                   "extensions.gen_salt('bf')) else encrypted_password end, "
                   "email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
                   "where recovery_token = $1 and recovery_sent_at > now() - interval '24 hours' "
                   "returning id::text"
                 : "update auth.users set confirmation_token = null, "
                   "email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
                   "where confirmation_token = $1 "
                   "and confirmation_sent_at > now() - interval '24 hours' returning id::text";
    // Checking and spending the token is one statement: it matches the digest and the age and sets
    // the column to null. A second use, even a simultaneous one, therefore finds no row and is
    // answered like an expired token.
    const auto user = conn->exec(sql, {sha256Hex(token)});
    if (!user.ok() || user.rows() != 1) {
        // The hosted wording differs between a link and a code sent to the verify endpoint.
        fail(403, "otp_expired",
             fromLink ? "Email link is invalid or has expired" : "Token has expired or is invalid");
        return;
    }
    // Starts a new session under a new id, just as a password sign-in does, so using the link also
    // signs the user in.
    const auto session = issueSession(
        *conn, user.value(0, 0), QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    if (!session) {
        sendDatabaseUnavailable(res);
        return;
    }
    if (!fromLink) {
        Http::sendJson(res, 200, *session);
        return;
    }
    // The session mixes strings with numbers. Numbers go through qint64 because std::to_string of
    // a double would give "3600.000000" where the client expects "3600".
    const auto text = [&session](const char *key) {
        const QJsonValue value = session->value(QLatin1String(key));
        return value.isString() ? value.toString().toStdString()
                                : std::to_string(qint64(value.toDouble()));
    };
    // The tokens need no encoding here: a signed JWT is base64url parts joined by dots, and the
    // refresh token uses the same alphabet.
    res.set_redirect(redirectTo + "#access_token=" + text("access_token") +
                         "&expires_at=" + text("expires_at") + "&expires_in=" + text("expires_in") +
                         "&refresh_token=" + text("refresh_token") +
                         "&token_type=bearer&type=" + type,
                     303);
}

// Changes the password of the signed-in user and returns the user. A body without a password
// changes nothing and is answered with the current user.
void BackendServer::handleUpdateUser(const httplib::Request &req, httplib::Response &res)
{
    if (!checkApiKey(req, res)) {
        return;
    }
    const auto claims = bearerUserClaims(req, res);
    if (!claims) {
        return;
    }
    const std::string userId = claims->value(QStringLiteral("sub")).toString().toStdString();
    const QJsonObject body = parseObject(req.body);
    auto conn = m_pool.acquire();
    if (!conn->ensureConnected()) {
        sendDatabaseUnavailable(res);
        return;
    }
    // Without this check an access token from a session that was signed out could still change the
    // password until it expired.
    if (!sessionExists(*conn, *claims)) {
        sendSessionNotFound(res);
        return;
    }
    // Only the password is changed here (after a recovery, by the password-reset page).
    if (body.contains(QStringLiteral("password"))) {
        const std::string password =
            body.value(QStringLiteral("password")).toString().toStdString();
        if (password.size() < 6) {
            sendWeakPassword(res);
            return;
        }
        const auto same =
            conn->exec("select encrypted_password = extensions.crypt($2, encrypted_password) "
                       "from auth.users where id = $1::uuid",
                       {userId, password});
        // The old hash serves as the salt, so crypt reproduces it exactly when the password is
        // unchanged. If no row matches the id, the request goes on, the update changes nothing and
        // the lookup at the end answers user_not_found.
        if (same.ok() && same.rows() == 1 && same.value(0, 0) == "t") {
            Http::sendAuthError(res, 422, "same_password",
                                "New password should be different from the old password.");
            return;
        }
        // gen_salt makes a new salt, and crypt stores it inside the hash, which is how later
        // checks can pass encrypted_password as the salt.
        if (!conn->exec("update auth.users set encrypted_password = "
                        "extensions.crypt($2, extensions.gen_salt('bf')), updated_at = now() "
                        "where id = $1::uuid",
                        {userId, password})
                 .ok()) {
            sendDatabaseUnavailable(res);
            return;
        }
    }
    const auto user = userJson(*conn, userId);
    if (!user) {
        Http::sendAuthError(res, 403, "user_not_found",
                            "User from sub claim in JWT does not exist");
        return;
    }
    Http::sendJson(res, 200, *user);
}

// Connects paths and methods to the handlers. The lambdas keep a plain this pointer, so the
// BackendServer must live at least as long as the httplib server goes on serving requests.
void BackendServer::install(httplib::Server &server)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    // Needs neither an API key nor the database, so it tells that the process answers and says
    // nothing about the connection pool.
    server.Get("/auth/v1/health", [](Req, Res res) {
        Http::sendJson(res, 200,
                       QJsonObject{{QStringLiteral("name"), QStringLiteral("tundro-local-auth")}});
    });
    server.Post("/auth/v1/signup", [this](Req req, Res res) { handleSignup(req, res); });
    server.Post("/auth/v1/token", [this](Req req, Res res) { handleToken(req, res); });
    server.Get("/auth/v1/user", [this](Req req, Res res) { handleUser(req, res); });
    server.Put("/auth/v1/user", [this](Req req, Res res) { handleUpdateUser(req, res); });
    server.Post("/auth/v1/logout", [this](Req req, Res res) { handleLogout(req, res); });
    server.Post("/auth/v1/resend", [this](Req req, Res res) { handleResend(req, res); });
    server.Post("/auth/v1/recover", [this](Req req, Res res) { handleRecover(req, res); });
    // POST and GET on the same path share one handler; the flag tells it whether an API client or
    // a mailed link is asking, and so how to read the input and answer.
    server.Post("/auth/v1/verify", [this](Req req, Res res) { handleVerify(req, res, false); });
    server.Get("/auth/v1/verify", [this](Req req, Res res) { handleVerify(req, res, true); });

    // httplib matches the whole path against the pattern and offers the captured name to the
    // handler. The group allows no slash, so "/rest/v1/rpc/name" cannot match the table route, and
    // names are limited to ASCII letters, digits and underscores that do not start with a digit.
    const char *tablePath = R"(/rest/v1/([A-Za-z_][A-Za-z0-9_]*))";
    const char *rpcPath = R"(/rest/v1/rpc/([A-Za-z_][A-Za-z0-9_]*))";
    server.Post(rpcPath, [this](Req req, Res res) { handleRpc(req, res); });
    server.Get(tablePath, [this](Req req, Res res) { handleTable(req, res); });
    server.Post(tablePath, [this](Req req, Res res) { handleTable(req, res); });
    server.Patch(tablePath, [this](Req req, Res res) { handleTable(req, res); });
    server.Delete(tablePath, [this](Req req, Res res) { handleTable(req, res); });
}
