// The local server answers as the hosted service does: the auth service's rate limits (on a
// server of the test's own with low limits), sessions that end on the server, the reuse
// interval of rotated refresh tokens, and the hosted statuses, codes and messages.

#include "backend_test_env.h"

#include "rate_limits.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("s3cret-pass");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One request to the auth service with the anonymous key (and a bearer token when given).
RawReply auth(const BackendTestEnv &env, const QUrl &base, const QByteArray &method,
              const QString &path, const QString &query, const QJsonObject &body = {},
              const QByteArray &bearer = {})
{
    QUrl url = base;
    url.setPath(QStringLiteral("/auth/v1") + path);
    if (!query.isEmpty()) {
        url.setQuery(query);
    }
    QList<QPair<QByteArray, QByteArray>> headers{{"apikey", env.anonKey.toUtf8()}};
    if (!bearer.isEmpty()) {
        headers.append({"Authorization", "Bearer " + bearer});
    }
    return rawRequest(method, url, headers, method == "GET" ? QByteArray() : json(body));
}

QJsonObject credentials(const QString &email)
{
    return {{"email", email}, {"password", kPassword}};
}

// The limiter on its own, with a clock the test moves.
class StepClock
{
public:
    RateLimits::Limiter::Clock clock()
    {
        return [this] {
            return m_now;
        };
    }
    void advance(std::chrono::milliseconds step) { m_now += step; }

private:
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1)};
};

TEST(RateLimiter, BucketsRefillAtTheirRateAndHoldAtMostThirty)
{
    StepClock time;
    RateLimits::Settings settings;
    settings.signInSignUp = {60, 60s}; // one a second, bursts of 30
    settings.verify = {2, 600s};       // bursts of 2, then one per 300 s
    RateLimits::Limiter limiter(settings, time.clock());

    for (int i = 0; i < 30; ++i) {
        ASSERT_FALSE(limiter.take(RateLimits::Bucket::SignInSignUp, "10.0.0.1")) << i;
    }
    const auto refused = limiter.take(RateLimits::Bucket::SignInSignUp, "10.0.0.1");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCode, "over_request_rate_limit");
    EXPECT_EQ(refused->message, "Request rate limit reached");
    EXPECT_EQ(refused->retryAfterSeconds, 1);
    // Another address has a bucket of its own; the first refills one request a second.
    EXPECT_FALSE(limiter.take(RateLimits::Bucket::SignInSignUp, "10.0.0.2"));
    time.advance(999ms);
    EXPECT_TRUE(limiter.take(RateLimits::Bucket::SignInSignUp, "10.0.0.1"));
    time.advance(1ms);
    EXPECT_FALSE(limiter.take(RateLimits::Bucket::SignInSignUp, "10.0.0.1"));

    EXPECT_FALSE(limiter.take(RateLimits::Bucket::Verify, "10.0.0.1"));
    EXPECT_FALSE(limiter.take(RateLimits::Bucket::Verify, "10.0.0.1"));
    const auto verify = limiter.take(RateLimits::Bucket::Verify, "10.0.0.1");
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->retryAfterSeconds, 300);
    time.advance(120s);
    EXPECT_EQ(limiter.take(RateLimits::Bucket::Verify, "10.0.0.1")->retryAfterSeconds, 180);
}

TEST(RateLimiter, OneEmailPerAddressPerIntervalWithinTheProjectsBudget)
{
    StepClock time;
    RateLimits::Settings settings;
    settings.emailSent = {3, 3600s};
    settings.emailInterval = 60s;
    RateLimits::Limiter limiter(settings, time.clock());

    ASSERT_FALSE(limiter.takeEmail("a@school.test"));
    time.advance(15500ms);
    const auto soon = limiter.takeEmail("a@school.test");
    ASSERT_TRUE(soon);
    EXPECT_EQ(soon->errorCode, "over_email_send_rate_limit");
    EXPECT_EQ(soon->message, "For security purposes, you can only request this after 45 seconds.");
    EXPECT_EQ(soon->retryAfterSeconds, 45);
    // A refused e-mail spends nothing of the budget.
    EXPECT_FALSE(limiter.takeEmail("b@school.test"));
    EXPECT_FALSE(limiter.takeEmail("c@school.test"));
    const auto spent = limiter.takeEmail("d@school.test");
    ASSERT_TRUE(spent);
    EXPECT_EQ(spent->message, "email rate limit exceeded");
    time.advance(45s);
    EXPECT_TRUE(limiter.takeEmail("a@school.test")); // the budget, not the interval
    time.advance(1200s);
    EXPECT_FALSE(limiter.takeEmail("a@school.test"));

    // A withheld mail (nobody to mail) keeps the address's interval but spends no budget.
    time.advance(3600s);
    ASSERT_FALSE(limiter.takeEmail("e@school.test"));
    ASSERT_FALSE(limiter.takeEmail("f@school.test"));
    for (int i = 0; i < 10; ++i) {
        ASSERT_FALSE(limiter.takeEmail("nobody" + std::to_string(i) + "@school.test",
                                       RateLimits::Mail::Withheld))
            << i;
    }
    EXPECT_FALSE(limiter.takeEmail("g@school.test"));
    const auto withheldAgain = limiter.takeEmail("nobody0@school.test", RateLimits::Mail::Withheld);
    ASSERT_TRUE(withheldAgain);
    EXPECT_EQ(withheldAgain->errorCode, "over_email_send_rate_limit");
    EXPECT_TRUE(limiter.takeEmail("h@school.test")); // the budget of 3 is spent by e, f and g

    RateLimits::Settings off;
    off.enabled = false;
    off.emailInterval = 3600s;
    RateLimits::Limiter none(off, time.clock());
    EXPECT_FALSE(none.takeEmail("a@school.test"));
    EXPECT_FALSE(none.takeEmail("a@school.test"));
}

TEST(RateLimiter, RulesReadCountAndWindow)
{
    struct Case
    {
        const char *text;
        std::optional<int> count;
        std::chrono::seconds window;
    };
    const Case cases[] = {
        {"30", 30, 300s},          {"2/1", 2, 1s},
        {"150/300", 150, 300s},    {"0", std::nullopt, 0s},
        {"5/0", std::nullopt, 0s}, {"-1", std::nullopt, 0s},
        {"x/5", std::nullopt, 0s}, {"", std::nullopt, 0s},
        {"3/", std::nullopt, 0s},  {"9999999999", std::nullopt, 0s},
    };
    for (const Case &c : cases) {
        const auto rule = RateLimits::Rule::parse(c.text, 300s);
        ASSERT_EQ(rule.has_value(), c.count.has_value()) << c.text;
        if (rule) {
            EXPECT_EQ(rule->count, *c.count) << c.text;
            EXPECT_EQ(rule->window, c.window) << c.text;
        }
    }
}

class HostedAnswers : public LocalBackendTest
{};

// Each limit of the auth service on a server with low limits: the requests within it pass,
// the next one is refused with 429 in the hosted shape and Retry-After.
TEST_F(HostedAnswers, TheAuthServicesRateLimitsRefuseWithTheHostedAnswer)
{
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start({"--rate-limits", "on", "--rate-limit-sign-in", "3/3600",
                              "--rate-limit-refresh", "1/3600", "--rate-limit-verify", "1/3600",
                              "--email-interval", "60"}))
        << server.error().toStdString();
    const QUrl url = server.url();
    const QString email = uniqueEmail(QStringLiteral("limits"));
    createConfirmedAccount(*m_pg, email, kPassword, {{"role", "student"}});

    struct Step
    {
        const char *what;
        std::function<RawReply()> request;
        int status; // of the request that passes (0: none does); then the same one gives 429
        const char *errorCode;
        const char *messageStart;
    };
    const QString unconfirmed = uniqueEmail(QStringLiteral("unconfirmed"));
    QString refreshToken;
    const Step steps[] = {
        {"sign-up, then the same address again within 60 s",
         [&] {
             return auth(m_env, url, "POST", QStringLiteral("/signup"), {},
                         QJsonObject{{"email", unconfirmed},
                                     {"password", kPassword},
                                     {"data", QJsonObject{{"role", "student"}}}});
         },
         200, "over_email_send_rate_limit",
         "For security purposes, you can only request this after"},
        {"resend to an address mailed a moment ago",
         [&] {
             return auth(m_env, url, "POST", QStringLiteral("/resend"), {},
                         {{"type", "signup"}, {"email", unconfirmed}});
         },
         0, "over_email_send_rate_limit", "For security purposes, you can only request this after"},
        {"password reset, twice within 60 s",
         [&] {
             return auth(m_env, url, "POST", QStringLiteral("/recover"), {}, {{"email", email}});
         },
         200, "over_email_send_rate_limit",
         "For security purposes, you can only request this after"},
        {"sign-ins, which share their bucket with the sign-ups above",
         [&] {
             const RawReply reply = auth(m_env, url, "POST", QStringLiteral("/token"),
                                         QStringLiteral("grant_type=password"), credentials(email));
             if (reply.status == 200) {
                 refreshToken = reply.body.value("refresh_token").toString();
             }
             return reply;
         },
         200, "over_request_rate_limit", "Request rate limit reached"},
        {"refreshes",
         [&] {
             return auth(m_env, url, "POST", QStringLiteral("/token"),
                         QStringLiteral("grant_type=refresh_token"),
                         {{"refresh_token", refreshToken}});
         },
         200, "over_request_rate_limit", "Request rate limit reached"},
        {"verifications",
         [&] {
             return auth(m_env, url, "POST", QStringLiteral("/verify"), {},
                         {{"type", "signup"}, {"token_hash", "no-such-token"}});
         },
         403, "over_request_rate_limit", "Request rate limit reached"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // (The sign-in bucket holds three: the two sign-ups took two, so one sign-in passes.)
        if (step.status != 0) {
            const RawReply passed = step.request();
            EXPECT_EQ(passed.status, step.status) << passed.bytes.toStdString();
        }
        const RawReply refused = step.request();
        EXPECT_EQ(refused.status, 429) << refused.bytes.toStdString();
        EXPECT_EQ(refused.body.value("code").toInt(), 429);
        EXPECT_EQ(refused.body.value("error_code").toString().toStdString(), step.errorCode);
        EXPECT_TRUE(
            refused.body.value("msg").toString().startsWith(QString::fromUtf8(step.messageStart)))
            << refused.bytes.toStdString();
        bool numeric = false;
        const int wait = refused.retryAfter.toInt(&numeric);
        EXPECT_TRUE(numeric && wait >= 1 && wait <= 3600) << refused.retryAfter.toStdString();
    }
    // One mail went out to the unconfirmed address: the refused sign-up and resend sent none.
    EXPECT_EQ(m_pg->scalar(QStringLiteral("select count(*) from auth.mail_outbox where email = "
                                          "lower($1)"),
                           {unconfirmed}),
              QStringLiteral("1"));
}

// Password-reset and resend requests for addresses without an account send nothing and spend
// nothing of the project's e-mail budget, so they cannot shut the mail off for a genuine
// sign-up; they are limited per client address instead. A sign-up of a confirmed address is
// answered with the made-up user even right after a mail to it.
TEST_F(HostedAnswers, OnlyMailThatGoesOutSpendsTheBudget)
{
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start({"--rate-limits", "on", "--rate-limit-email", "2/3600",
                              "--rate-limit-email-request", "7/3600", "--email-interval", "60"}))
        << server.error().toStdString();
    const QUrl url = server.url();
    const auto post = [&](const char *path, const QJsonObject &body) {
        return auth(m_env, url, "POST", QString::fromLatin1(path), {}, body);
    };
    const auto signUp = [&](const QString &email) {
        return post("/signup", QJsonObject{{"email", email},
                                           {"password", kPassword},
                                           {"data", QJsonObject{{"role", "student"}}}});
    };
    const QString outbox =
        QStringLiteral("select count(*) from auth.mail_outbox where email = lower($1)");

    // More made-up addresses than the budget holds: each answered 200, none mailed.
    QStringList madeUp;
    for (int i = 0; i < 5; ++i) {
        madeUp << uniqueEmail(QStringLiteral("nobody"));
        const RawReply reply =
            i % 2 == 0 ? post("/recover", {{"email", madeUp.last()}})
                       : post("/resend", {{"type", "signup"}, {"email", madeUp.last()}});
        EXPECT_EQ(reply.status, 200) << i << reply.bytes.toStdString();
        EXPECT_EQ(m_pg->scalar(outbox, {madeUp.last()}), QStringLiteral("0"));
    }
    // The same made-up address again within the interval: refused as a known one would be.
    const RawReply again = post("/recover", {{"email", madeUp.first()}});
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(again.body.value("error_code").toString(),
              QStringLiteral("over_email_send_rate_limit"));

    // The budget is whole: a genuine sign-up is mailed.
    const QString genuine = uniqueEmail(QStringLiteral("genuine"));
    const RawReply signedUp = signUp(genuine);
    ASSERT_EQ(signedUp.status, 200) << signedUp.bytes.toStdString();
    EXPECT_EQ(m_pg->scalar(outbox, {genuine}), QStringLiteral("1"));

    // The caller's own limit of password-reset and resend requests (7: six taken above, one
    // more passes): the next ones are refused in the hosted shape, whatever the address.
    const RawReply sixth = post("/recover", {{"email", uniqueEmail(QStringLiteral("nobody"))}});
    EXPECT_EQ(sixth.status, 200) << sixth.bytes.toStdString();
    for (const char *path : {"/recover", "/resend"}) {
        SCOPED_TRACE(path);
        const RawReply refused =
            post(path, {{"type", "signup"}, {"email", uniqueEmail(QStringLiteral("nobody"))}});
        EXPECT_EQ(refused.status, 429) << refused.bytes.toStdString();
        EXPECT_EQ(refused.body.value("code").toInt(), 429);
        EXPECT_EQ(refused.body.value("error_code").toString(),
                  QStringLiteral("over_request_rate_limit"));
        EXPECT_EQ(refused.body.value("msg").toString(),
                  QStringLiteral("Request rate limit reached"));
        bool numeric = false;
        const int wait = refused.retryAfter.toInt(&numeric);
        EXPECT_TRUE(numeric && wait >= 1 && wait <= 3600) << refused.retryAfter.toStdString();
    }

    // A confirmed address mailed a moment ago (by a server without the request limit spent):
    // its sign-ups get the made-up user at once and mail nothing; an unconfirmed one within its
    // interval is still refused.
    const QString confirmed = uniqueEmail(QStringLiteral("confirmed"));
    const QString ownerId =
        createConfirmedAccount(*m_pg, confirmed, kPassword, {{"role", "teacher"}});
    PrivateServer second(m_env);
    ASSERT_TRUE(second.start({"--rate-limits", "on", "--email-interval", "60"}))
        << second.error().toStdString();
    const RawReply reset =
        auth(m_env, second.url(), "POST", QStringLiteral("/recover"), {}, {{"email", confirmed}});
    ASSERT_EQ(reset.status, 200) << reset.bytes.toStdString();
    ASSERT_EQ(m_pg->scalar(outbox, {confirmed}), QStringLiteral("1"));
    for (int i = 0; i < 2; ++i) {
        const RawReply taken = auth(m_env, second.url(), "POST", QStringLiteral("/signup"), {},
                                    {{"email", confirmed},
                                     {"password", kPassword},
                                     {"data", QJsonObject{{"role", "student"}}}});
        ASSERT_EQ(taken.status, 200) << i << taken.bytes.toStdString();
        EXPECT_NE(taken.body.value("id").toString(), ownerId);
        EXPECT_TRUE(taken.body.value("email_confirmed_at").isNull());
    }
    EXPECT_EQ(m_pg->scalar(outbox, {confirmed}), QStringLiteral("1"));
    const RawReply unconfirmedAgain = signUp(genuine);
    EXPECT_EQ(unconfirmedAgain.status, 429) << unconfirmedAgain.bytes.toStdString();
    EXPECT_EQ(m_pg->scalar(outbox, {genuine}), QStringLiteral("1"));

    // The budget itself still holds: one more mail, then it is spent.
    EXPECT_EQ(signUp(uniqueEmail(QStringLiteral("genuine"))).status, 200);
    const RawReply spent = signUp(uniqueEmail(QStringLiteral("genuine")));
    EXPECT_EQ(spent.status, 429) << spent.bytes.toStdString();
    EXPECT_EQ(spent.body.value("msg").toString(), QStringLiteral("email rate limit exceeded"));
}

// Retrievals by access key and password are limited per signed-in caller; the refusal names
// its wait, which the application shows.
TEST_F(HostedAnswers, RetrievalsByKeyAndPasswordAreLimitedPerCaller)
{
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start({"--rate-limits", "on", "--rate-limit-retrieval", "2/3600"}))
        << server.error().toStdString();
    QString guesserId;
    QString otherId;
    auto guesser = signInNewAccount(QStringLiteral("student"), kPassword, &guesserId, server.url());
    auto other = signInNewAccount(QStringLiteral("student"), kPassword, &otherId, server.url());
    const QJsonObject guess{{"access_key", "NOKEY12345"}, {"access_password", "NOPASS1234"}};
    const auto retrieve = [&](HttpBackendClient &client, const char *procedure) {
        return QCoro::waitFor(client.execute(Query::rpc(QString::fromLatin1(procedure), guess)));
    };
    // Two guesses answered by the procedures; the third refused before any runs.
    for (const char *procedure : {"get_exam_by_access_key", "get_assignment_by_access_key"}) {
        const auto result = retrieve(*guesser, procedure);
        ASSERT_FALSE(result.ok()) << procedure;
        EXPECT_EQ(result.error().code, QStringLiteral("P0002"))
            << result.error().toString().toStdString();
    }
    const auto refused = retrieve(*guesser, "get_practice_by_access_key");
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().isRateLimited()) << refused.error().toString().toStdString();
    EXPECT_EQ(refused.error().code, QStringLiteral("over_request_rate_limit"));
    EXPECT_GE(refused.error().rateLimitWaitSeconds(), 1700);
    EXPECT_LE(refused.error().rateLimitWaitSeconds(), 1800);
    // Another caller is not held back; procedures without a password are not limited.
    const auto others = retrieve(*other, "get_practice_by_access_key");
    ASSERT_FALSE(others.ok());
    EXPECT_EQ(others.error().code, QStringLiteral("P0002"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(
            QCoro::waitFor(guesser->execute(Query::rpc(QStringLiteral("get_utc_time")))).ok());
    }
    QUrl url = server.url();
    url.setPath(QStringLiteral("/rest/v1/rpc/get_exam_by_access_key"));
    const RawReply raw =
        rawRequest("POST", url,
                   {{"apikey", m_env.anonKey.toUtf8()},
                    {"Authorization", "Bearer " + guesser->currentSession()->accessToken.toUtf8()},
                    {"Content-Type", "application/json"}},
                   json(guess));
    EXPECT_EQ(raw.status, 429);
    bool numeric = false;
    const int wait = raw.retryAfter.toInt(&numeric);
    EXPECT_TRUE(numeric && wait >= 1 && wait <= 1800) << raw.retryAfter.toStdString();
}

TEST_F(HostedAnswers, ARefreshRefusedForComingTooOftenKeepsTheSession)
{
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start({"--rate-limits", "on", "--rate-limit-refresh", "1/3600"}))
        << server.error().toStdString();
    QString userId;
    auto client = signInNewAccount(QStringLiteral("student"), kPassword, &userId, server.url());
    ASSERT_TRUE(QCoro::waitFor(client->refreshSession()).ok());
    const QString kept = client->currentSession()->refreshToken;

    const auto refused = QCoro::waitFor(client->refreshSession());
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().isRateLimited());
    EXPECT_GE(refused.error().retryAfterSeconds, 1);
    ASSERT_TRUE(client->currentSession().has_value()) << "still signed in";
    EXPECT_EQ(client->currentSession()->refreshToken, kept);
}

TEST_F(HostedAnswers, SignOutEndsTheSessionOnTheServer)
{
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    const QString email = uniqueEmail(QStringLiteral("signout"));
    createConfirmedAccount(*m_pg, email, kPassword, {{"role", "teacher"}});
    const RawReply signedIn = auth(m_env, m_env.url, "POST", QStringLiteral("/token"),
                                   QStringLiteral("grant_type=password"), credentials(email));
    ASSERT_EQ(signedIn.status, 200);
    const QByteArray access = signedIn.body.value("access_token").toString().toUtf8();
    const QString refresh = signedIn.body.value("refresh_token").toString();
    ASSERT_EQ(auth(m_env, m_env.url, "GET", QStringLiteral("/user"), {}, {}, access).status, 200);

    ASSERT_EQ(auth(m_env, m_env.url, "POST", QStringLiteral("/logout"),
                   QStringLiteral("scope=global"), {}, access)
                  .status,
              204);
    const RawReply user = auth(m_env, m_env.url, "GET", QStringLiteral("/user"), {}, {}, access);
    EXPECT_EQ(user.status, 403);
    EXPECT_EQ(user.body.value("error_code").toString(), QStringLiteral("session_not_found"));
    const RawReply refreshed =
        auth(m_env, m_env.url, "POST", QStringLiteral("/token"),
             QStringLiteral("grant_type=refresh_token"), {{"refresh_token", refresh}});
    EXPECT_EQ(refreshed.status, 400);
    EXPECT_EQ(refreshed.body.value("error_code").toString(),
              QStringLiteral("refresh_token_not_found"));
}

TEST_F(HostedAnswers, ARotatedRefreshTokenIsAcceptedAgainForTenSeconds)
{
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    const QString email = uniqueEmail(QStringLiteral("reuse"));
    createConfirmedAccount(*m_pg, email, kPassword, {{"role", "student"}});
    const RawReply signedIn = auth(m_env, m_env.url, "POST", QStringLiteral("/token"),
                                   QStringLiteral("grant_type=password"), credentials(email));
    ASSERT_EQ(signedIn.status, 200);
    const QString first = signedIn.body.value("refresh_token").toString();
    const auto refreshWith = [&](const QString &token) {
        return auth(m_env, m_env.url, "POST", QStringLiteral("/token"),
                    QStringLiteral("grant_type=refresh_token"), {{"refresh_token", token}});
    };

    const RawReply rotated = refreshWith(first);
    ASSERT_EQ(rotated.status, 200);
    const QString second = rotated.body.value("refresh_token").toString();
    EXPECT_NE(second, first);
    // Sent again at once (a lost answer, two requests that raced): the same new session.
    const RawReply again = refreshWith(first);
    ASSERT_EQ(again.status, 200) << again.bytes.toStdString();
    EXPECT_EQ(again.body.value("refresh_token").toString(), second);
    EXPECT_EQ(again.body.value("user").toObject().value("id"),
              rotated.body.value("user").toObject().value("id"));

    // Past the interval the old token is refused, and the session it belongs to ends.
    m_pg->exec(QStringLiteral("update auth.refresh_tokens set updated_at = now() - "
                              "interval '11 seconds' where revoked and user_id = "
                              "(select id from auth.users where email = lower($1))"),
               {email});
    const RawReply late = refreshWith(first);
    EXPECT_EQ(late.status, 400);
    EXPECT_EQ(late.body.value("error_code").toString(),
              QStringLiteral("refresh_token_already_used"));
    EXPECT_EQ(late.body.value("msg").toString(),
              QStringLiteral("Invalid Refresh Token: Already Used"));
    EXPECT_EQ(refreshWith(second).body.value("error_code").toString(),
              QStringLiteral("refresh_token_not_found"));
    EXPECT_EQ(auth(m_env, m_env.url, "GET", QStringLiteral("/user"), {}, {},
                   rotated.body.value("access_token").toString().toUtf8())
                  .body.value("error_code")
                  .toString(),
              QStringLiteral("session_not_found"));
}

TEST_F(HostedAnswers, StatusesCodesAndMessagesAreTheHostedOnes)
{
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    QString userId;
    auto client = signInNewAccount(QStringLiteral("student"), kPassword, &userId);
    const QByteArray access = client->currentSession()->accessToken.toUtf8();
    QByteArray forged = access;
    forged[forged.indexOf('.') + 3] ^= 1; // a payload that its signature no longer covers

    struct AuthCase
    {
        const char *what;
        QByteArray bearer;
        int status;
        const char *errorCode;
    };
    const AuthCase authCases[] = {
        {"malformed token", "not-a-token", 403, "bad_jwt"},
        {"changed token", forged, 403, "bad_jwt"},
        {"no token", {}, 401, "no_authorization"},
    };
    for (const AuthCase &c : authCases) {
        QUrl url = m_env.url;
        url.setPath(QStringLiteral("/auth/v1/user"));
        QList<QPair<QByteArray, QByteArray>> headers{{"apikey", m_env.anonKey.toUtf8()}};
        if (!c.bearer.isEmpty()) {
            headers.append({"Authorization", "Bearer " + c.bearer});
        }
        const RawReply reply = rawRequest("GET", url, headers);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.body.value("error_code").toString().toStdString(), c.errorCode) << c.what;
    }

    const RawReply weak =
        auth(m_env, m_env.url, "POST", QStringLiteral("/signup"), {},
             {{"email", uniqueEmail(QStringLiteral("weak"))}, {"password", "abc"}});
    EXPECT_EQ(weak.status, 422);
    EXPECT_EQ(weak.body.value("error_code").toString(), QStringLiteral("weak_password"));
    EXPECT_EQ(weak.body.value("weak_password").toObject().value("reasons").toArray(),
              QJsonArray{QStringLiteral("length")});

    // A role that cannot be chosen at sign-up is refused as a bad request, not a server fault.
    const QString chosenAdmin = uniqueEmail(QStringLiteral("admin"));
    const RawReply refusedRole = auth(m_env, m_env.url, "POST", QStringLiteral("/signup"), {},
                                      {{"email", chosenAdmin},
                                       {"password", kPassword},
                                       {"data", QJsonObject{{"role", "admin"}}}});
    EXPECT_EQ(refusedRole.status, 400) << refusedRole.bytes.toStdString();
    EXPECT_EQ(refusedRole.body.value("code").toInt(), 400);
    EXPECT_EQ(refusedRole.body.value("error_code").toString(), QStringLiteral("validation_failed"));
    EXPECT_EQ(m_pg->scalar(QStringLiteral("select count(*) from auth.users where email = $1"),
                           {chosenAdmin}),
              QStringLiteral("0"));

    // A wrong or spent token: the code form and the link each with their own hosted wording.
    const RawReply code = auth(m_env, m_env.url, "POST", QStringLiteral("/verify"), {},
                               {{"type", "signup"}, {"token", "no-such-token"}});
    EXPECT_EQ(code.status, 403);
    EXPECT_EQ(code.body.value("error_code").toString(), QStringLiteral("otp_expired"));
    EXPECT_EQ(code.body.value("msg").toString(), QStringLiteral("Token has expired or is invalid"));
    const RawReply link = auth(m_env, m_env.url, "GET", QStringLiteral("/verify"),
                               QStringLiteral("type=signup&token=no-such-token"));
    EXPECT_EQ(link.status, 303);
    EXPECT_TRUE(link.location.contains("error_code=otp_expired")) << link.location.toStdString();
    EXPECT_TRUE(link.location.contains("Email%20link%20is%20invalid%20or%20has%20expired"))
        << link.location.toStdString();

    struct RestCase
    {
        const char *what;
        Query query;
        const char *code;
        const char *message;
        const char *details;
    };
    const RestCase restCases[] = {
        {"unknown table", Query::from(QStringLiteral("secrets")), "PGRST205",
         "Could not find the table 'public.secrets' in the schema cache", ""},
        {"single row of none",
         Query::from(QStringLiteral("exams"))
             .select()
             .eq(QStringLiteral("id"), QStringLiteral("none"))
             .single(),
         "PGRST116", "Cannot coerce the result to a single JSON object",
         "The result contains 0 rows"},
        {"unknown procedure", Query::rpc(QStringLiteral("no_such_procedure"), {{"a", 1}, {"b", 2}}),
         "PGRST202",
         "Could not find the function public.no_such_procedure(a, b) in the schema cache",
         "Searched for the function public.no_such_procedure with parameters a, b or with a single "
         "unnamed json/jsonb parameter, but no matches were found in the schema cache."},
        {"unknown procedure without arguments", Query::rpc(QStringLiteral("no_such_procedure")),
         "PGRST202",
         "Could not find the function public.no_such_procedure without parameters in "
         "the schema cache",
         "Searched for the function public.no_such_procedure without parameters or with a single "
         "unnamed json/jsonb parameter, but no matches were found in the schema cache."},
    };
    for (const RestCase &c : restCases) {
        const auto result = QCoro::waitFor(client->execute(c.query));
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().code.toStdString(), c.code) << c.what;
        EXPECT_EQ(result.error().message.toStdString(), c.message) << c.what;
        EXPECT_EQ(result.error().details.toStdString(), c.details) << c.what;
    }
}

TEST_F(HostedAnswers, ASecondSignUpOfARegisteredAddressLooksLikeANewOne)
{
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    const QString confirmed = uniqueEmail(QStringLiteral("taken"));
    const QString ownerId =
        createConfirmedAccount(*m_pg, confirmed, kPassword, {{"role", "teacher"}});
    const QString fresh = uniqueEmail(QStringLiteral("fresh"));
    const auto signUp = [&](const QString &email) {
        return auth(m_env, m_env.url, "POST", QStringLiteral("/signup"), {},
                    {{"email", email},
                     {"password", QStringLiteral("other-pass-1")},
                     {"data", QJsonObject{{"role", "student"}}}});
    };
    const RawReply newOne = signUp(fresh);
    const RawReply taken = signUp(confirmed);
    ASSERT_EQ(newOne.status, 200);
    ASSERT_EQ(taken.status, 200) << taken.bytes.toStdString();
    // The same keys as a real new user, nothing of the owner's account.
    QStringList newKeys = newOne.body.keys();
    QStringList takenKeys = taken.body.keys();
    newKeys.removeAll(QStringLiteral("identities"));
    takenKeys.removeAll(QStringLiteral("identities"));
    EXPECT_EQ(takenKeys, newKeys);
    EXPECT_NE(taken.body.value("id").toString(), ownerId);
    EXPECT_TRUE(taken.body.value("email_confirmed_at").isNull());
    EXPECT_FALSE(taken.body.contains("error_code"));
    EXPECT_EQ(m_pg->scalar(QStringLiteral("select raw_user_meta_data ->> 'role' from auth.users "
                                          "where id = $1::uuid"),
                           {ownerId}),
              QStringLiteral("teacher"));
    EXPECT_EQ(auth(m_env, m_env.url, "POST", QStringLiteral("/token"),
                   QStringLiteral("grant_type=password"), credentials(confirmed))
                  .status,
              200);
}

} // namespace

// The hosted service takes a request body of up to 100 MB (a million bytes each); one past it
// is refused with 413, as the edge in front of the hosted service refuses it, and nothing of it
// is stored; one within it is stored.
TEST_F(HostedAnswers, ARequestBodyPastTheHostedLimitIsRefusedWith413AndOneWithinItIsTaken)
{
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    QString userId;
    auto client = signInNewAccount(QStringLiteral("student"), kPassword, &userId);
    const QByteArray access = client->currentSession()->accessToken.toUtf8();
    QUrl url = m_env.url;
    url.setPath(QStringLiteral("/rest/v1/feedback"));
    const QByteArray head = R"({"feedback":")";
    const QByteArray tail = R"("})";
    const QByteArray past = head + QByteArray(100'000'001 - head.size() - tail.size(), 'x') + tail;
    const RawReply refused = rawRequest("POST", url,
                                        {{"apikey", m_env.anonKey.toUtf8()},
                                         {"Authorization", "Bearer " + access},
                                         {"Content-Type", "application/json"}},
                                        past);
    EXPECT_EQ(refused.status, 413);
    const auto rows = [&] {
        return m_pg->scalar(QStringLiteral("select count(*) from public.feedback "
                                           "where created_by = $1::uuid"),
                            {userId});
    };
    EXPECT_EQ(rows(), QStringLiteral("0"));

    // 70 MB, more than a 64 MiB limit would take, is taken (the application's client, which
    // waits as long as the server takes to store it).
    const QJsonObject row{{"feedback", QString(70'000'000 - 20, u'x')}};
    const QueryResult taken = QCoro::waitFor(
        client->execute(Query::from(QStringLiteral("feedback")).insert(row).timeout(120s)));
    EXPECT_TRUE(taken.ok()) << (taken.ok() ? std::string()
                                           : taken.error().toString().toStdString());
    EXPECT_EQ(rows(), QStringLiteral("1"));
}
