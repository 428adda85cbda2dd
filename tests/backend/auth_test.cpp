// Accounts and sessions against the local server: confirmation by mail, the wording the
// login screen depends on, the session kept in the credential store across a restart,
// refresh (rotation, automatic, refused tokens) and the server's checks of tokens.

#include "backend_test_env.h"

#include "backend/http_backend_client.h"
#include "credentials/credential_store_fake.h"
#include "net/http_transport.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace std::chrono_literals;

namespace {

const QString password = QStringLiteral("s3cret-pass");

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray signToken(const QJsonObject &claims, const QByteArray &secret)
{
    const QByteArray input = base64Url(QByteArrayLiteral("{\"alg\":\"HS256\",\"typ\":\"JWT\"}")) +
                             '.' + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.constData(), int(secret.size()),
         reinterpret_cast<const unsigned char *>(input.constData()), size_t(input.size()), mac,
         &length);
    return input + '.' + base64Url(QByteArray(reinterpret_cast<const char *>(mac), int(length)));
}

// Collects the auth-state stream of one client.
struct EventLog
{
    explicit EventLog(BackendClient &client)
    {
        QObject::connect(&client, &BackendClient::authStateChanged, &context,
                         [this](const AuthStateEvent &event) { changes.append(event.change); });
    }
    // Waits (at most timeout) until change has been seen.
    bool waitFor(AuthChange change, std::chrono::milliseconds timeout = 5s)
    {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (changes.contains(change)) {
                loop.quit();
            }
        });
        deadline.start(timeout);
        poll.start(10);
        if (!changes.contains(change)) {
            loop.exec();
        }
        return changes.contains(change);
    }

    QObject context;
    QList<AuthChange> changes;
};

// Passes requests on to the built-in transport, except token requests of the grant held (refresh
// unless told otherwise) while holding is set: such a request is kept back until release(), either
// before it leaves (the server sees it only then), or after its answer came (the client reads the
// answer only then), or it never leaves and fails on release as a dropped connection does.
class TokenHoldingTransport final : public HttpTransport
{
public:
    enum class Hold { Request, Answer, Lost };

    explicit TokenHoldingTransport(Hold hold)
        : m_hold(hold)
    {}

    bool holding = false;
    QString grant = QStringLiteral("grant_type=refresh_token");

    std::unique_ptr<HttpCall> start(HttpRequest request) override
    {
        if (!holding || request.url.query() != grant) {
            return m_inner->start(std::move(request));
        }
        auto call = std::make_unique<HeldCall>(*m_inner, std::move(request), m_hold);
        m_held.append(call.get());
        return call;
    }

    // Held calls whose request has left and been answered (Answer) or that wait to leave
    // (Request).
    int ready() const
    {
        return int(std::count_if(m_held.cbegin(), m_held.cend(), [](const QPointer<HeldCall> &c) {
            return c && c->readyToRelease();
        }));
    }

    void release()
    {
        for (const QPointer<HeldCall> &call : std::exchange(m_held, {})) {
            if (call) {
                call->release();
            }
        }
    }

private:
    class HeldCall final : public HttpCall
    {
    public:
        HeldCall(HttpTransport &inner, HttpRequest request, Hold hold)
            : m_inner(inner)
            , m_request(std::move(request))
            , m_lost(hold == Hold::Lost)
        {
            if (hold == Hold::Answer) {
                begin();
            }
        }

        bool readyToRelease() const { return !m_call || m_call->isFinished(); }

        void release()
        {
            m_released = true;
            if (m_lost) {
                Q_EMIT finished();
            } else if (!m_call) {
                begin();
            } else if (m_call->isFinished()) {
                Q_EMIT finished();
            }
        }

        std::optional<int> status() const override
        {
            return m_call ? m_call->status() : std::nullopt;
        }
        HttpHeaders rawHeaders() const override
        {
            return m_call ? m_call->rawHeaders() : HttpHeaders();
        }
        QByteArray readAll() override { return m_call ? m_call->readAll() : QByteArray(); }
        qint64 bytesAvailable() const override { return m_call ? m_call->bytesAvailable() : 0; }
        bool isFinished() const override
        {
            return m_released && (m_lost || (m_call && m_call->isFinished()));
        }
        QString error() const override
        {
            return m_lost   ? QStringLiteral("Connection reset by peer")
                   : m_call ? m_call->error()
                            : QString();
        }
        bool timedOut() const override { return m_call && m_call->timedOut(); }
        bool stalled() const override { return m_call && m_call->stalled(); }
        bool answerLost() const override { return m_call && m_call->answerLost(); }
        void abort() override
        {
            m_released = true;
            if (m_lost) {
                Q_EMIT finished();
                return;
            }
            if (!m_call) {
                begin();
            }
            m_call->abort();
        }

    private:
        void begin()
        {
            m_call = m_inner.start(m_request);
            connect(m_call.get(), &HttpCall::finished, this, [this] {
                if (m_released) {
                    Q_EMIT finished();
                }
            });
        }

        HttpTransport &m_inner;
        HttpRequest m_request;
        std::unique_ptr<HttpCall> m_call;
        bool m_lost = false;
        bool m_released = false;
    };

    Hold m_hold;
    std::unique_ptr<HttpTransport> m_inner = createHttpTransport();
    QList<QPointer<HeldCall>> m_held;
};

std::string signedInAs(const BackendClient &client)
{
    const std::optional<AuthUser> user = client.currentUser();
    return user ? user->id.toStdString() : std::string("nobody");
}

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = 5s)
{
    QDeadlineTimer deadline(timeout);
    while (!done() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    return done();
}

TEST(BackendAuth, SignUpWaitsForTheMailedConfirmation)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    ASSERT_TRUE(pg.connected());
    auto client = makeClient(env.url, env.anonKey);
    EventLog events(*client);
    const QString email = uniqueEmail(QStringLiteral("signup"));
    const QJsonObject metadata{{"firstName", "Ada"},
                               {"middleName", ""},
                               {"lastName", "Obi"},
                               {"role", "student"},
                               {"student_id", "S-17"}};

    const auto signedUp = QCoro::waitFor(client->signUp(email, password, metadata));
    ASSERT_TRUE(signedUp.ok()) << signedUp.error().toString().toStdString();
    ASSERT_TRUE(signedUp.value().user.has_value());
    EXPECT_FALSE(signedUp.value().session.has_value());
    EXPECT_FALSE(signedUp.value().user->isEmailConfirmed());
    EXPECT_FALSE(client->currentSession().has_value());

    const auto early = QCoro::waitFor(client->signInWithPassword(email, password));
    ASSERT_FALSE(early.ok());
    EXPECT_TRUE(early.error().isAuth());
    EXPECT_EQ(early.error().message.toStdString(), "Email not confirmed");

    ASSERT_TRUE(QCoro::waitFor(client->resendSignupConfirmation(email)).ok());
    EXPECT_EQ(pg.scalar(QStringLiteral("select count(*) from auth.mail_outbox where email = "
                                       "lower($1) and type = 'signup'"),
                        {email}),
              QStringLiteral("2"));
    // Only the latest mailed token confirms.
    const auto tokens = pg.rows(QStringLiteral("select token from auth.mail_outbox where email = "
                                               "lower($1) order by id"),
                                {email});
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_FALSE(
        QCoro::waitFor(client->verifyOtp(email, tokens[0][0], QStringLiteral("signup"))).ok());
    const auto verified =
        QCoro::waitFor(client->verifyOtp(email, tokens[1][0], QStringLiteral("signup")));
    ASSERT_TRUE(verified.ok()) << verified.error().toString().toStdString();
    ASSERT_TRUE(client->currentUser().has_value());
    EXPECT_TRUE(client->currentUser()->isEmailConfirmed());
    EXPECT_EQ(client->currentUser()->userMetadata, metadata);
    EXPECT_EQ(events.changes, QList<AuthChange>{AuthChange::SignedIn});

    const auto user = QCoro::waitFor(client->fetchUser());
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(user.value().email, email.toLower());
    EXPECT_EQ(user.value().userMetadata.value("student_id").toString(), QStringLiteral("S-17"));
}

TEST(BackendAuth, MailedLinksConfirmAnAddressAndRecoverAnAccount)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    auto client = makeClient(env.url, env.anonKey);
    const QString email = uniqueEmail(QStringLiteral("link"));
    const QString page = QStringLiteral("http://127.0.0.1:3000/customer/reset-password");
    ASSERT_TRUE(QCoro::waitFor(client->signUp(email, password, {{"role", "teacher"}})).ok());

    // The link as the mail carries it, opened as a browser would (no API key): it confirms and
    // sends the browser on to the site with the session in the fragment.
    const QString link = pg.scalar(
        QStringLiteral("select link from auth.mail_outbox where email = lower($1)"), {email});
    ASSERT_FALSE(link.isEmpty());
    const RawReply opened = rawRequest("GET", QUrl(link));
    EXPECT_EQ(opened.status, 303);
    EXPECT_TRUE(
        opened.location.startsWith((env.siteUrl + QStringLiteral("#access_token=")).toUtf8()))
        << opened.location.toStdString();
    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(email, password)).ok());
    EXPECT_TRUE(client->currentUser()->isEmailConfirmed());
    ASSERT_TRUE(QCoro::waitFor(client->signOut()).ok());

    // Recovery: the mail goes out with the reset page; its token signs the user in once.
    ASSERT_TRUE(QCoro::waitFor(client->resetPasswordForEmail(email, page)).ok());
    ASSERT_TRUE(
        QCoro::waitFor(client->resetPasswordForEmail(uniqueEmail(QStringLiteral("none")), page))
            .ok());
    const auto recovery = pg.rows(QStringLiteral("select token, link from auth.mail_outbox "
                                                 "where email = lower($1) and type = 'recovery'"),
                                  {email});
    ASSERT_EQ(recovery.size(), 1);
    EXPECT_TRUE(recovery[0][1].contains(QString::fromLatin1(QUrl::toPercentEncoding(page))));
    const auto recovered =
        QCoro::waitFor(client->verifyOtp(email, recovery[0][0], QStringLiteral("recovery")));
    ASSERT_TRUE(recovered.ok()) << recovered.error().toString().toStdString();
    EXPECT_TRUE(client->currentSession().has_value());
    EXPECT_FALSE(
        QCoro::waitFor(client->verifyOtp(email, recovery[0][0], QStringLiteral("recovery"))).ok());
}

TEST(BackendAuth, WrongPasswordAndUnknownAccountGetTheSameAnswer)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString email = uniqueEmail(QStringLiteral("wrong"));
    createConfirmedAccount(pg, email, password);
    auto client = makeClient(env.url, env.anonKey);
    for (const auto &[who, secret] : {std::pair{email, QStringLiteral("not-the-password")},
                                      std::pair{uniqueEmail(QStringLiteral("nobody")), password}}) {
        const auto result = QCoro::waitFor(client->signInWithPassword(who, secret));
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().isAuth());
        EXPECT_EQ(result.error().httpStatus, 400);
        EXPECT_EQ(result.error().message.toStdString(), "Invalid login credentials");
    }
    EXPECT_FALSE(client->currentSession().has_value());
}

TEST(BackendAuth, SessionIsKeptInTheCredentialStoreAndRestoredAfterARestart)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString email = uniqueEmail(QStringLiteral("restore"));
    const QString userId = createConfirmedAccount(pg, email, password, {{"role", "teacher"}});
    auto store = std::make_shared<FakeCredentialStore>();
    {
        auto first = makeClient(env.url, env.anonKey, store);
        QCoro::waitFor(first->initialize());
        ASSERT_TRUE(first->lastAuthEvent().has_value());
        EXPECT_FALSE(first->lastAuthEvent()->session.has_value());
        ASSERT_TRUE(QCoro::waitFor(first->signInWithPassword(email, password)).ok());
        EXPECT_EQ(store->size(), 1);
    }

    auto second = makeClient(env.url, env.anonKey, store);
    EventLog events(*second);
    QCoro::waitFor(second->initialize());
    ASSERT_EQ(events.changes, QList<AuthChange>{AuthChange::InitialSession});
    ASSERT_TRUE(second->lastAuthEvent()->session.has_value());
    EXPECT_EQ(second->currentUser()->id, userId);
    EXPECT_EQ(second->currentUser()->userMetadata.value("role").toString(),
              QStringLiteral("teacher"));
    // The restored token works: the user may create the own profile row.
    const auto inserted = QCoro::waitFor(second->execute(
        Query::from(QStringLiteral("users"))
            .insert(QJsonObject{{"user_id", userId}, {"email", email}, {"role", "teacher"}})));
    EXPECT_TRUE(inserted.ok()) << inserted.error().toString().toStdString();

    ASSERT_TRUE(QCoro::waitFor(second->signOut()).ok());
    EXPECT_EQ(store->size(), 0);
    EXPECT_EQ(events.changes.last(), AuthChange::SignedOut);

    auto third = makeClient(env.url, env.anonKey, store);
    QCoro::waitFor(third->initialize());
    EXPECT_FALSE(third->currentSession().has_value());
}

// A keyring whose writes wait until release() (or until 3 s have passed, which the test then
// notes): a Secret Service answering over D-Bus takes longer than the requests of a sign-in.
class HeldCredentialStore final : public CredentialStore
{
public:
    HeldCredentialStore()
    {
        QTimer::singleShot(3000, &m_context, [this] {
            if (m_holding) {
                releasedByTimeOut = true;
                release();
            }
        });
    }

    QCoro::Task<ReadResult> read(QString service, QString account) override
    {
        return kept.read(std::move(service), std::move(account));
    }
    QCoro::Task<QString> write(QString service, QString account, QByteArray data) override
    {
        ++writesWaiting;
        while (m_holding) {
            QTimer tick;
            tick.start(5);
            co_await qCoro(&tick, &QTimer::timeout);
        }
        --writesWaiting;
        const QString error = co_await kept.write(service, account, data);
        co_return error;
    }
    QCoro::Task<QString> remove(QString service, QString account) override
    {
        ++removals;
        removedWhileWritesWaited = removedWhileWritesWaited || writesWaiting > 0;
        return kept.remove(std::move(service), std::move(account));
    }

    void release() { m_holding = false; }

    FakeCredentialStore kept;
    int writesWaiting = 0;
    int removals = 0;
    bool removedWhileWritesWaited = false;
    bool releasedByTimeOut = false;

private:
    QObject m_context;
    bool m_holding = true;
};

// The session is kept beside the requests that follow a sign-in: the sign-in ends, and tells,
// while the keyring still writes it. A sign-out made meanwhile removes it after that write, so
// that no session stays kept.
TEST(BackendAuth, TheSessionIsKeptBesideTheSignInAndRemovedAfterThatWrite)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString email = uniqueEmail(QStringLiteral("keepbeside"));
    createConfirmedAccount(pg, email, password);
    auto store = std::make_shared<HeldCredentialStore>();
    auto client = makeClient(env.url, env.anonKey, store);
    QCoro::waitFor(client->initialize());
    EventLog events(*client);

    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(email, password)).ok());
    EXPECT_FALSE(store->releasedByTimeOut) << "the sign-in waited for the keyring";
    EXPECT_EQ(store->writesWaiting, 1);
    EXPECT_EQ(events.changes, QList<AuthChange>{AuthChange::SignedIn});
    const QueryResult row = QCoro::waitFor(client->execute(
        Query::rpc(QStringLiteral("get_utc_time")).timeout(std::chrono::milliseconds(10000))));
    EXPECT_TRUE(row.ok()) << "a request after the sign-in goes out meanwhile";

    QCoro::Task<BackendStatus> signingOut = client->signOut();
    QTest::qWait(100); // the server has signed it out by then; the removal waits
    EXPECT_EQ(store->removals, 0);
    store->release();
    EXPECT_TRUE(QCoro::waitFor(std::move(signingOut)).ok());
    EXPECT_FALSE(store->removedWhileWritesWaited);
    EXPECT_EQ(store->removals, 1);
    EXPECT_EQ(store->kept.size(), 0);
    EXPECT_EQ(events.changes, (QList<AuthChange>{AuthChange::SignedIn, AuthChange::SignedOut}));
}

// A shared computer: the keyring does not answer at the sign-out, so the session stays kept.
// The next start must not sign the next person in as the last one; once the keyring answers
// again the kept session is removed, and a later sign-in is kept and restored as usual.
TEST(BackendAuth, ASignOutTheKeyringCouldNotForgetIsNotRestored)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString email = uniqueEmail(QStringLiteral("forget"));
    createConfirmedAccount(pg, email, password);
    auto store = std::make_shared<FakeCredentialStore>();
    QTemporaryDir folder;
    const auto client = [&] {
        BackendClientOptions options;
        options.url = env.url;
        options.anonKey = env.anonKey;
        options.credentialStore = store;
        options.signedOutNote = folder.filePath(QStringLiteral("signed-out-session"));
        return std::make_unique<HttpBackendClient>(std::move(options));
    };

    auto first = client();
    QCoro::waitFor(first->initialize());
    ASSERT_TRUE(QCoro::waitFor(first->signInWithPassword(email, password)).ok());
    ASSERT_EQ(store->size(), 1);
    store->setUnavailable(true);
    QCoro::waitFor(first->signOut());
    store->setUnavailable(false);
    ASSERT_EQ(store->size(), 1) << "the keyring kept the session";

    auto second = client();
    EventLog events(*second);
    QCoro::waitFor(second->initialize());
    EXPECT_FALSE(second->currentSession().has_value());
    EXPECT_EQ(events.changes, QList<AuthChange>{AuthChange::InitialSession});
    EXPECT_FALSE(second->lastAuthEvent()->session.has_value());
    EXPECT_EQ(store->size(), 0);

    // Signed in again: kept and restored as ever.
    ASSERT_TRUE(QCoro::waitFor(second->signInWithPassword(email, password)).ok());
    auto third = client();
    QCoro::waitFor(third->initialize());
    ASSERT_TRUE(third->currentSession().has_value());
    EXPECT_EQ(third->currentSession()->user.email, email);
}

TEST(BackendAuth, WithoutACredentialStoreTheSessionLastsOneRunOnly)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString email = uniqueEmail(QStringLiteral("nostore"));
    createConfirmedAccount(pg, email, password);
    auto store = std::make_shared<FakeCredentialStore>();
    store->setUnavailable(true);
    {
        auto first = makeClient(env.url, env.anonKey, store);
        QCoro::waitFor(first->initialize());
        ASSERT_TRUE(QCoro::waitFor(first->signInWithPassword(email, password)).ok());
        EXPECT_TRUE(first->currentSession().has_value());
    }
    store->setUnavailable(false);
    EXPECT_EQ(store->size(), 0);
    auto second = makeClient(env.url, env.anonKey, store);
    QCoro::waitFor(second->initialize());
    EXPECT_FALSE(second->currentSession().has_value());
}

TEST(BackendAuth, RefreshRotatesTheTokenAndSignOutRevokesIt)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString email = uniqueEmail(QStringLiteral("refresh"));
    createConfirmedAccount(pg, email, password);
    auto client = makeClient(env.url, env.anonKey);
    EventLog events(*client);
    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(email, password)).ok());
    const QString firstToken = client->currentSession()->refreshToken;

    const auto refreshed = QCoro::waitFor(client->refreshSession());
    ASSERT_TRUE(refreshed.ok()) << refreshed.error().toString().toStdString();
    const QString secondToken = client->currentSession()->refreshToken;
    EXPECT_NE(firstToken, secondToken);
    EXPECT_EQ(events.changes.last(), AuthChange::TokenRefreshed);

    const auto refreshWith = [&](const QString &token) {
        QUrl url = env.url;
        url.setPath(QStringLiteral("/auth/v1/token"));
        url.setQuery(QStringLiteral("grant_type=refresh_token"));
        return rawRequest(
            "POST", url, {{"apikey", env.anonKey.toUtf8()}},
            QJsonDocument(QJsonObject{{"refresh_token", token}}).toJson(QJsonDocument::Compact));
    };
    ASSERT_TRUE(QCoro::waitFor(client->signOut()).ok());
    EXPECT_FALSE(client->currentSession().has_value());
    // Neither token outlives the session (the reuse interval included).
    for (const QString &token : {firstToken, secondToken}) {
        const RawReply refused = refreshWith(token);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.body.value("error_code").toString(),
                  QStringLiteral("refresh_token_not_found"));
    }
}

// Refreshes asked for at once share one run (a refresh token can be used once), and every one
// of them is answered with its outcome, not only the first to read it.
TEST(BackendAuth, RefreshesAskedAtOnceAllGetTheNewSession)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString email = uniqueEmail(QStringLiteral("refresh-together"));
    createConfirmedAccount(pg, email, password);
    auto client = makeClient(env.url, env.anonKey);
    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(email, password)).ok());

    std::vector<QCoro::Task<AuthResult>> refreshes;
    for (int i = 0; i < 3; ++i) {
        refreshes.push_back(client->refreshSession());
    }
    std::vector<AuthResult> results;
    for (QCoro::Task<AuthResult> &refresh : refreshes) {
        results.push_back(QCoro::waitFor(std::move(refresh)));
    }
    const QString token = client->currentSession()->accessToken;
    ASSERT_FALSE(token.isEmpty());
    for (const AuthResult &result : results) {
        ASSERT_TRUE(result.ok()) << result.error().toString().toStdString();
        ASSERT_TRUE(result.value().session.has_value());
        EXPECT_EQ(result.value().session->accessToken, token);
        ASSERT_TRUE(result.value().user.has_value());
        EXPECT_EQ(result.value().user->email, email);
    }
}

// A refresh of one student's session that ends only after that student signed out and the next
// signed in on the same computer changes nothing: whether the server granted it before the
// sign-out, refused it after or never got it, the next student stays signed in, the kept session is
// that student's, and a request of the first student that waited for the refresh does not go out
// under the next student's name.
TEST(BackendAuth, ARefreshEndingAfterTheSignOutLeavesTheNextAccountSignedIn)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const struct
    {
        const char *name;
        TokenHoldingTransport::Hold hold;
    } cases[] = {
        {"GrantedBeforeTheSignOut", TokenHoldingTransport::Hold::Answer},
        {"RefusedAfterTheSignOut", TokenHoldingTransport::Hold::Request},
        {"LostOnTheWay", TokenHoldingTransport::Hold::Lost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = uniqueEmail(QStringLiteral("shared-first"));
        const QString next = uniqueEmail(QStringLiteral("shared-next"));
        createConfirmedAccount(pg, first, password);
        const QString nextId = createConfirmedAccount(pg, next, password);
        auto store = std::make_shared<FakeCredentialStore>();
        auto transport = std::make_shared<TokenHoldingTransport>(c.hold);
        auto client = makeClient(env.url, env.anonKey, store, transport);
        QCoro::waitFor(client->initialize());
        ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(first, password)).ok());

        transport->holding = true;
        QCoro::Task<AuthResult> refresh = client->refreshSession();
        // A request of the first student that waits for the refresh, whose row the server
        // files under whoever sends it.
        const QString words = QStringLiteral("sent by ") + first;
        QCoro::Task<QueryResult> feedback =
            client->execute(Query::from(QStringLiteral("feedback"))
                                .insert(QJsonObject{{QStringLiteral("feedback"), words}}));
        ASSERT_TRUE(waitUntil([&] { return transport->ready() == 1; }));
        transport->holding = false;
        ASSERT_TRUE(QCoro::waitFor(client->signOut()).ok());
        ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(next, password)).ok());
        EventLog events(*client);

        transport->release();
        QCoro::waitFor(std::move(refresh));
        QCoro::waitFor(std::move(feedback));
        EXPECT_EQ(pg.scalar(QStringLiteral("select count(*) from public.feedback "
                                           "where feedback = $1 and created_by = $2"),
                            {words, nextId}),
                  QStringLiteral("0"))
            << "the first student's request went out as the next student";
        EXPECT_EQ(signedInAs(*client), nextId.toStdString());
        EXPECT_TRUE(events.changes.isEmpty());

        auto restarted = makeClient(env.url, env.anonKey, store);
        QCoro::waitFor(restarted->initialize());
        EXPECT_EQ(signedInAs(*restarted), nextId.toStdString());
    }
}

// A sign-in that one student gave up on (the answer was slow) and that is answered only after
// the next student signed in does not replace the next student's session.
TEST(BackendAuth, ASignInAnsweredAfterALaterOneLeavesTheLaterAccountSignedIn)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString first = uniqueEmail(QStringLiteral("gave-up"));
    const QString next = uniqueEmail(QStringLiteral("after-gave-up"));
    createConfirmedAccount(pg, first, password);
    const QString nextId = createConfirmedAccount(pg, next, password);
    auto store = std::make_shared<FakeCredentialStore>();
    auto transport = std::make_shared<TokenHoldingTransport>(TokenHoldingTransport::Hold::Answer);
    transport->grant = QStringLiteral("grant_type=password");
    auto client = makeClient(env.url, env.anonKey, store, transport);
    QCoro::waitFor(client->initialize());

    transport->holding = true;
    QCoro::Task<AuthResult> givenUp = client->signInWithPassword(first, password);
    ASSERT_TRUE(waitUntil([&] { return transport->ready() == 1; }));
    transport->holding = false;
    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(next, password)).ok());

    transport->release();
    const AuthResult late = QCoro::waitFor(std::move(givenUp));
    EXPECT_FALSE(late.ok());
    EXPECT_EQ(signedInAs(*client), nextId.toStdString());
    auto restarted = makeClient(env.url, env.anonKey, store);
    QCoro::waitFor(restarted->initialize());
    EXPECT_EQ(signedInAs(*restarted), nextId.toStdString());
}

TEST(BackendAuth, TheSessionIsRefreshedBeforeItExpires)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString email = uniqueEmail(QStringLiteral("auto"));
    createConfirmedAccount(pg, email, password);
    auto offset = std::make_shared<std::atomic<qint64>>(0);
    BackendClientOptions options;
    options.url = env.url;
    options.anonKey = env.anonKey;
    options.autoRefreshInterval = 20ms;
    options.clock = [offset] {
        return QDateTime::currentMSecsSinceEpoch() + offset->load();
    };
    HttpBackendClient client(options);
    EventLog events(client);
    ASSERT_TRUE(QCoro::waitFor(client.signInWithPassword(email, password)).ok());
    const qint64 expiresAt = client.currentSession()->expiresAt;
    QTest::qWait(60);
    EXPECT_FALSE(events.changes.contains(AuthChange::TokenRefreshed));

    // A minute before expiry by the client's clock.
    *offset = (expiresAt - QDateTime::currentSecsSinceEpoch() - 60) * 1000;
    ASSERT_TRUE(events.waitFor(AuthChange::TokenRefreshed));
    EXPECT_GT(client.currentSession()->expiresAt, expiresAt - 1);
    EXPECT_TRUE(QCoro::waitFor(client.execute(Query::rpc(QStringLiteral("get_utc_time")))).ok());
}

TEST(BackendAuth, TheServerRefusesForgedExpiredAndForeignRoleTokens)
{
    TUNDRO_REQUIRE_BACKEND(env);
    QFile secretFile(env.jwtSecretFile);
    ASSERT_TRUE(secretFile.open(QIODevice::ReadOnly));
    const QByteArray secret = secretFile.readAll().trimmed();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString someone = QStringLiteral("00000000-0000-4000-8000-000000000001");
    const auto claims = [&](const QString &role, qint64 exp) {
        return QJsonObject{{"sub", someone}, {"role", role}, {"exp", exp}, {"iat", now}};
    };
    struct Case
    {
        const char *name;
        QByteArray apikey;
        QByteArray bearer;
        int status;
    };
    const QByteArray anon = env.anonKey.toUtf8();
    const Case cases[] = {
        {"no api key", {}, {}, 401},
        {"api key signed with another secret",
         signToken(claims(QStringLiteral("anon"), now + 600), "another-secret-of-enough-length!"),
         {},
         401},
        {"expired token", anon, signToken(claims(QStringLiteral("authenticated"), now - 5), secret),
         401},
        {"forged signature", anon,
         signToken(claims(QStringLiteral("authenticated"), now + 600),
                   "forged-secret-forged-secret-1234"),
         401},
        {"service role", anon, signToken(claims(QStringLiteral("service_role"), now + 600), secret),
         401},
        {"database owner role", anon,
         signToken(claims(QStringLiteral("postgres"), now + 600), secret), 401},
        {"anonymous key alone reads nothing", anon, {}, 401},
    };
    QUrl url = env.url;
    url.setPath(QStringLiteral("/rest/v1/exams"));
    for (const Case &c : cases) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!c.apikey.isEmpty()) {
            headers.append({"apikey", c.apikey});
        }
        if (!c.bearer.isEmpty()) {
            headers.append({"Authorization", "Bearer " + c.bearer});
        }
        const RawReply reply = rawRequest("GET", url, headers);
        EXPECT_EQ(reply.status, c.status) << c.name;
    }
}

TEST(BackendAuth, DeletingTheOwnAccountEndsTheSessionAndTheAccount)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    const QString email = uniqueEmail(QStringLiteral("delete"));
    const QString userId = createConfirmedAccount(pg, email, password);
    auto client = makeClient(env.url, env.anonKey);
    EventLog events(*client);
    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(email, password)).ok());
    ASSERT_TRUE(QCoro::waitFor(client->execute(Query::from(QStringLiteral("users"))
                                                   .insert(QJsonObject{{"user_id", userId},
                                                                       {"role", "student"}})))
                    .ok());

    const auto deleted = QCoro::waitFor(client->deleteOwnAccount());
    ASSERT_TRUE(deleted.ok()) << deleted.error().toString().toStdString();
    EXPECT_FALSE(client->currentSession().has_value());
    EXPECT_EQ(events.changes.last(), AuthChange::SignedOut);
    EXPECT_EQ(
        pg.scalar(QStringLiteral("select count(*) from auth.users where id = $1::uuid"), {userId}),
        QStringLiteral("0"));
    EXPECT_EQ(
        pg.scalar(QStringLiteral("select count(*) from public.users where user_id = $1::uuid"),
                  {userId}),
        QStringLiteral("0"));
    const auto signIn = QCoro::waitFor(client->signInWithPassword(email, password));
    ASSERT_FALSE(signIn.ok());
    EXPECT_EQ(signIn.error().message.toStdString(), "Invalid login credentials");
}

} // namespace
