#include "auth_test_support.h"
#include "manual_timers.h"

#include "controls/auth_fields.h"
#include "supabase_auth/check_inbox_page.h"
#include "supabase_auth/signup.h"

#include "routes.h"
#include "supabase_service/backend_access.h"

#include "ui/navigator.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct RuleCase
{
    const char *name;
    std::function<std::optional<QString>(const QString &)> rule;
    QString input;
    std::optional<QString> error;
};

TEST(SignupValidation, EachFieldGivesTheMessageOfItsFirstFailingRule)
{
    const auto confirmOf = [](const QString &password) {
        return [password](const QString &text) {
            return SignupRules::confirmPassword(text, password);
        };
    };
    const RuleCase cases[] = {
        {"first name empty", SignupRules::firstName, u""_s, u"Enter first name"_s},
        {"first name of blanks passes", SignupRules::firstName, u"  "_s, std::nullopt},
        {"middle name empty", SignupRules::middleName, u""_s, u"Enter middle name"_s},
        {"last name empty", SignupRules::lastName, u""_s, u"Enter last name"_s},
        {"ID empty", SignupRules::id, u""_s, u"Enter ID"_s},
        {"ID of blanks passes", SignupRules::id, u" "_s, std::nullopt},
        {"email empty", SignupRules::email, u""_s, u"Enter email"_s},
        {"email without dot", SignupRules::email, u"ada@school"_s, u"Enter valid email"_s},
        {"email with blanks (not trimmed)", SignupRules::email, u" ada@school.test"_s,
         u"Enter valid email"_s},
        {"email fine", SignupRules::email, u"ada@school.test"_s, std::nullopt},
        {"password empty", SignupRules::password, u""_s, u"Enter password"_s},
        {"password of seven", SignupRules::password, u"ab1!xyz"_s,
         u"Password must be at least 8 characters"_s},
        {"no letter", SignupRules::password, u"12345678!"_s,
         u"Password must contain at least one letter"_s},
        {"only letters outside A-Z", SignupRules::password, u"éééééé1!"_s,
         u"Password must contain at least one letter"_s},
        {"no digit", SignupRules::password, u"abcdefgh!"_s,
         u"Password must contain at least one number"_s},
        {"letters and digits only", SignupRules::password, u"abcd1234"_s,
         u"Password must contain at least one special character"_s},
        {"other punctuation is not special", SignupRules::password, u"abcd1234-_"_s,
         u"Password must contain at least one special character"_s},
        {"each listed special counts", SignupRules::password, u"abcd1234;"_s, std::nullopt},
        {"blanks count towards the length", SignupRules::password, u" ab1!xyz"_s, std::nullopt},
        {"confirmation empty", confirmOf(u"abcd123!"_s), u""_s, u"Confirm your password"_s},
        {"confirmation with a trailing blank", confirmOf(u"abcd123!"_s), u"abcd123! "_s,
         u"Passwords do not match"_s},
        {"confirmation equal", confirmOf(u"abcd123!"_s), u"abcd123!"_s, std::nullopt},
    };
    for (const RuleCase &c : cases) {
        EXPECT_EQ(c.rule(c.input), c.error) << c.name;
    }
    for (const QChar special : u"@$!%*?&#.,;:"_s) {
        EXPECT_EQ(SignupRules::password(u"abcd1234"_s + special), std::nullopt)
            << QString(special).toStdString();
    }
}

class SignupScreen : public testing::Test
{
protected:
    void SetUp() override
    {
        setAppBackendClient(&m_client);
        m_navigator.resize(1000, 900);
        m_navigator.setRoutes(appRoutes());
        m_navigator.setRoot(new QWidget);
        m_signup = new Signup(m_timers.factory());
        m_navigator.push(m_signup, Routes::signup);
        m_navigator.show();
    }
    void TearDown() override { setAppBackendClient(nullptr); }

    void fill(const QStringList &values)
    {
        for (int i = 0; i < Signup::fieldCount; ++i) {
            m_signup->field(Signup::Field(i))->lineEdit()->setText(values.value(i));
        }
    }
    void fillValid()
    {
        fill({u" Ada "_s, u"N"_s, u"Obi "_s, u" S-42 "_s, u"ada@school.test"_s, u" abcd123! "_s,
              u" abcd123! "_s});
    }
    void pressSignUp()
    {
        QTest::mouseClick(m_signup->signUpButton(), Qt::LeftButton);
        ASSERT_TRUE(processUntil([this] { return !m_signup || !m_signup->isLoading(); }));
    }

    CountingClient m_client;
    SnackCapture m_snacks;
    ManualTimers m_timers;
    Navigator m_navigator;
    QPointer<Signup> m_signup;
};

TEST_F(SignupScreen, NothingIsSentWhileAFieldFailsAndEveryFailingFieldSaysWhy)
{
    fill({u""_s, u"M"_s, u""_s, u"7"_s, u"ada@school"_s, u"abcd1234"_s, u"abcd1234"_s});
    pressSignUp();
    EXPECT_EQ(m_client.signUps, 0);
    const QStringList expected{u"Enter first name"_s,
                               u""_s,
                               u"Enter last name"_s,
                               u""_s,
                               u"Enter valid email"_s,
                               u"Password must contain at least one special character"_s,
                               u""_s};
    for (int i = 0; i < Signup::fieldCount; ++i) {
        EXPECT_EQ(m_signup->field(Signup::Field(i))->errorText(), expected[i]) << i;
    }
}

TEST_F(SignupScreen, CreatesTheAccountWithTrimmedValuesAndOpensTheInboxScreen)
{
    fillValid();
    pressSignUp();
    ASSERT_EQ(m_client.signUps, 1);
    EXPECT_EQ(m_client.lastEmail, u"ada@school.test"_s);
    EXPECT_EQ(m_client.lastPassword, u"abcd123!"_s);
    EXPECT_EQ(m_client.lastMetadata, (QJsonObject{{"firstName", "Ada"},
                                                  {"middleName", "N"},
                                                  {"lastName", "Obi"},
                                                  {"role", "student"},
                                                  {"student_id", "S-42"}}));
    EXPECT_EQ(m_snacks.lastMessage(),
              u"Verification email sent. Please check your inbox or spam."_s);
    auto *inbox = qobject_cast<CheckInboxPage *>(m_navigator.currentWidget());
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->email(), u"ada@school.test"_s);
    EXPECT_EQ(m_navigator.depth(), 2); // the sign-up page was replaced
}

TEST_F(SignupScreen, TheTappedRoleCardIsTheRoleSent)
{
    EXPECT_TRUE(m_signup->studentCard()->isSelected());
    QTest::mouseClick(m_signup->teacherCard(), Qt::LeftButton);
    EXPECT_EQ(m_signup->selectedRole(), u"teacher"_s);
    EXPECT_TRUE(m_signup->teacherCard()->isSelected());
    EXPECT_FALSE(m_signup->studentCard()->isSelected());
    fillValid();
    pressSignUp();
    EXPECT_EQ(m_client.lastMetadata.value("role").toString(), u"teacher"_s);
}

TEST_F(SignupScreen, FailuresKeepTheFormAndTellTheirText)
{
    struct FailCase
    {
        const char *name;
        BackendError error;
        QString text;
    };
    const FailCase cases[] = {
        {"auth error", BackendError::auth(500, u"unexpected_failure"_s, u"Database error"_s),
         u"Something went wrong. Please check your internet connection and try again later"_s},
        {"no connection", BackendError::socket(u"Connection refused"_s),
         u"Unexpected error. Check your internet connection."_s},
    };
    fillValid();
    for (const FailCase &c : cases) {
        m_client.inner().setFailure(c.error);
        pressSignUp();
        EXPECT_EQ(m_snacks.lastMessage(), c.text) << c.name;
        EXPECT_FALSE(m_signup->isLoading()) << c.name;
        EXPECT_EQ(m_navigator.currentWidget(), m_signup.data()) << c.name;
        EXPECT_EQ(m_signup->field(Signup::Email)->text(), u"ada@school.test"_s) << c.name;
    }
}

TEST_F(SignupScreen, ARefusalForComingTooOftenSaysHowLongAndSendsNoneBeforeThen)
{
    fillValid();
    BackendError limited =
        BackendError::auth(429, u"over_request_rate_limit"_s, u"Request rate limit reached"_s);
    limited.retryAfterSeconds = 90;
    m_client.inner().setFailure(limited);
    pressSignUp();
    EXPECT_EQ(m_snacks.lastMessage(),
              u"Too many attempts. Please wait 90 seconds and try again."_s);
    EXPECT_EQ(m_signup->retryWait(), 90);

    m_client.inner().setFailure(std::nullopt);
    m_timers.advance(std::chrono::seconds(30));
    pressSignUp();
    EXPECT_EQ(m_client.signUps, 1) << "nothing is sent while the wait runs";
    EXPECT_EQ(m_snacks.lastMessage(),
              u"Too many attempts. Please wait 60 seconds and try again."_s);
    m_timers.advance(std::chrono::seconds(60));
    EXPECT_EQ(m_signup->retryWait(), 0);
    pressSignUp();
    EXPECT_EQ(m_client.signUps, 2);
    EXPECT_NE(qobject_cast<CheckInboxPage *>(m_navigator.currentWidget()), nullptr);
}

TEST_F(SignupScreen, ASecondSignUpOfARegisteredAddressOpensTheInboxScreenAsUsual)
{
    // The server does not tell that an address is taken; the inbox screen finds it out.
    m_client.inner().addAccount(u"ada@school.test"_s, u"owners-pass-1"_s, {}, true);
    fillValid();
    pressSignUp();
    EXPECT_EQ(m_snacks.lastMessage(),
              u"Verification email sent. Please check your inbox or spam."_s);
    EXPECT_NE(qobject_cast<CheckInboxPage *>(m_navigator.currentWidget()), nullptr);
}

TEST_F(SignupScreen, ASecondPressWhileTheRequestRunsDoesNothing)
{
    fillValid();
    m_client.hold = true;
    QTest::mouseClick(m_signup->signUpButton(), Qt::LeftButton);
    ASSERT_TRUE(m_signup->isLoading());
    EXPECT_FALSE(m_signup->signUpButton()->isEnabled());
    QTest::keyClick(m_signup->field(Signup::ConfirmPassword)->lineEdit(), Qt::Key_Return);
    m_client.release();
    ASSERT_TRUE(processUntil([this] { return !m_signup || !m_signup->isLoading(); }));
    EXPECT_EQ(m_client.signUps, 1);
}

} // namespace
