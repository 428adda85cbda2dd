/*
 * Runs the inbox-confirmation page against a real local server and its database, from sign-up to
 * the loaded profile, including rate limits and an address that is already taken. Two clocks are
 * at work: the page's timers move only when a test steps m_timers, while the server answers in
 * real time. A test therefore steps the clock to fire a poll and then uses waitUntil() to run the
 * event loop until the answer shows its effect. A signed-up address is confirmed by SQL, in place
 * of a click on the mailed link.
 */
#include "../app/db_services/store_fixture.h"
#include "backend_test_env.h"
#include "manual_timers.h"

#include "supabase_auth/check_inbox_page.h"

#include "controls/snack_bar_helper.h"
#include "supabase_service/backend_access.h"

#include "ui/navigator.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kPassword = u"Pass-word-42"_s;

// A real sign-up on the local server, confirmed while the confirmation screen waits.
class ConfirmAgainstServer : public UserStoresTest
{
protected:
    void SetUp() override
    {
        UserStoresTest::SetUp();
        const auto env = BackendTestEnv::fromEnvironment();
        // Without the server settings the test is skipped, or fails where they are required. Both
        // return from SetUp() here: the test body does not run, but TearDown() still does.
        if (!env) {
            if (BackendTestEnv::required()) {
                FAIL() << BackendTestEnv::missingMessage().toStdString();
            }
            GTEST_SKIP() << BackendTestEnv::missingMessage().toStdString();
        }
        m_pg = std::make_unique<PgAdmin>(env->pgConninfo);
        ASSERT_TRUE(m_pg->connected());
        m_client = makeClient(env->url, env->anonKey);
        // The registry and the app-wide pointer get the same client, so code that looks it up
        // either way shares one session.
        ServiceRegistry::instance().set<BackendClient>(
            QString::fromLatin1(BackendClient::serviceName), m_client);
        setAppBackendClient(m_client.get());
        // Records messages instead of showing them. The lambda captures this, so TearDown() has to
        // take it away before the fixture is destroyed.
        SnackBarHelper::setPresenter([this](QWidget *, const SnackBarRequest &request) {
            m_snacks.append(request.message);
        });
        m_env = *env;

        m_navigator.setRoot(new QWidget);
        m_navigator.resize(1200, 800);
        m_navigator.show();
    }

    void TearDown() override
    {
        SnackBarHelper::setPresenter({});
        setAppBackendClient(nullptr);
        ServiceRegistry::instance().remove(QString::fromLatin1(BackendClient::serviceName));
        UserStoresTest::TearDown();
    }

    // Runs the event loop until done() holds, for at most 10 s of real time, without moving the
    // page's clock. The final call of done() decides, so a condition met just at the deadline
    // still counts.
    static bool waitUntil(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            ManualTimers::settle();
        }
        return done();
    }

    // Opens the confirmation screen for the address and password over client.
    void openPage(HttpBackendClient *client, const QString &email, const QString &password)
    {
        CheckInboxPage::Services services;
        services.backend = client;
        services.timers = m_timers.factory();
        m_page = new CheckInboxPage(email, password, std::move(services));
        m_navigator.push(m_page, u"/check-inbox"_s);
    }

    BackendTestEnv m_env;
    std::unique_ptr<PgAdmin> m_pg;
    std::shared_ptr<HttpBackendClient> m_client;
    // Becomes null when the page is deleted, which is how the tests see that it has closed.
    QPointer<CheckInboxPage> m_page;
    QStringList m_snacks;
    Navigator m_navigator;
    ManualTimers m_timers;
};

TEST_F(ConfirmAgainstServer, ConfirmedAddressCreatesTheRowLoadsTheProfileAndReturnsToTheRoot)
{
    const QString email = uniqueEmail(u"confirming"_s);
    // The spaces around the first name and the empty middle name must not reach the stored name:
    // the row has to read "Ada Obi".
    const QJsonObject metadata{{"firstName", " Ada "},
                               {"middleName", ""},
                               {"lastName", "Obi"},
                               {"role", "student"},
                               {"student_id", "S-17"}};
    const AuthResult signedUp = QCoro::waitFor(m_client->signUp(email, kPassword, metadata));
    ASSERT_TRUE(signedUp.ok()) << signedUp.error().toString().toStdString();
    ASSERT_TRUE(signedUp.value().user.has_value());
    const QString userId = signedUp.value().user->id;

    CheckInboxPage::Services services;
    services.backend = m_client.get();
    services.timers = m_timers.factory();
    QPointer<CheckInboxPage> page = new CheckInboxPage(email, kPassword, std::move(services));
    m_navigator.push(page, u"/check-inbox"_s);

    // Not confirmed yet: the sign-in is refused and the next one is scheduled.
    const int starts = m_timers.starts();
    m_timers.advance(8s);
    ASSERT_TRUE(waitUntil([&] { return m_timers.starts() > starts; }));
    EXPECT_FALSE(page.isNull());
    EXPECT_FALSE(m_client->currentSession().has_value());

    m_pg->exec(u"update auth.users set email_confirmed_at = now() where id = $1::uuid"_s, {userId});
    m_timers.advance(8s);
    ASSERT_TRUE(waitUntil([&] { return page.isNull(); })) << "back at the root route";
    EXPECT_EQ(m_navigator.depth(), 1);

    const QList<QStringList> rows = m_pg->rows(
        u"select user_name, role, student_id, exams_uploaded::text, email from public.users "
        "where user_id = $1::uuid"_s,
        {userId});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QStringList{u"Ada Obi"_s, u"student"_s, u"S-17"_s, u"0"_s, email}));
    EXPECT_EQ(currentUserStats().userName, u"Ada Obi"_s);
    EXPECT_EQ(currentUserStats().studentId, u"S-17"_s);
    // The store name carries the user's id, so it shows that the stores now belong to this
    // account.
    EXPECT_EQ(currentStoreName(UserStore::Exams), u"exams_"_s + userId);
}

TEST_F(ConfirmAgainstServer, ASignInRefusedForComingTooOftenWaitsAndThenSucceeds)
{
    // One sign-in per 3 s from this address: polls are refused until the bucket refills.
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start({u"--rate-limits"_s, u"on"_s, u"--rate-limit-sign-in"_s, u"1/3"_s}))
        << server.error().toStdString();
    auto client = makeClient(server.url(), m_env.anonKey);
    // Code that uses the app-wide client must reach the private server too, with the session that
    // the page's sign-in opens there.
    setAppBackendClient(client.get());
    const QString email = uniqueEmail(u"limited"_s);
    const AuthResult signedUp =
        QCoro::waitFor(client->signUp(email, kPassword, {{"role", "teacher"}}));
    ASSERT_TRUE(signedUp.ok()) << signedUp.error().toString().toStdString();
    openPage(client.get(), email, kPassword);

    // Sends wrong sign-ins until one is answered with 429, as refused passwords use up the
    // allowance too; five tries bound the loop. Raw requests leave the client's own session alone.
    const auto emptyTheBucket = [&] {
        QUrl url = server.url();
        url.setPath(u"/auth/v1/token"_s);
        url.setQuery(u"grant_type=password"_s);
        for (int i = 0; i < 5; ++i) {
            const RawReply reply =
                rawRequest("POST", url, {{"apikey", m_env.anonKey.toUtf8()}},
                           R"({"email":"nobody@school.test","password":"wrong-pass"})");
            if (reply.status == 429) {
                return;
            }
        }
    };
    // A poll that meets the limit asks again after the server's wait (at most 3 s), not after
    // the usual 8 s; the bucket is emptied just before, so that the poll meets it.
    bool refused = false;
    // A refill between emptying and polling can let the poll through. It is then refused as
    // unconfirmed and the next one is set 8 s ahead, so refused stays false and another attempt
    // follows.
    for (int attempt = 0; attempt < 5 && !refused; ++attempt) {
        emptyTheBucket();
        const int starts = m_timers.starts();
        m_timers.advance(8s);
        ASSERT_TRUE(waitUntil([&] { return m_timers.starts() > starts; }));
        refused = m_timers.untilNext() <= std::optional<std::chrono::milliseconds>(3s);
    }
    ASSERT_TRUE(refused) << "no poll met the limit";
    EXPECT_FALSE(m_page.isNull());
    EXPECT_FALSE(m_page->isTimedOut());
    EXPECT_TRUE(m_page->isPolling());

    // Confirmed meanwhile: once the server lets a sign-in through, the screen completes.
    m_pg->exec(u"update auth.users set email_confirmed_at = now() where id = $1::uuid"_s,
               {signedUp.value().user->id});
    // The server's bucket fills in real time (one sign-in in 3 s) while the page's polls follow
    // the stepped clock: let a real refill pass first, so the polls do not run the page out of
    // its own time while the server answers at once.
    std::this_thread::sleep_for(3100ms);
    QDeadlineTimer deadline(20000);
    while (!m_page.isNull() && !m_page->isTimedOut() && !deadline.hasExpired()) {
        // To the next poll (armed when the previous one answered), then until it answered.
        const int starts = m_timers.starts();
        // Steps just to the next timer: with a server wait of 2 s the clock moves 2 s and not 8,
        // which saves the page's own time. With no timer armed it moves 8 s.
        m_timers.advance(
            std::min<std::chrono::milliseconds>(m_timers.untilNext().value_or(8s), 8s));
        waitUntil([&] { return m_page.isNull() || m_timers.starts() > starts; });
    }
    EXPECT_TRUE(m_page.isNull()) << "back at the root route";
    EXPECT_EQ(m_pg->scalar(u"select role from public.users where user_id = $1::uuid"_s,
                           {signedUp.value().user->id}),
              u"teacher"_s);
    // The local client ends with this test, so the app-wide pointer goes back to the fixture's
    // client.
    setAppBackendClient(m_client.get());
}

TEST_F(ConfirmAgainstServer, ASecondSignUpOfAConfirmedAddressSaysItHasAnAccount)
{
    const QString email = uniqueEmail(u"owner"_s);
    // The owner's password differs from kPassword, so the page's sign-in fails on its credentials
    // and not on a missing confirmation. That difference tells the page that the address is taken.
    createConfirmedAccount(*m_pg, email, u"owners-pass-1"_s, {{"role", "teacher"}});
    // The server answers the second sign-up as a new one, so the screen opens as usual.
    const AuthResult signedUp =
        QCoro::waitFor(m_client->signUp(email, kPassword, {{"role", "student"}}));
    ASSERT_TRUE(signedUp.ok()) << signedUp.error().toString().toStdString();
    ASSERT_TRUE(signedUp.value().user.has_value());
    openPage(m_client.get(), email, kPassword);

    m_timers.advance(8s);
    ASSERT_TRUE(waitUntil([&] { return m_page && m_page->isAccountTaken(); }));
    EXPECT_FALSE(m_page->isPolling());
    EXPECT_FALSE(m_page->holdsPassword());
    EXPECT_FALSE(m_timers.untilNext().has_value()) << "no poll and no time-out left";
    ASSERT_TRUE(m_page->backToSignInButton()->isVisible());
    m_page->backToSignInButton()->click();
    EXPECT_TRUE(waitUntil([&] { return m_page.isNull(); }));
    EXPECT_EQ(m_navigator.depth(), 1);
}

TEST_F(ConfirmAgainstServer, AResendWithinAMinuteOfTheSignUpShowsTheServersWait)
{
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start({u"--rate-limits"_s, u"on"_s})) << server.error().toStdString();
    auto client = makeClient(server.url(), m_env.anonKey);
    const QString email = uniqueEmail(u"resend"_s);
    ASSERT_TRUE(QCoro::waitFor(client->signUp(email, kPassword, {{"role", "student"}})).ok());
    openPage(client.get(), email, kPassword);

    m_page->resendButton()->click();
    // The page's clock is not stepped here, so the cooldown keeps its first value and can be
    // compared with the message and the button text below.
    ASSERT_TRUE(waitUntil([&] { return !m_page->isBusy() && m_page->cooldown() > 0; }));
    ASSERT_FALSE(m_snacks.isEmpty());
    const QString text = m_snacks.last();
    EXPECT_TRUE(text.startsWith(u"Too many attempts. Please wait "_s)) << text.toStdString();
    const int wait = m_page->cooldown();
    // What is left of the minute since the sign-up is at most 60 s; the lower bound leaves room
    // for a slow run.
    EXPECT_GE(wait, 30);
    EXPECT_LE(wait, 60);
    EXPECT_EQ(text, u"Too many attempts. Please wait %1 seconds and try again."_s.arg(wait));
    EXPECT_FALSE(m_page->resendButton()->isEnabled());
    EXPECT_EQ(m_page->resendButton()->text(), u"Wait %1 s"_s.arg(wait));
    // The one mail is the sign-up's own, so the refused resend sent none. The private server
    // writes to the database that m_pg reads, or the count would be 0.
    EXPECT_EQ(
        m_pg->scalar(u"select count(*) from auth.mail_outbox where email = lower($1)"_s, {email}),
        u"1"_s);
}

} // namespace
