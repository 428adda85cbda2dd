#include "../app/db_services/store_fixture.h"
#include "auth_test_support.h"
#include "ui_test_support.h"

#include "controls/auth_fields.h"
#include "supabase_auth/login.h"
#include "supabase_auth/signup.h"

#include "constants/store_names.h"
#include "db_services/user_row_source.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "supabase_service/backend_access.h"

#include "build_settings.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kEmail = u"ada@school.test"_s;
const QString kPassword = u"Secret-1"_s;

struct RuleCase
{
    const char *name;
    QString input;
    std::optional<QString> error;
};

TEST(LoginValidation, EmailAndPasswordAreTrimmedThenChecked)
{
    const RuleCase emails[] = {
        {"empty", u""_s, u"Please enter your email"_s},
        {"blanks only", u"   "_s, u"Please enter your email"_s},
        {"no domain dot", u"ada@school"_s, u"Enter a valid email address"_s},
        {"no at sign", u"ada.school.test"_s, u"Enter a valid email address"_s},
        {"two at signs", u"ada@@school.test"_s, u"Enter a valid email address"_s},
        {"blank inside", u"ada lovelace@school.test"_s, u"Enter a valid email address"_s},
        {"plain", u"ada@school.test"_s, std::nullopt},
        {"surrounding blanks", u"  ada@school.test \t"_s, std::nullopt},
    };
    for (const RuleCase &c : emails) {
        EXPECT_EQ(loginEmailError(c.input), c.error) << c.name;
    }
    const RuleCase passwords[] = {
        {"empty", u""_s, u"Please enter your password"_s},
        {"blanks only", u"     "_s, u"Please enter your password"_s},
        {"five plus blanks", u"  12345   "_s, u"Password must be at least 6 characters"_s},
        {"six", u"123456"_s, std::nullopt},
        {"six with blanks", u" abc123 "_s, std::nullopt},
    };
    for (const RuleCase &c : passwords) {
        EXPECT_EQ(loginPasswordError(c.input), c.error) << c.name;
    }
}

// What waiting on the operation gives: the value, "cancelled", or the error's text.
QCoro::Task<QString> outcomeOf(CancelableOperation<int> operation)
{
    try {
        const std::optional<int> value = co_await operation;
        co_return value ? QString::number(*value) : u"cancelled"_s;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
}

TEST(CancelableTask, ANewRunStopsTheWaitForThePreviousOneButNotItsWork)
{
    ManualTicker trigger;
    trigger.start();
    int finished = 0;
    const auto work = [&](int value) -> QCoro::Task<int> {
        co_await qCoro(&trigger, &SecondTicker::ticked);
        ++finished;
        if (value < 0) {
            throw std::runtime_error("failed");
        }
        co_return value;
    };

    CancelableTask<int> holder;
    CancelableOperation<int> first = holder.run(work(1));
    QCoro::Task<QString> waitingForFirst = outcomeOf(first); // suspended in the wait
    CancelableOperation<int> second = holder.run(work(2));
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(second.isCancelled());
    EXPECT_EQ(QCoro::waitFor(std::move(waitingForFirst)), u"cancelled"_s);
    EXPECT_EQ(QCoro::waitFor(outcomeOf(first)), u"cancelled"_s); // later waits end at once too

    trigger.step();
    EXPECT_EQ(QCoro::waitFor(outcomeOf(second)), u"2"_s);
    EXPECT_EQ(finished, 2); // the cancelled work ran to its end all the same
    EXPECT_EQ(QCoro::waitFor(outcomeOf(first)), u"cancelled"_s);

    CancelableOperation<int> failing = holder.run(work(-1));
    trigger.step();
    EXPECT_EQ(QCoro::waitFor(outcomeOf(failing)), u"failed"_s);
    holder.cancel();
    EXPECT_FALSE(failing.isCancelled()); // settled before: cancelling changes nothing
    EXPECT_EQ(QCoro::waitFor(outcomeOf(failing)), u"failed"_s);
}

// A time fetch that notes how many sign-ins the client had been asked for when it started, and
// whether the login screen looked busy by then.
QCoro::Task<DateTime> noteSignInsAndAnswer(const CountingClient *client, int *signIns,
                                           QPointer<Login> *login, std::optional<bool> *busy)
{
    *signIns = client->signIns;
    *busy = *login && (*login)->isLoading();
    co_return DateTime::nowUtc();
}

// A login screen pushed as "/login" over a root page, over an in-memory backend.
class LoginScreen : public UserStoresTest
{
protected:
    void SetUp() override
    {
        UserStoresTest::SetUp();
        setAppBackendClient(&m_client);
        setUserRowSource(m_rows);
        // The `users` table: no row yet; inserts succeed.
        m_client.inner().setHandler([](const Query &) {
            return QueryResult(QueryResponse{QJsonValue(QJsonValue::Null), {}, {}});
        });
        m_navigator.resize(1000, 750);
        m_navigator.setRoutes(appRoutes());
        m_navigator.setRoot(new QWidget);
        auto ticker = std::make_unique<ManualTicker>();
        m_ticker = ticker.get();
        m_login = new Login(std::move(ticker));
        m_navigator.push(m_login, Routes::login);
        m_navigator.show();
    }
    void TearDown() override
    {
        setUserRowSource(nullptr);
        setAppBackendClient(nullptr);
        UserStoresTest::TearDown();
    }

    QString addAccount(bool confirmed = true)
    {
        const QString id = m_client.inner().addAccount(
            kEmail, kPassword, {{"firstName", "Ada"}, {"role", "student"}}, confirmed);
        m_rows->addRow(id, {{"user_id", id}, {"user_name", "Ada"}, {"role", "student"}});
        return id;
    }

    void type(const QString &email, const QString &password)
    {
        m_login->emailField()->lineEdit()->setText(email);
        m_login->passwordField()->lineEdit()->setText(password);
    }

    // Presses "Login" and waits until the request has ended.
    void pressLogin()
    {
        QTest::mouseClick(m_login->loginButton(), Qt::LeftButton);
        ASSERT_TRUE(processUntil([this] { return !m_login || !m_login->isLoading(); }));
    }

    CountingClient m_client;
    std::shared_ptr<FakeUserRowSource> m_rows = std::make_shared<FakeUserRowSource>();
    SnackCapture m_snacks;
    Navigator m_navigator;
    QPointer<Login> m_login;
    ManualTicker *m_ticker = nullptr;
};

TEST_F(LoginScreen, SignUpOpensTheSignupPageWhoseLoginButtonComesBack)
{
    QTest::mouseClick(m_login->signUpButton(), Qt::LeftButton);
    ASSERT_EQ(m_navigator.currentRouteName(), Routes::signup);
    auto *signup = qobject_cast<Signup *>(m_navigator.currentWidget());
    ASSERT_NE(signup, nullptr);
    QTest::mouseClick(signup->loginButton(), Qt::LeftButton);
    EXPECT_EQ(m_navigator.currentWidget(), m_login.data());
    EXPECT_EQ(m_navigator.depth(), 2);
}

// The Tab stops of page, in order, from its first one round to it again.
QList<QWidget *> tabStops(QWidget *page)
{
    QList<QWidget *> stops;
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
            w->isEnabled()) {
            stops << w;
        }
    }
    return stops;
}

// Every Tab stop of page shows that it holds the keyboard focus: it is drawn otherwise than
// when another one holds it.
void expectVisibleFocusOnEveryTabStop(QWidget *page)
{
    const QList<QWidget *> stops = tabStops(page);
    ASSERT_GE(stops.size(), 2);
    for (qsizetype i = 0; i < stops.size(); ++i) {
        QWidget *stop = stops.at(i);
        SCOPED_TRACE(QStringLiteral("%1 \"%2\"")
                         .arg(QString::fromLatin1(stop->metaObject()->className()),
                              stop->property("text").toString())
                         .toStdString());
        // As drawn on the window, over the card behind it.
        const auto drawn = [stop] {
            QWidget *window = stop->window();
            return window->grab(QRect(stop->mapTo(window, QPoint(0, 0)), stop->size())).toImage();
        };
        stops.at((i + 1) % stops.size())->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage without = drawn();
        stop->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(stop->hasFocus());
        EXPECT_NE(drawn(), without);
    }
}

// Both forms are used from the keyboard alone: every Tab stop shows the focus, the password's eye
// among them, and Enter on a text button ("Forgot Password?", "Sign Up", "Login") or on the eye
// presses it as Space does.
TEST_F(LoginScreen, TheKeyboardShowsItsFocusAndEnterPressesTextButtons)
{
    const AppliedTheme theme;
    m_navigator.resize(1000, 1400); // every stop in sight, without scrolling
    QCoreApplication::processEvents();
    expectVisibleFocusOnEveryTabStop(m_login);

    // The eye beside the password is the stop after it, and Enter on it shows the password.
    QLineEdit *password = m_login->passwordField()->lineEdit();
    auto *eye = m_login->passwordField()->findChild<QToolButton *>();
    ASSERT_NE(eye, nullptr);
    const QList<QWidget *> stops = tabStops(m_login);
    ASSERT_TRUE(stops.contains(eye));
    EXPECT_EQ(stops.indexOf(eye), stops.indexOf(password) + 1);
    password->setFocus(Qt::TabFocusReason);
    QTest::keyClick(password, Qt::Key_Tab);
    ASSERT_TRUE(eye->hasFocus());
    QTest::keyClick(eye, Qt::Key_Return);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);

    m_login->forgotPasswordButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_login->forgotPasswordButton(), Qt::Key_Return);
    EXPECT_EQ(m_snacks.lastMessage(), u"Enter a valid email to reset password"_s);

    m_login->signUpButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_login->signUpButton(), Qt::Key_Enter);
    ASSERT_EQ(m_navigator.currentRouteName(), Routes::signup);
    auto *signup = qobject_cast<Signup *>(m_navigator.currentWidget());
    ASSERT_NE(signup, nullptr);
    QCoreApplication::processEvents();
    expectVisibleFocusOnEveryTabStop(signup);
    signup->loginButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(signup->loginButton(), Qt::Key_Return);
    EXPECT_EQ(m_navigator.currentWidget(), m_login.data());
}

// Sign Up opens ready for the first name, as the sign-in screen opens ready for the address: what
// is typed at once, after the Enter that opened it, lands in "First Name".
TEST_F(LoginScreen, SignUpOpensReadyForTheFirstName)
{
    const AppliedTheme theme; // Enter presses the focused button
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    m_login->signUpButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_login->signUpButton(), Qt::Key_Return);
    ASSERT_EQ(m_navigator.currentRouteName(), Routes::signup);
    auto *signup = qobject_cast<Signup *>(m_navigator.currentWidget());
    ASSERT_NE(signup, nullptr);
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), u"Ada"_s);
    EXPECT_EQ(signup->field(Signup::FirstName)->text(), u"Ada"_s);
}

// The screen opens ready for the address: what is typed at once lands in the e-mail field, and
// coming back from the sign-up page keeps the field the user was in.
TEST_F(LoginScreen, TheAddressTypedAtOnceLandsInItsField)
{
    const AppliedTheme theme; // Enter presses the focused button
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), kEmail);
    EXPECT_EQ(m_login->emailField()->text(), kEmail);

    // Sign Up and back by Enter: the focus is where it was, on Sign Up.
    m_login->signUpButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_login->signUpButton(), Qt::Key_Return);
    ASSERT_EQ(m_navigator.currentRouteName(), Routes::signup);
    QPushButton *back = qobject_cast<Signup *>(m_navigator.currentWidget())->loginButton();
    back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(back, Qt::Key_Return);
    ASSERT_EQ(m_navigator.currentWidget(), m_login.data());
    EXPECT_TRUE(m_login->signUpButton()->hasFocus());
}

TEST_F(LoginScreen, AnInvalidFormSendsNothingAndShowsEachFieldsMessage)
{
    type(u"ada@school"_s, u" 12345 "_s);
    pressLogin();
    EXPECT_EQ(m_client.signIns, 0);
    EXPECT_EQ(m_login->emailField()->errorText(), u"Enter a valid email address"_s);
    EXPECT_EQ(m_login->passwordField()->errorText(), u"Password must be at least 6 characters"_s);
    EXPECT_TRUE(m_snacks.bars().isEmpty());

    // Fixing a field takes its message away at once, without another press; the other keeps
    // its own, and the form keeps its height.
    const int height = m_login->emailField()->sizeHint().height();
    QTest::keyClicks(m_login->emailField()->lineEdit(), u".test"_s);
    EXPECT_TRUE(m_login->emailField()->errorText().isEmpty());
    EXPECT_EQ(m_login->passwordField()->errorText(), u"Password must be at least 6 characters"_s);
    EXPECT_EQ(m_login->emailField()->sizeHint().height(), height);
}

TEST_F(LoginScreen, SignInSendsTrimmedValuesCreatesTheProfileAndOpensHome)
{
    const QString id = addAccount();
    type(u"  ADA@school.test "_s, u" "_s + kPassword + u"  "_s);
    QTest::keyClick(m_login->passwordField()->lineEdit(), Qt::Key_Return); // Enter signs in too
    ASSERT_TRUE(processUntil([this] { return !m_login || !m_login->isLoading(); }));
    EXPECT_EQ(m_client.lastEmail, u"ADA@school.test"_s);
    EXPECT_EQ(m_client.lastPassword, kPassword);
    ASSERT_TRUE(processUntil([this] { return m_navigator.currentRouteName() == Routes::home; }));
    EXPECT_EQ(m_snacks.messages(), QStringList{u"Login Successful 🎉"_s});
    EXPECT_EQ(m_navigator.depth(), 2); // "/login" was replaced, not covered
    EXPECT_TRUE(currentStoreName(UserStore::Exams).endsWith(id));
    EXPECT_EQ(currentUserStats().userName, u"Ada"_s);
}

TEST_F(LoginScreen, ThePasswordGrantLeavesFirstAndTheBusyLookComesAfterTheWorkBesideIt)
{
    addAccount();
    int signInsWhenTimeAsked = -1;
    std::optional<bool> busyWhenTimeAsked;
    TimeIntegrityGuard::resetForTesting();
    TimeIntegrityGuard::setFetchForTesting([this, &signInsWhenTimeAsked, &busyWhenTimeAsked] {
        return noteSignInsAndAnswer(&m_client, &signInsWhenTimeAsked, &m_login, &busyWhenTimeAsked);
    });
    type(kEmail, kPassword);
    pressLogin();
    TimeIntegrityGuard::resetForTesting();
    EXPECT_EQ(signInsWhenTimeAsked, 1);
    // Laying the form out busy holds the thread: the requests beside the grant go first.
    EXPECT_EQ(busyWhenTimeAsked, std::optional<bool>(false));
}

TEST_F(LoginScreen, TypingOpensTheConnectionsAgainOnceTheyMayHaveClosed)
{
    // The first paint opens them ahead.
    ASSERT_TRUE(processUntil([this] { return m_client.preparedConnections > 0; }));
    const int ahead = m_client.preparedConnections;
    qint64 now = 0;
    TimeIntegrityGuard::resetForTesting();
    TimeIntegrityGuard::setMonotonicClockForTesting([&now] { return now; });
    QLineEdit *password = m_login->passwordField()->lineEdit();
    for (const QString &typed : {u"S"_s, u"Se"_s, u"Sec"_s}) {
        password->setText(typed);
    }
    EXPECT_EQ(m_client.preparedConnections, ahead + 1); // once for a burst of keys
    now += std::chrono::microseconds(TimeIntegrityGuard::sourcesKeptOpen).count() - 1;
    password->setText(u"Secr"_s);
    EXPECT_EQ(m_client.preparedConnections, ahead + 1); // still open
    now += 1;
    m_login->emailField()->lineEdit()->setText(kEmail);
    password->setText(kPassword);
    EXPECT_EQ(m_client.preparedConnections, ahead + 2);
    TimeIntegrityGuard::resetForTesting();
}

TEST_F(LoginScreen, ARefusedSignInAfterTheWorkAheadLeavesNothingOfTheAccount)
{
    const QString id = addAccount();
    // The screen has painted and done its work ahead (connections, checks, the dashboard's
    // look) before the click.
    ASSERT_TRUE(processUntil([this] { return m_client.preparedConnections > 0; }));
    QCoreApplication::processEvents();
    type(kEmail, u"Wrong-pass-1"_s);
    pressLogin();
    EXPECT_FALSE(m_client.currentUser());
    EXPECT_NE(currentStoreUser(), id);
    EXPECT_EQ(currentUserStats().userName, UserStats{}.userName);
    EXPECT_EQ(m_navigator.currentRouteName(), Routes::login);
}

TEST_F(LoginScreen, EachSignInFailureHasItsText)
{
    struct ErrorCase
    {
        const char *name;
        std::optional<BackendError> failure; // none: the account's own answer
        bool confirmed;
        QString password;
        QString text;
        QString action;
    };
    const QString invalid = u"Invalid email or password. Please try again."_s;
    const QString network = u"Network error. Please check your connection."_s;
    const ErrorCase cases[] = {
        {"wrong password", std::nullopt, true, u"Wrong-pass-1"_s, invalid, {}},
        {"credentials text with blanks",
         BackendError::auth(400, u"invalid_credentials"_s, u" Invalid login credentials \n"_s),
         true,
         kPassword,
         invalid,
         {}},
        {"unconfirmed address", std::nullopt, false, kPassword,
         u"Your email has not been verified. Please check your inbox."_s, u"RESEND EMAIL"_s},
        {"other auth error",
         BackendError::auth(500, u"unexpected_failure"_s, u"Database error"_s),
         true,
         kPassword,
         u"Something went wrong. please try again later"_s,
         {}},
        {"connection refused",
         BackendError::socket(u"Connection refused"_s),
         true,
         kPassword,
         network,
         {}},
        {"time-out", BackendError::timeout(u"Timed out"_s), true, kPassword, network, {}},
        {"malformed answer", BackendError::type(u"not JSON"_s), true, kPassword, network, {}},
    };
    for (const ErrorCase &c : cases) {
        CountingClient client;
        setAppBackendClient(&client);
        client.inner().addAccount(kEmail, kPassword, {}, c.confirmed);
        client.inner().setFailure(c.failure);
        m_snacks.clear();
        type(kEmail, c.password);
        pressLogin();
        ASSERT_EQ(m_snacks.bars().size(), 1) << c.name;
        EXPECT_EQ(m_snacks.lastMessage(), c.text) << c.name;
        EXPECT_EQ(m_snacks.bars().last().actionLabel, c.action) << c.name;
        EXPECT_FALSE(m_login->isLoading()) << c.name;
        EXPECT_EQ(m_login->emailField()->text(), kEmail) << c.name; // the form keeps its content
        EXPECT_EQ(m_navigator.currentRouteName(), Routes::login) << c.name;
        setAppBackendClient(&m_client);
    }
}

// A refused password is typed again from the keyboard alone: the focus stays in the password
// field with its text selected, so the new text replaces it and Enter sends it.
TEST_F(LoginScreen, ARefusedPasswordIsSelectedForTypingAgain)
{
    m_navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    addAccount();
    type(kEmail, u"Wrong-pass-1"_s);
    QLineEdit *password = m_login->passwordField()->lineEdit();
    password->setFocus(Qt::TabFocusReason);
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(processUntil([this] { return !m_login->isLoading(); }));
    ASSERT_EQ(m_snacks.lastMessage(), u"Invalid email or password. Please try again."_s);
    EXPECT_TRUE(password->hasFocus());
    EXPECT_EQ(password->selectedText(), u"Wrong-pass-1"_s);

    QTest::keyClicks(QApplication::focusWidget(), kPassword);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(processUntil([this] { return m_navigator.currentRouteName() == Routes::home; }));
    EXPECT_EQ(m_client.lastPassword, kPassword);
}

// A form that is not valid sends the keyboard to the field that wants a change.
TEST_F(LoginScreen, AnInvalidFormFocusesTheFieldToMend)
{
    m_navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    type(u"ada@school"_s, kPassword);
    pressLogin();
    EXPECT_TRUE(m_login->emailField()->lineEdit()->hasFocus());
    type(kEmail, u"123"_s);
    pressLogin();
    EXPECT_TRUE(m_login->passwordField()->lineEdit()->hasFocus());
}

TEST_F(LoginScreen, AFailedProfileLoadOffersRetryWhichSignsInAgain)
{
    addAccount();
    m_rows->setError(u"connection refused"_s);
    type(kEmail, kPassword);
    pressLogin();
    ASSERT_EQ(m_snacks.lastMessage(), u"Failed to load profile. Retry?"_s);
    EXPECT_EQ(m_snacks.bars().last().actionLabel, u"RETRY"_s);
    EXPECT_EQ(m_navigator.currentRouteName(), Routes::login);

    m_rows->setError({});
    m_snacks.pressLastAction();
    ASSERT_TRUE(processUntil([this] { return m_navigator.currentRouteName() == Routes::home; }));
    EXPECT_EQ(m_client.signIns, 2);
}

TEST_F(LoginScreen, CancelStopsTheWaitAtOnceButTheSignInGoesOn)
{
    addAccount();
    m_client.hold = true;
    type(kEmail, kPassword);
    QTest::mouseClick(m_login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(m_login->isLoading());
    EXPECT_FALSE(m_login->loginButton()->isEnabled());
    EXPECT_TRUE(m_login->cancelLoginButton()->isVisible());
    QTest::keyClick(m_login->passwordField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(m_client.signIns, 1); // Enter starts nothing while a sign-in runs

    QTest::mouseClick(m_login->cancelLoginButton(), Qt::LeftButton);
    EXPECT_FALSE(m_login->isLoading());
    EXPECT_TRUE(m_login->loginButton()->isEnabled());
    EXPECT_FALSE(m_login->cancelLoginButton()->isVisible());

    // The request ends later: the session and the profile still come, and the screen, still
    // shown, still opens home.
    m_client.release();
    ASSERT_TRUE(processUntil([this] { return m_navigator.currentRouteName() == Routes::home; }));
    EXPECT_TRUE(m_client.currentUser().has_value());
    EXPECT_EQ(m_snacks.messages(), QStringList{u"Login Successful 🎉"_s});
}

TEST_F(LoginScreen, AClosedScreenShowsNothingAndNavigatesNowhere)
{
    addAccount();
    m_client.hold = true;
    type(kEmail, kPassword);
    QTest::mouseClick(m_login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(m_navigator.removeRoute(m_login));
    ASSERT_TRUE(processUntil([this] { return m_login.isNull(); }));
    m_client.release();
    ASSERT_TRUE(processUntil([this] { return currentUserStats().userName == u"Ada"_s; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_snacks.bars().isEmpty());
    EXPECT_EQ(m_navigator.depth(), 1);
}

// The sign-in gate hides its login view as soon as the session appears and deletes it later; a
// hidden login screen must not replace the gate's route with home.
TEST_F(LoginScreen, AHiddenScreenShowsNothingAndNavigatesNowhere)
{
    addAccount();
    m_client.hold = true;
    type(kEmail, kPassword);
    QTest::mouseClick(m_login->loginButton(), Qt::LeftButton);
    m_login->hide();
    m_client.release();
    ASSERT_TRUE(processUntil([this] { return currentUserStats().userName == u"Ada"_s; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_snacks.bars().isEmpty());
    EXPECT_EQ(m_navigator.currentRouteName(), Routes::login);
}

TEST_F(LoginScreen, ResendAndResetShareOneThirtySecondCooldown)
{
    addAccount(false);
    type(u" "_s + kEmail + u" "_s, kPassword);
    pressLogin();
    m_snacks.pressLastAction(); // RESEND EMAIL
    ASSERT_TRUE(processUntil([this] { return !m_login->isLoading(); }));
    EXPECT_EQ(m_client.resends, 1);
    EXPECT_EQ(m_client.lastEmail, kEmail);
    EXPECT_EQ(m_snacks.lastMessage(), u"Confirmation email resent. Please check your inbox."_s);
    EXPECT_EQ(m_login->cooldown(), 30);

    m_ticker->step(13);
    m_snacks.pressLastAction();
    EXPECT_EQ(m_snacks.lastMessage(), u"Please wait 17s before requesting another email."_s);
    EXPECT_EQ(m_client.resends, 1);

    // A reset request inside the cooldown sends nothing.
    QTest::mouseClick(m_login->forgotPasswordButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_client.resets, 0);

    m_ticker->step(16);
    EXPECT_EQ(m_login->cooldown(), 1);
    EXPECT_TRUE(m_ticker->isActive());
    m_ticker->step();
    EXPECT_EQ(m_login->cooldown(), 0);
    EXPECT_FALSE(m_ticker->isActive());

    QTest::mouseClick(m_login->forgotPasswordButton(), Qt::LeftButton);
    ASSERT_TRUE(processUntil([this] { return !m_login->isLoading(); }));
    EXPECT_EQ(m_client.resets, 1);
    EXPECT_EQ(m_client.lastEmail, kEmail);
    EXPECT_EQ(m_client.lastRedirect, QString::fromUtf8(BuildSettings::passwordResetUrl));
    EXPECT_EQ(m_snacks.lastMessage(), u"Password reset email sent. Please check your inbox."_s);
    EXPECT_EQ(m_login->cooldown(), 30);

    // The cooldown restarts from 30 after the reset, and resend is refused again.
    m_ticker->step(2);
    m_snacks.pressLastAction();
    EXPECT_EQ(m_snacks.lastMessage(), u"Please wait 28s before requesting another email."_s);
    EXPECT_EQ(m_client.resends, 1);
}

TEST_F(LoginScreen, ASignInRefusedForComingTooOftenSaysHowLongAndSendsNoneBeforeThen)
{
    addAccount();
    BackendError limited =
        BackendError::auth(429, u"over_request_rate_limit"_s, u"Request rate limit reached"_s);
    limited.retryAfterSeconds = 5;
    m_client.inner().setFailure(limited);
    type(kEmail, kPassword);
    pressLogin();
    EXPECT_EQ(m_client.signIns, 1);
    EXPECT_EQ(m_snacks.lastMessage(), u"Too many attempts. Please wait 5 seconds and try again."_s);
    EXPECT_EQ(m_login->signInWait(), 5);

    m_client.inner().setFailure(std::nullopt);
    m_ticker->step(2);
    pressLogin();
    EXPECT_EQ(m_client.signIns, 1) << "nothing is sent while the wait runs";
    EXPECT_EQ(m_snacks.lastMessage(), u"Too many attempts. Please wait 3 seconds and try again."_s);
    m_ticker->step(3);
    EXPECT_FALSE(m_ticker->isActive());
    pressLogin();
    EXPECT_EQ(m_client.signIns, 2);
    EXPECT_TRUE(processUntil([this] { return m_navigator.currentRouteName() == Routes::home; }));
}

TEST_F(LoginScreen, EMailRequestsRefusedForComingTooOftenWaitWhatTheServerSays)
{
    addAccount(false);
    type(kEmail, kPassword);
    pressLogin(); // unconfirmed: offers RESEND EMAIL
    m_client.inner().setFailure(BackendError::auth(
        429, u"over_email_send_rate_limit"_s,
        u"For security purposes, you can only request this after 52 seconds."_s));
    m_snacks.pressLastAction();
    ASSERT_TRUE(processUntil([this] { return !m_login->isLoading(); }));
    EXPECT_EQ(m_snacks.lastMessage(),
              u"Too many attempts. Please wait 52 seconds and try again."_s);
    EXPECT_EQ(m_login->cooldown(), 52);

    // The password reset shares the wait.
    m_ticker->step(50);
    QTest::mouseClick(m_login->forgotPasswordButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_client.resets, 0);
    EXPECT_EQ(m_snacks.lastMessage(), u"Please wait 2s before requesting another email."_s);
    m_ticker->step(2);
    QTest::mouseClick(m_login->forgotPasswordButton(), Qt::LeftButton);
    ASSERT_TRUE(processUntil([this] { return !m_login->isLoading(); }));
    EXPECT_EQ(m_client.resets, 1);
    EXPECT_EQ(m_snacks.lastMessage(), u"Too many attempts. Please wait 52 seconds and try again."_s)
        << m_snacks.messages().join(u'|').toStdString();
    EXPECT_EQ(m_login->cooldown(), 52);
}

TEST_F(LoginScreen, PasswordResetNeedsAValidAddressAndReportsFailures)
{
    for (const QString &bad : {u""_s, u"   "_s, u"ada@school"_s}) {
        m_snacks.clear();
        type(bad, {});
        QTest::mouseClick(m_login->forgotPasswordButton(), Qt::LeftButton);
        EXPECT_EQ(m_snacks.lastMessage(), u"Enter a valid email to reset password"_s)
            << bad.toStdString();
    }
    EXPECT_EQ(m_client.resets, 0);

    struct FailCase
    {
        BackendError error;
        QString text;
    };
    const FailCase failures[] = {
        {BackendError::auth(400, u"validation_failed"_s, u"Unable to validate email address"_s),
         u"Error: Unable to validate email address"_s},
        {BackendError::socket(u"Host unreachable"_s),
         u"An unexpected error occurred. Please try again."_s},
    };
    type(kEmail, {});
    for (const FailCase &f : failures) {
        m_client.inner().setFailure(f.error);
        QTest::mouseClick(m_login->forgotPasswordButton(), Qt::LeftButton);
        ASSERT_TRUE(processUntil([this] { return !m_login->isLoading(); }));
        EXPECT_EQ(m_snacks.lastMessage(), f.text);
        EXPECT_EQ(m_login->cooldown(), 0); // a failed request starts no cooldown
    }
}

} // namespace
