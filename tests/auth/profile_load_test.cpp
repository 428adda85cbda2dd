/*
 * Checks loadSignedInProfile, which looks for the signed-in user's row, inserts one from the
 * account metadata if there is none, opens that user's stores and sets the current user stats. One
 * fixture uses an in-memory backend, to choose answers and to hold a load at a given step; the
 * other uses the local server, to see the row really created. The load finds its client, row
 * source and credential store through app-wide settings, so tests swap those before a load and put
 * them back before the replacements go away. Tasks are started without waiting where two loads
 * must overlap.
 */
#include "../app/db_services/store_fixture.h"
#include "backend_test_env.h"
#include "fault_proxy.h"
#include "ui_test_support.h"

#include "supabase_auth/profile_load.h"

#include "db_services/user_row_source.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPassword = u"Secret-pass-123"_s;

// An absent part (nullopt) and an empty one are different inputs that have to give the same
// result, so both appear in the table.
struct NameCase
{
    const char *name;
    std::optional<QString> first;
    std::optional<QString> middle;
    std::optional<QString> last;
    QString expected;
};

// In the second case "  Ada " is trimmed to "Ada" and the empty middle part is dropped before
// joining, which gives "Ada Obi" with one blank instead of two. Blanks inside a part stay, as in
// "Mary Ann".
TEST(CombineFullName, TrimsDropsEmptyPartsAndJoinsWithOneBlank)
{
    const NameCase cases[] = {
        {"all three", u"Ada"_s, u"Ngozi"_s, u"Obi"_s, u"Ada Ngozi Obi"_s},
        {"blanks around, empty middle", u"  Ada "_s, u""_s, u"Obi"_s, u"Ada Obi"_s},
        {"blank-only middle", u"Ada"_s, u"   "_s, u"Obi"_s, u"Ada Obi"_s},
        {"absent parts", std::nullopt, u"Ngozi"_s, std::nullopt, u"Ngozi"_s},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, u""_s},
        {"inner blanks kept", u"Mary Ann"_s, std::nullopt, u"Lee"_s, u"Mary Ann Lee"_s},
    };
    for (const NameCase &c : cases) {
        EXPECT_EQ(combineFullName(c.first, c.middle, c.last), c.expected) << c.name;
    }
}

// Profile loads over an in-memory backend whose answers the test chooses.
class ProfileLoadFake : public UserStoresTest
{
protected:
    void SetUp() override
    {
        UserStoresTest::SetUp();
        // A plain pointer to a fixture member, so TearDown has to clear it before the fixture is
        // destroyed.
        setAppBackendClient(&m_client);
        setUserRowSource(m_rows);
    }
    void TearDown() override
    {
        setUserRowSource(nullptr);
        setAppBackendClient(nullptr);
        UserStoresTest::TearDown();
    }

    QString signInFake()
    {
        // The account gets metadata but no users row and no student_id. Whether a load finds a row
        // is up to the handler that the test sets.
        const QString id = m_client.addAccount(u"t@school.test"_s, kPassword,
                                               {{"firstName", "Tolu"}, {"role", "teacher"}});
        EXPECT_TRUE(QCoro::waitFor(m_client.signInWithPassword(u"t@school.test"_s, kPassword)));
        return id;
    }

    FakeBackendClient m_client;
    std::shared_ptr<FakeUserRowSource> m_rows = std::make_shared<FakeUserRowSource>();
};

TEST_F(ProfileLoadFake, WithoutASignedInUserNothingIsAsked)
{
    EXPECT_FALSE(QCoro::waitFor(loadSignedInProfile()));
    EXPECT_TRUE(m_client.executed().isEmpty());
    EXPECT_EQ(m_rows->queries(), 0);
}

// The steps run in this order: a select through the client, an insert if it finds nothing, then a
// read through the row source. Each case breaks one of them and lets the earlier ones succeed.
TEST_F(ProfileLoadFake, AnyFailedStepGivesFalseAndKeepsTheProfile)
{
    struct FailCase
    {
        const char *name;
        bool checkFails;
        bool insertFails;
        bool rowReadFails;
    };
    const FailCase cases[] = {
        {"row check fails", true, false, false},
        {"insert refused", false, true, false},
        {"row read fails after the insert", false, false, true},
    };
    const QString userId = signInFake();
    for (const FailCase &c : cases) {
        // Starting from empty stats makes a partly written profile visible in the comparison
        // below.
        setCurrentUserStats(UserStats{});
        int inserts = 0;
        m_client.setHandler([&](const Query &query) {
            if (query.method() == Query::Method::Insert) {
                ++inserts;
                if (c.insertFails) {
                    return QueryResult(BackendError::query(403, u"42501"_s, u"refused"_s));
                }
                return QueryResult(QueryResponse{});
            }
            if (c.checkFails) {
                return QueryResult(BackendError::socket(u"connection refused"_s));
            }
            // Null data without an error means that no row exists, which sends the load on to the
            // insert.
            return QueryResult(QueryResponse{QJsonValue(QJsonValue::Null), {}, {}});
        });
        m_rows->setError(c.rowReadFails ? u"timed out"_s : QString());
        // With a good row ready in the first two cases, a false result comes from the check or the
        // insert and not from a missing row.
        if (!c.rowReadFails) {
            m_rows->addRow(userId, {{"user_id", userId}, {"role", "teacher"}});
        }
        EXPECT_FALSE(QCoro::waitFor(loadSignedInProfile())) << c.name;
        EXPECT_EQ(currentUserStats(), UserStats{}) << c.name;
        // A failed check must not be taken for a missing row, so nothing is inserted then. In the
        // other two cases the insert is tried exactly once, even when refused.
        EXPECT_EQ(inserts, c.checkFails ? 0 : 1) << c.name;
    }
}

TEST_F(ProfileLoadFake, TheInsertedRowCarriesTheMetadata)
{
    const QString userId = signInFake();
    QJsonObject inserted;
    // The handler keeps the payload and reports no row for the select. The profile then comes from
    // m_rows, so the payload and the resulting stats are checked independently.
    m_client.setHandler([&](const Query &query) {
        if (query.method() == Query::Method::Insert) {
            inserted = query.payload().toObject();
        }
        return QueryResult(QueryResponse{QJsonValue(QJsonValue::Null), {}, {}});
    });
    m_rows->addRow(userId, {{"user_id", userId}, {"user_name", "Tolu"}, {"role", "teacher"}});
    ASSERT_TRUE(QCoro::waitFor(loadSignedInProfile()));
    EXPECT_EQ(inserted.value("user_id").toString(), userId);
    EXPECT_EQ(inserted.value("email").toString(), u"t@school.test"_s);
    // The default of -1 tells a missing field from a real 0.
    EXPECT_EQ(inserted.value("exams_uploaded").toInt(-1), 0);
    EXPECT_EQ(inserted.value("user_name").toString(), u"Tolu"_s);
    EXPECT_EQ(inserted.value("role").toString(), u"teacher"_s);
    // value() gives Undefined for a missing key, and isNull() is false for that, so the field has
    // to be sent as an explicit null.
    EXPECT_TRUE(inserted.value("student_id").isNull()); // no identifier in the metadata
    EXPECT_EQ(currentUserStats().role, u"teacher"_s);
    EXPECT_TRUE(currentUserStats().allowed.canCreate);
}

// A sign-in of an account whose row exists reads the whole row once and makes it the profile:
// no insert and no second read.
TEST_F(ProfileLoadFake, AnExistingRowIsReadOnceAndIsTheProfile)
{
    const QString userId = signInFake();
    m_client.setHandler([&](const Query &query) {
        if (query.method() == Query::Method::Insert) {
            // The row exists, so an insert is answered as a duplicate; a load that tried one would
            // also show up in the count of executed queries.
            return QueryResult(BackendError::query(409, u"23505"_s, u"duplicate"_s));
        }
        return QueryResult(QueryResponse{QJsonObject{{"user_id", userId},
                                                     {"user_name", "Stored Name"},
                                                     {"role", "student"},
                                                     {"student_id", "S-9"}},
                                         {},
                                         {}});
    });
    // Only queries after this point belong to the load; whatever the sign-in recorded is cut off
    // by mid(before).
    const qsizetype before = m_client.executed().size();
    ASSERT_TRUE(QCoro::waitFor(loadSignedInProfile()));
    const QList<Query> executed = m_client.executed().mid(before);
    ASSERT_EQ(executed.size(), 1);
    EXPECT_EQ(executed[0].method(), Query::Method::Select);
    // The select's answer already holds the whole row, so the row source, which is used after an
    // insert, is not asked.
    EXPECT_EQ(m_rows->queries(), 0);
    EXPECT_EQ(currentUserStats().userName, u"Stored Name"_s);
    EXPECT_EQ(currentUserStats().studentId, u"S-9"_s);
    EXPECT_EQ(currentUserStats().role, u"student"_s);
}

// Holds answers back until the test opens it.
class AnswerHold final : public QObject
{
    Q_OBJECT

public:
    // While this is false, pass() finishes without suspending.
    bool holding = false;
    // Number of callers suspended in pass(). Tests poll it to learn that a load has reached the
    // held step.
    int waiting = 0;

    QCoro::Task<void> pass()
    {
        if (holding) {
            ++waiting;
            auto opened = qCoro(this, &AnswerHold::opened);
            co_await opened;
            --waiting;
        }
    }
    void open()
    {
        // Cleared before the signal goes out, so a pass() that begins while waiters are being
        // resumed goes straight through and does not wait for a signal that has already been sent.
        holding = false;
        Q_EMIT opened();
    }

Q_SIGNALS:
    void opened();
};

// Row reads of one user wait for the hold.
class HeldRowSource final : public UserRowSource
{
public:
    HeldRowSource(std::shared_ptr<FakeUserRowSource> inner, AnswerHold &hold, QString heldUser)
        : m_inner(std::move(inner))
        , m_hold(hold)
        , m_heldUser(std::move(heldUser))
    {}

    QCoro::Task<Rows> selectUserRows(QString userId) override
    {
        // The wait comes before the inner read, so a held request has not yet been counted or
        // answered by m_inner.
        if (userId == m_heldUser) {
            co_await m_hold.pass();
        }
        Rows rows = co_await m_inner->selectUserRows(userId);
        co_return rows;
    }

private:
    std::shared_ptr<FakeUserRowSource> m_inner;
    // Held by reference: the hold has to outlive this source and any read still waiting in it.
    AnswerHold &m_hold;
    QString m_heldUser;
};

// A credential store whose key reads first await beforeRead: the read of the store key is the
// first step of opening an account's stores.
class ReadHookCredentialStore final : public CredentialStore
{
public:
    ReadHookCredentialStore(std::shared_ptr<FakeCredentialStore> inner,
                            std::function<QCoro::Task<void>()> beforeRead)
        : m_inner(std::move(inner))
        , m_beforeRead(std::move(beforeRead))
    {}

    QCoro::Task<ReadResult> read(QString service, QString account) override
    {
        // Runs before every read, whatever the service or account; a hook that should act once has
        // to remember that itself. Writes and removals go to the inner store without it.
        QCoro::Task<void> before = m_beforeRead();
        co_await before;
        ReadResult result = co_await m_inner->read(service, account);
        co_return result;
    }
    QCoro::Task<QString> write(QString service, QString account, QByteArray data) override
    {
        return m_inner->write(service, account, data);
    }
    QCoro::Task<QString> remove(QString service, QString account) override
    {
        return m_inner->remove(service, account);
    }

private:
    std::shared_ptr<FakeCredentialStore> m_inner;
    std::function<QCoro::Task<void>()> m_beforeRead;
};

// Another account signs in while the first one's load is still running: whenever the first
// load ends, the signed-in profile and stores are the second account's, and the first load
// reports that it did not load.
TEST_F(ProfileLoadFake, AnAccountSwitchedAwayFromNeverEndsUpAsTheProfile)
{
    struct SwitchCase
    {
        const char *name;
        bool holdRowRead; // else the first account's stores are held while they open
    };
    const SwitchCase cases[] = {
        {"first account's row still being read", true},
        {"first account's stores still opening", false},
    };
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE(c.name);
        startRun();
        setCurrentUserStats(UserStats{});
        // The fake client keeps its accounts from one case to the next, so the tag gives each case
        // its own addresses.
        const QString tag = QString::fromLatin1(c.holdRowRead ? "row" : "stores");
        const QString first = m_client.addAccount(tag + u"-first@school.test"_s, kPassword);
        const QString second = m_client.addAccount(tag + u"-second@school.test"_s, kPassword);
        m_rows->addRow(first,
                       {{"user_id", first}, {"user_name", "First Teacher"}, {"role", "teacher"}});
        m_rows->addRow(second, {{"user_id", second},
                                {"user_name", "Second Student"},
                                {"role", "student"},
                                {"student_id", "S-2"}});

        AnswerHold hold;
        hold.holding = true;
        AnswerHold noHold;
        // Exactly one step is held in each case. With holdRowRead, reads of the first account's
        // row wait and key reads use noHold. Otherwise the empty user name matches no account, so
        // row reads pass and key reads wait.
        auto rows =
            std::make_shared<HeldRowSource>(m_rows, hold, c.holdRowRead ? first : QString());
        setUserRowSource(rows);
        // Key reads wait for the hold: the stores of whoever reads first stay half open.
        AnswerHold &keyHold = c.holdRowRead ? noHold : hold;
        auto credentials = std::make_shared<ReadHookCredentialStore>(
            m_credentials, [&keyHold] { return keyHold.pass(); });
        ServiceRegistry::instance().set<CredentialStore>(
            QString::fromLatin1(CredentialStore::serviceName), credentials);

        ASSERT_TRUE(
            QCoro::waitFor(m_client.signInWithPassword(tag + u"-first@school.test"_s, kPassword)));
        // A QCoro task starts running at once and returns here at its first suspension. Waiting
        // for it now would never end, as the hold is opened further down.
        QCoro::Task<bool> firstLoad = loadSignedInProfile();
        // The stores begin to open once the row request has gone out, a few turns later.
        ASSERT_TRUE(processUntil([&hold] { return hold.waiting == 1; }));

        ASSERT_TRUE(
            QCoro::waitFor(m_client.signInWithPassword(tag + u"-second@school.test"_s, kPassword)));
        // Started while the first load is still suspended, so the two overlap. The same client now
        // has the second account as its current user.
        QCoro::Task<bool> secondLoad = loadSignedInProfile();
        if (!c.holdRowRead) {
            // The second account's stores are not opened into the middle of the first's.
            EXPECT_TRUE(currentStoreName(UserStore::Exams).endsWith(first));
        }
        // Only now can the first load go on, and it finds that the signed-in user has changed.
        hold.open();

        // A task can only be moved, and waiting for it here takes it over.
        EXPECT_FALSE(QCoro::waitFor(std::move(firstLoad)));
        EXPECT_TRUE(QCoro::waitFor(std::move(secondLoad)));
        EXPECT_EQ(currentUserStats().userName, u"Second Student"_s);
        EXPECT_EQ(currentUserStats().role, u"student"_s);
        EXPECT_EQ(currentUserStats().studentId, u"S-2"_s);
        const QString exams = currentStoreName(UserStore::Exams);
        // Store names end with the user id, which shows whose stores are current.
        EXPECT_TRUE(exams.endsWith(second)) << exams.toStdString();
        EXPECT_TRUE(m_local->isOpen(exams));
        EXPECT_TRUE(m_local->isOpen(currentStoreName(UserStore::DownloadedExams)));

        // Nothing is left waiting: a later load of the second account goes through at once.
        EXPECT_TRUE(QCoro::waitFor(loadSignedInProfile()));
        EXPECT_TRUE(currentStoreName(UserStore::Exams).endsWith(second));
        // The replacements refer to hold and noHold, which end with this round, so the fixture's
        // own objects are put back first.
        setUserRowSource(m_rows);
        ServiceRegistry::instance().set<CredentialStore>(
            QString::fromLatin1(CredentialStore::serviceName), m_credentials);
    }
}

// Against the local server: the rules of schema.sql apply to the row that is created.
class ProfileLoadBackend : public UserStoresTest
{
protected:
    void SetUp() override
    {
        TUNDRO_REQUIRE_BACKEND(env);
        m_env = env;
        m_pg = std::make_unique<PgAdmin>(m_env.pgConninfo);
        // Checked before the stores are set up, so a missing database shows up as such and not as
        // a failed load.
        ASSERT_TRUE(m_pg->connected());
        UserStoresTest::SetUp();
    }
    void TearDown() override
    {
        // The app-wide client is a plain pointer and the registry holds the shared one, so the
        // pointer is cleared before the registry lets go of the client.
        setAppBackendClient(nullptr);
        ServiceRegistry::instance().remove(QString::fromLatin1(BackendClient::serviceName));
        UserStoresTest::TearDown();
    }

    // A confirmed account with this metadata, signed in on the application's client.
    QString signIn(const QJsonObject &metadata)
    {
        const QString email = uniqueEmail(u"profile"_s);
        const QString id = createConfirmedAccount(*m_pg, email, kPassword, metadata);
        std::shared_ptr<BackendClient> client = makeClient(m_env.url, m_env.anonKey);
        // The local shared pointer ends with this function. The registry's share keeps the client
        // alive for the plain pointer set below.
        ServiceRegistry::instance().set<BackendClient>(
            QString::fromLatin1(BackendClient::serviceName), client);
        setAppBackendClient(client.get());
        EXPECT_TRUE(QCoro::waitFor(client->signInWithPassword(email, kPassword)).ok());
        return id;
    }

    QList<QStringList> rowsOf(const QString &userId)
    {
        // Each row comes back as five strings in the order of this select. A null student_id is
        // turned into '<null>' so that it cannot be confused with an empty one.
        return m_pg->rows(u"select email, exams_uploaded::text, user_name, role, "
                          "coalesce(student_id, '<null>') from public.users "
                          "where user_id = $1::uuid"_s,
                          {userId});
    }

    BackendTestEnv m_env;
    std::unique_ptr<PgAdmin> m_pg;
};

TEST_F(ProfileLoadBackend, FirstSignInCreatesTheRowAndOpensTheStores)
{
    const QString id = signIn({{"firstName", "  Ada "},
                               {"middleName", ""},
                               {"lastName", "Obi"},
                               {"role", "student"},
                               {"student_id", "S-42"}});
    // No row may exist yet, or the checks below could pass without the load having created it.
    ASSERT_TRUE(rowsOf(id).isEmpty());

    ASSERT_TRUE(QCoro::waitFor(loadSignedInProfile()));

    const auto rows = rowsOf(id);
    ASSERT_EQ(rows.size(), 1);
    // signIn returns only the id, so the generated address is read back from the client.
    const QString email = appBackendClient()->currentUser()->email;
    EXPECT_EQ(rows[0], (QStringList{email, u"0"_s, u"Ada Obi"_s, u"student"_s, u"S-42"_s}));
    EXPECT_EQ(currentUserStats().userName, u"Ada Obi"_s);
    EXPECT_EQ(currentUserStats().studentId, u"S-42"_s);
    EXPECT_EQ(currentUserStats().email, email);
    EXPECT_TRUE(m_local->isOpen(currentStoreName(UserStore::Exams)));
    EXPECT_TRUE(m_local->isOpen(currentStoreName(UserStore::DownloadedExams)));
    EXPECT_TRUE(currentStoreName(UserStore::Exams).endsWith(id));
}

TEST_F(ProfileLoadBackend, ConcurrentLoadsInsertTheRowOnceAndBothSucceed)
{
    const QString id = signIn({{"firstName", "Tolu"}, {"role", "teacher"}});
    // Both tasks are started before either is waited for, so the second load begins while the
    // first is still waiting for the server. Had they run in turn, the second would simply find
    // the row.
    QCoro::Task<bool> first = loadSignedInProfile();
    QCoro::Task<bool> second = loadSignedInProfile();
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    EXPECT_EQ(rowsOf(id).size(), 1);
    EXPECT_EQ(currentUserStats().role, u"teacher"_s);

    // Once the load is over a new one starts afresh and finds the row.
    EXPECT_TRUE(QCoro::waitFor(loadSignedInProfile()));
    EXPECT_EQ(rowsOf(id).size(), 1);
}

TEST_F(ProfileLoadBackend, AnExistingRowIsLeftAsItIs)
{
    // Metadata and stored row differ on purpose: "New" and student against "Kept Name" and
    // teacher. Any field taken from the metadata would show, and canCreate at the end follows the
    // stored teacher role.
    const QString id = signIn({{"firstName", "New"}, {"role", "student"}});
    m_pg->exec(u"insert into public.users (user_id, email, exams_uploaded, user_name, role, "
               "student_id) values ($1::uuid, 'old@school.test', 7, 'Kept Name', 'teacher', "
               "'T-1')"_s,
               {id});
    ASSERT_TRUE(QCoro::waitFor(loadSignedInProfile()));
    EXPECT_EQ(rowsOf(id), (QList<QStringList>{{u"old@school.test"_s, u"7"_s, u"Kept Name"_s,
                                               u"teacher"_s, u"T-1"_s}}));
    EXPECT_EQ(currentUserStats().userName, u"Kept Name"_s);
    EXPECT_TRUE(currentUserStats().allowed.canCreate);
}

} // namespace

#include "profile_load_test.moc"

// Tells when a request for the users table has passed the proxy, on the way to the server.
class UsersRowSeen
{
public:
    FaultProxy::Tagger tagger()
    {
        // The function refers to this object, so it has to outlive the proxy that calls it. Only a
        // GET on the users table counts; the insert of a new row is another kind of request and
        // does not match.
        return [this](const QByteArray &request) {
            if (request.startsWith("GET /rest/v1/users?")) {
                // The test's thread is blocked in waitFor and cannot run its event loop, so the
                // notice has to come from another thread. That is why a mutex and a condition
                // variable are used here instead of a signal.
                const std::lock_guard lock(m_mutex);
                m_seen = true;
                m_changed.notify_all();
            }
            return QString();
        };
    }
    // Waits at most limit for it, blocking the calling thread.
    bool waitFor(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        // The condition is checked before waiting, so a request that has already passed gives true
        // at once. False means that the limit ran out.
        return m_changed.wait_for(lock, limit, [this] { return m_seen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Never set back to false, so every round needs an object of its own.
    bool m_seen = false;
};

// Opening the account's stores holds the thread for a while: the users-row request goes out
// first, so that its round trip passes meanwhile instead of after the opening. Seen at the server
// (through a proxy that passes everything): the request has arrived when the stores begin to open.
TEST_F(ProfileLoadBackend, TheRowRequestReachesTheServerBeforeTheStoresOpen)
{
    for (const bool rowExists : {false, true}) {
        SCOPED_TRACE(rowExists ? "returning account" : "first sign-in");
        startRun();
        // Declared before the proxy and so destroyed after it, because the proxy's tagger refers
        // to it.
        UsersRowSeen seen;
        FaultPlan plan;
        plan.faultShare = 0;
        FaultProxy proxy(m_env.url, plan, seen.tagger());
        ASSERT_TRUE(proxy.start());
        const QString email = uniqueEmail(u"profile"_s);
        const QString id = createConfirmedAccount(*m_pg, email, kPassword,
                                                  {{"firstName", "Ada"}, {"role", "student"}});
        if (rowExists) {
            createProfileRow(*m_pg, id, email, u"Ada"_s, QString());
        }
        // signIn() would connect straight to the server. This client goes through the proxy, where
        // its requests can be seen.
        std::shared_ptr<BackendClient> client = makeClient(proxy.url(), m_env.anonKey);
        ServiceRegistry::instance().set<BackendClient>(
            QString::fromLatin1(BackendClient::serviceName), client);
        setAppBackendClient(client.get());
        ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(email, kPassword)).ok());
        // When the stores begin to open: has the request reached the server? The wait blocks
        // this thread, so what it has not sent yet cannot come meanwhile.
        std::optional<bool> rowRequestedFirst;
        auto credentials = std::make_shared<ReadHookCredentialStore>(
            m_credentials, [&seen, &rowRequestedFirst]() -> QCoro::Task<void> {
                // Only the first key read counts, as it marks the moment when the stores begin to
                // open. Later reads skip the wait and leave the answer as it is.
                if (!rowRequestedFirst) {
                    rowRequestedFirst = seen.waitFor(std::chrono::seconds(3));
                }
                co_return;
            });
        ServiceRegistry::instance().set<CredentialStore>(
            QString::fromLatin1(CredentialStore::serviceName), credentials);

        ASSERT_TRUE(QCoro::waitFor(loadSignedInProfile()));
        // Comparing with a filled optional also catches a load that read no key at all: the value
        // would then be empty, which is neither true nor false.
        EXPECT_EQ(rowRequestedFirst, std::optional<bool>(true));
        EXPECT_TRUE(m_local->isOpen(currentStoreName(UserStore::PendingFullSubmissions)));
        EXPECT_EQ(rowsOf(id).size(), 1);
        // Client, proxy and hook belong to this round. The app-wide pointer is cleared before the
        // next round replaces its owner, and the fixture's credential store returns before seen
        // and rowRequestedFirst go out of scope.
        setAppBackendClient(nullptr);
        ServiceRegistry::instance().set<CredentialStore>(
            QString::fromLatin1(CredentialStore::serviceName), m_credentials);
    }
}
