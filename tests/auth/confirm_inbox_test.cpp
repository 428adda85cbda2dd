/*
 * Tests the inbox-confirmation page against the in-memory backend: polling by sign-in, time-out,
 * resend with its cooldown, restart of the sign-up, and closing. The page's timers run on a
 * stepped clock, so minutes pass at once and the moment of a poll can be checked to the
 * millisecond. Most tests open() a page on the navigator, step m_timers or click a button, let
 * pending work finish with settle(), and then read the backend's counters, the recorded messages
 * and the page's state. A QPointer to the page turns null once it has closed and been deleted.
 */
#include "confirm_backend.h"
#include "manual_timers.h"

#include "supabase_auth/check_inbox_page.h"

#include "constants/store_names.h"
#include "controls/snack_bar_helper.h"
#include "db_services/app_local_store.h"
#include "local_store/local_store.h"

#include "ui/navigator.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kEmail = u"new.student@school.test"_s;
const QString kPassword = u"Pass-word-42"_s;

class CheckInbox : public testing::Test
{
protected:
    void SetUp() override
    {
        SnackBarHelper::setPresenter([this](QWidget *, const SnackBarRequest &request) {
            m_snackBars.append(request.message);
        });
        RouteTable routes;
        // The restart tests expect the page to open this route by its name.
        routes.add(u"/signup"_s, [] {
            auto *page = new QWidget;
            page->setObjectName(u"signupPage"_s);
            return page;
        });
        m_navigator.setRoutes(std::move(routes));
        m_navigator.setRoot(new QWidget);
        m_navigator.resize(1200, 800);
        m_navigator.show();
        // Starts as an unconfirmed account, so the polls are refused until confirmAddress()
        // registers the same address again as confirmed.
        m_backend.fake.addAccount(kEmail, kPassword, {}, false);
    }

    void TearDown() override
    {
        SnackBarHelper::setPresenter({});
        // The restart tests point this at a store local to the test body, so it must not carry
        // over to the next test.
        setAppLocalStore(nullptr);
    }

    // The tests count their time from here: the first poll is due 8 s after the page opens. The
    // profile load is replaced by a counter that reports success, so a verified page goes on to
    // close.
    CheckInboxPage *open(const QString &email = kEmail)
    {
        CheckInboxPage::Services services;
        services.backend = &m_backend;
        services.timers = m_timers.factory();
        services.loadProfile = [this]() -> QCoro::Task<bool> {
            ++m_profileLoads;
            co_return true;
        };
        auto *page = new CheckInboxPage(email, kPassword, std::move(services));
        m_navigator.push(page, u"/check-inbox"_s);
        ManualTimers::settle();
        return page;
    }

    // The address is confirmed: from now on signing in succeeds.
    void confirmAddress() { m_backend.fake.addAccount(kEmail, kPassword, {}, true); }

    bool showsPage(const QWidget *page) const { return m_navigator.routeWidgets().contains(page); }

    Navigator m_navigator;
    HeldBackend m_backend;
    ManualTimers m_timers;
    QStringList m_snackBars;
    int m_profileLoads = 0;
};

TEST_F(CheckInbox, SignsInEveryEightSecondsUntilTheAddressIsConfirmed)
{
    QPointer<CheckInboxPage> page = open();
    m_timers.advance(7999ms);
    EXPECT_EQ(m_backend.signIns, 0);
    m_timers.advance(1ms);
    EXPECT_EQ(m_backend.signIns, 1);
    // The polls due at 16 s and 24 s both run within this one step, which makes three.
    m_timers.advance(16s);
    EXPECT_EQ(m_backend.signIns, 3);
    EXPECT_TRUE(showsPage(page));
    EXPECT_EQ(m_profileLoads, 0);

    confirmAddress();
    m_timers.advance(8s);
    EXPECT_EQ(m_backend.signIns, 4);
    EXPECT_EQ(m_profileLoads, 1);
    EXPECT_EQ(m_navigator.depth(), 1) << "back at the root route";
    EXPECT_TRUE(page.isNull());

    // The first success ends the polling for good.
    m_timers.advance(10min);
    EXPECT_EQ(m_backend.signIns, 4);
    EXPECT_EQ(m_profileLoads, 1);
}

TEST_F(CheckInbox, ASlowSignInDelaysTheNextOneInsteadOfOverlapping)
{
    QPointer<CheckInboxPage> page = open();
    m_backend.holdSignIns = true;
    m_timers.advance(8s);
    ASSERT_EQ(m_backend.waiting, 1);

    m_timers.advance(40s);
    EXPECT_EQ(m_backend.signIns, 1) << "no second sign-in while the first is unanswered";
    EXPECT_TRUE(page->isPolling());

    // The answer comes at 48 s: the next sign-in is 8 s after it.
    m_backend.holdSignIns = false;
    m_backend.release();
    ManualTimers::settle();
    EXPECT_EQ(m_backend.waiting, 0);
    m_timers.advance(7999ms);
    EXPECT_EQ(m_backend.signIns, 1);
    m_timers.advance(1ms);
    EXPECT_EQ(m_backend.signIns, 2);
}

TEST_F(CheckInbox, ConfirmationWhileSignInsAreHeldCompletesOnce)
{
    QPointer<CheckInboxPage> page = open();
    m_backend.holdSignIns = true;
    m_timers.advance(8s);
    // The fake judges the held sign-in only after its release, so a confirmation made during the
    // wait lets that first sign-in succeed.
    confirmAddress();
    m_timers.advance(60s);
    m_backend.release();
    ManualTimers::settle();
    EXPECT_EQ(m_backend.signIns, 1);
    EXPECT_EQ(m_profileLoads, 1);
    EXPECT_TRUE(page.isNull());
}

TEST_F(CheckInbox, StopsAfterSixHundredSecondsAndOffersResendAndRestart)
{
    QPointer<CheckInboxPage> page = open();
    m_timers.advance(599999ms);
    EXPECT_FALSE(page->isTimedOut());
    // Polls at 8, 16 and so on up to 592 s make 74; the 75th falls on 600 s, together with the
    // time-out.
    EXPECT_EQ(m_backend.signIns, 74);
    EXPECT_TRUE(page->holdsPassword());

    m_timers.advance(1ms);
    const int atTimeout = m_backend.signIns; // a sign-in due at the same moment may go first
    EXPECT_TRUE(page->isTimedOut());
    EXPECT_EQ(m_snackBars, QStringList{u"⏰ Verification timeout. Try again."_s});
    EXPECT_TRUE(page->timeoutResendButton()->isVisible());
    EXPECT_TRUE(page->restartButton()->isVisible());
    EXPECT_FALSE(page->resendButton()->isVisible());
    EXPECT_FALSE(page->isPolling());
    EXPECT_FALSE(page->holdsPassword()) << "nothing signs in any more";

    // Confirming the address afterwards does not leave the screen by itself.
    confirmAddress();
    m_timers.advance(5min);
    EXPECT_EQ(m_backend.signIns, atTimeout);
    EXPECT_TRUE(showsPage(page));
}

TEST_F(CheckInbox, ResendCoolsDownForThirtySeconds)
{
    QPointer<CheckInboxPage> page = open();
    QPushButton *resend = page->resendButton();
    EXPECT_EQ(resend->text(), u"Resend Email"_s);
    ASSERT_TRUE(resend->isEnabled());

    QTest::mouseClick(resend, Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_EQ(m_backend.resends, 1);
    EXPECT_EQ(m_snackBars, QStringList{u"Email sent successfully."_s});
    EXPECT_EQ(resend->text(), u"Wait 30 s"_s);
    EXPECT_FALSE(resend->isEnabled());

    m_timers.advance(1s);
    EXPECT_EQ(resend->text(), u"Wait 29 s"_s);
    // The cooldown starts at 30: 29 are left after 1 s, 1 after 29 s, and the button returns after
    // 30 s.
    m_timers.advance(28s);
    EXPECT_EQ(resend->text(), u"Wait 1 s"_s);
    EXPECT_FALSE(resend->isEnabled());
    QTest::mouseClick(resend, Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_EQ(m_backend.resends, 1) << "disabled during the cooldown";

    m_timers.advance(1s);
    EXPECT_EQ(resend->text(), u"Resend Email"_s);
    EXPECT_TRUE(resend->isEnabled());
    EXPECT_EQ(page->cooldown(), 0);
}

TEST_F(CheckInbox, ResendIsBusyWhileItRunsAndAFailureStartsNoCooldown)
{
    QPointer<CheckInboxPage> page = open();
    m_backend.holdResends = true;
    QTest::mouseClick(page->resendButton(), Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(page->resendButton()->isVisible()) << "only the spinner while busy";

    // Set while the resend is held: the fake gets the call only after release(), so the failure
    // still applies to it.
    m_backend.fake.setFailure(
        BackendError::auth(500, u"unexpected_failure"_s, u"Error sending confirmation email"_s));
    m_backend.release();
    ManualTimers::settle();
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(m_snackBars, QStringList{u"Resend failed: Error sending confirmation email"_s});
    // A failure that names no wait leaves the button free for another try at once.
    EXPECT_EQ(page->cooldown(), 0);
    EXPECT_TRUE(page->resendButton()->isEnabled());
}

// Builds a 429 answer. With retryAfter 0 the field gives no wait, and the page can learn one only
// from the message text.
BackendError rateLimited(int retryAfter, const QString &message)
{
    BackendError error = BackendError::auth(429, u"over_email_send_rate_limit"_s, message);
    error.retryAfterSeconds = retryAfter;
    return error;
}

TEST_F(CheckInbox, AResendRefusedForComingTooOftenWaitsWhatTheServerSays)
{
    QPointer<CheckInboxPage> page = open();
    // The field says 0, so the 42 s expected below can come only from the page reading the
    // message.
    m_backend.fake.setFailure(
        rateLimited(0, u"For security purposes, you can only request this after 42 seconds."_s));
    QTest::mouseClick(page->resendButton(), Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_EQ(m_snackBars,
              QStringList{u"Too many attempts. Please wait 42 seconds and try again."_s});
    EXPECT_EQ(page->resendButton()->text(), u"Wait 42 s"_s);
    EXPECT_FALSE(page->resendButton()->isEnabled());
    m_timers.advance(41s);
    EXPECT_FALSE(page->resendButton()->isEnabled());
    m_timers.advance(1s);
    EXPECT_TRUE(page->resendButton()->isEnabled());
}

TEST_F(CheckInbox, APollRefusedForComingTooOftenWaitsThenResumesEveryEightSeconds)
{
    QPointer<CheckInboxPage> page = open();
    m_backend.fake.setFailure(rateLimited(20, u"Request rate limit reached"_s));
    m_timers.advance(8s);
    EXPECT_EQ(m_backend.signIns, 1);
    // Cleared so that the next sign-in gets the plain refusal of an unconfirmed address. The
    // limited poll was at 8 s and its wait is 20 s: nothing more by 27 s, the second sign-in at 28
    // s, the third at 36 s.
    m_backend.fake.setFailure(std::nullopt);
    m_timers.advance(19s);
    EXPECT_EQ(m_backend.signIns, 1) << "the server's wait, not the usual 8 s";
    m_timers.advance(1s);
    EXPECT_EQ(m_backend.signIns, 2);
    m_timers.advance(8s);
    EXPECT_EQ(m_backend.signIns, 3);
    EXPECT_TRUE(showsPage(page));
    EXPECT_FALSE(page->isTimedOut());
    EXPECT_TRUE(m_snackBars.isEmpty()) << "a refused poll is no failure to show";

    confirmAddress();
    m_timers.advance(8s);
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(m_profileLoads, 1);
}

TEST_F(CheckInbox, AnAddressWithAnAccountOfAnotherPasswordStopsPollingAndLeadsBackToSignIn)
{
    // Takes the place of the account from SetUp(): confirmed, but with another password, so the
    // first poll fails on its credentials.
    m_backend.fake.addAccount(kEmail, u"the-owners-password"_s, {}, true);
    QPointer<CheckInboxPage> page = open();
    m_timers.advance(8s);
    ASSERT_TRUE(page->isAccountTaken());
    EXPECT_FALSE(page->isPolling());
    EXPECT_FALSE(page->holdsPassword());
    EXPECT_TRUE(page->backToSignInButton()->isVisible());
    // Goes well past 600 s: the time-out has to stop together with the polling, or isTimedOut()
    // would turn true.
    m_timers.advance(20min);
    EXPECT_EQ(m_backend.signIns, 1);
    EXPECT_FALSE(page->isTimedOut()) << "nothing more to wait for";

    QTest::mouseClick(page->backToSignInButton(), Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(m_navigator.depth(), 1);
}

TEST_F(CheckInbox, TimedOutResendIgnoresTheCooldownAndKeepsPollingStopped)
{
    QPointer<CheckInboxPage> page = open();
    m_timers.advance(600s);
    const int signIns = m_backend.signIns;
    // Drops the time-out message, so that the checks below see only those of the resends.
    m_snackBars.clear();

    QTest::mouseClick(page->timeoutResendButton(), Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_EQ(page->cooldown(), 30);
    // The resend has started the usual 30 s cooldown, yet this button stays enabled and the second
    // click sends again.
    EXPECT_TRUE(page->timeoutResendButton()->isEnabled());
    QTest::mouseClick(page->timeoutResendButton(), Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_EQ(m_backend.resends, 2);
    // The snack-bar service drops the same message repeated within its own cooldown.
    EXPECT_EQ(m_snackBars, QStringList{u"Verification email sent."_s});

    m_backend.fake.setFailure(BackendError::socket(u"Connection refused"_s));
    QTest::mouseClick(page->timeoutResendButton(), Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_EQ(m_snackBars.last(), u"Failed to resend: Connection refused"_s);

    // Longer than the cooldown and many poll intervals: neither a sent mail nor the end of the
    // cooldown may start the polling again.
    m_timers.advance(2min);
    EXPECT_TRUE(page->isTimedOut());
    EXPECT_EQ(m_backend.signIns, signIns);
}

TEST_F(CheckInbox, ClosingWipesThePasswordAndDropsALateAnswer)
{
    QPointer<CheckInboxPage> page = open();
    m_backend.holdSignIns = true;
    m_timers.advance(8s);
    ASSERT_EQ(m_backend.waiting, 1);
    ASSERT_TRUE(page->holdsPassword());

    // Closing only schedules the page's deletion, so the password has to be wiped on closing; a
    // wipe in the destructor would come too late for the check below.
    m_navigator.pop();
    ASSERT_FALSE(page.isNull()) << "deleted later by the event loop";
    EXPECT_FALSE(page->holdsPassword());

    // The address gets confirmed and the held sign-in answers after the screen has closed.
    auto *other = new QWidget;
    // A page on top makes a stray navigation visible: if the late answer went back to the root,
    // other would no longer be current.
    m_navigator.push(other, u"/other"_s);
    confirmAddress();
    m_backend.release();
    ManualTimers::settle();
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(m_profileLoads, 0);
    EXPECT_EQ(m_navigator.currentWidget(), other) << "a late answer navigates nowhere";

    m_timers.advance(10min);
    EXPECT_EQ(m_backend.signIns, 1);
}

TEST_F(CheckInbox, VerificationWipesThePassword)
{
    CheckInboxPage::Services services;
    services.backend = &m_backend;
    services.timers = m_timers.factory();
    // Answers false, to show that the password goes and the polling ends with the successful
    // sign-in, even when the profile load reports no success.
    services.loadProfile = []() -> QCoro::Task<bool> {
        co_return false;
    };
    // Kept off any navigator so that it stays to be looked at.
    CheckInboxPage page(kEmail, kPassword, std::move(services));
    page.show();
    confirmAddress();
    m_timers.advance(8s);
    EXPECT_FALSE(page.holdsPassword());
    EXPECT_FALSE(page.isPolling());
}

TEST_F(CheckInbox, MessageNamesTheAddressWhenThereIsOne)
{
    const struct
    {
        QString email;
        QString message;
    } cases[] = {
        {kEmail, u"We've sent a confirmation link to new.student@school.test.\nClick it to "
                 "activate your account. \n It might take up to 5min to arrive "_s},
        {QString(), u"We've sent a confirmation link.\nClick it to activate your account."_s},
    };
    // The clock is not stepped, so no poll comes between. Each page is popped and its deletion
    // settled before the next one opens.
    for (const auto &c : cases) {
        QPointer<CheckInboxPage> page = open(c.email);
        EXPECT_EQ(page->messageText(), c.message);
        if (c.email.isEmpty()) {
            QTest::mouseClick(page->resendButton(), Qt::LeftButton);
            ManualTimers::settle();
            EXPECT_EQ(m_backend.resends, 0) << "nothing to resend to without an address";
        }
        m_navigator.pop();
        ManualTimers::settle();
    }
}

// Restart Signup removes the account only when it is the one this sign-up made.
struct RestartCase
{
    const char *name;
    QString signedInAs; // empty: nobody signed in
    bool accountRemoved;
};

class CheckInboxRestart : public CheckInbox, public testing::WithParamInterface<RestartCase>
{};

TEST_P(CheckInboxRestart, ResetsTheSignupAndOpensItAgain)
{
    QTemporaryDir dir;
    LocalStore local(dir.path());
    setAppLocalStore(&local);
    const RestartCase &c = GetParam();
    QPointer<CheckInboxPage> page = open();
    // The restart button is offered after the time-out, so the test lets the 600 s pass first.
    m_timers.advance(600s);
    if (!c.signedInAs.isEmpty()) {
        // For kEmail this confirms the account from SetUp(); for the teacher's address it adds a
        // second one. Unconfirmed, neither could sign in on the next line.
        m_backend.fake.addAccount(c.signedInAs, kPassword, {}, true);
        ASSERT_TRUE(QCoro::waitFor(m_backend.fake.signInWithPassword(c.signedInAs, kPassword)));
    }
    m_snackBars.clear();

    QTest::mouseClick(page->restartButton(), Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_EQ(m_snackBars, QStringList{u"Signup reset. Please register again."_s});
    EXPECT_EQ(m_navigator.currentRouteName(), u"/signup"_s);
    EXPECT_TRUE(page.isNull());
    if (!c.signedInAs.isEmpty()) {
        // Signing in again is the probe for removal: it must fail for ThisAccount, which the
        // restart deleted, and succeed for AnotherAccount.
        const AuthResult again =
            QCoro::waitFor(m_backend.fake.signInWithPassword(c.signedInAs, kPassword));
        EXPECT_EQ(again.ok(), !c.accountRemoved);
        // For the removed account this shows that the earlier session is gone as well, since the
        // failed sign-in above opens none.
        EXPECT_EQ(m_backend.fake.currentSession().has_value(), !c.accountRemoved);
    }
}

// The last argument turns each case's name into the test's suffix, so GoogleTest needs the names
// to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    , CheckInboxRestart,
    testing::Values(RestartCase{"NobodySignedIn", QString(), false},
                    RestartCase{"ThisAccount", kEmail, true},
                    RestartCase{"AnotherAccount", u"teacher@school.test"_s, false}),
    [](const testing::TestParamInfo<RestartCase> &info) { return std::string(info.param.name); });

TEST_F(CheckInbox, FailedRestartSaysWhyAndStays)
{
    QTemporaryDir dir;
    LocalStore local(dir.path());
    setAppLocalStore(&local);
    QPointer<CheckInboxPage> page = open();
    m_timers.advance(600s);
    // Only with this account signed in does the restart have an account to remove, and that
    // request is the one meant to fail.
    confirmAddress();
    ASSERT_TRUE(QCoro::waitFor(m_backend.fake.signInWithPassword(kEmail, kPassword)));
    m_snackBars.clear();

    // Set after the sign-in above, which has to succeed first.
    m_backend.fake.setFailure(BackendError::socket(u"Network is unreachable"_s));
    QTest::mouseClick(page->restartButton(), Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_EQ(m_snackBars, QStringList{u"Failed to restart: Network is unreachable"_s});
    ASSERT_FALSE(page.isNull());
    // The failed restart must leave the page open and its button enabled, so that the user can try
    // again.
    EXPECT_TRUE(showsPage(page));
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(page->restartButton()->isEnabled());
}

} // namespace
