#include "../app/db_services/store_fixture.h"
#include "auth_test_support.h"
#include "backend_test_env.h"

#include "controls/auth_fields.h"
#include "supabase_auth/login.h"

#include "routes.h"
#include "supabase_service/backend_access.h"

#include "ui/navigator.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPassword = u"abcd123!"_s;

// The login screen, pushed as "/login", against the local server.
class LoginBackend : public UserStoresTest
{
protected:
    void SetUp() override
    {
        TUNDRO_REQUIRE_BACKEND(env);
        m_env = env;
        m_pg = std::make_unique<PgAdmin>(m_env.pgConninfo);
        ASSERT_TRUE(m_pg->connected());
        UserStoresTest::SetUp();
        m_client = makeClient(m_env.url, m_env.anonKey);
        ServiceRegistry::instance().set<BackendClient>(
            QString::fromLatin1(BackendClient::serviceName), m_client);
        setAppBackendClient(m_client.get());

        m_navigator.resize(1000, 750);
        m_navigator.setRoutes(appRoutes());
        m_navigator.setRoot(new QWidget);
        m_login = new Login(std::make_unique<ManualTicker>());
        m_navigator.push(m_login, Routes::login);
        m_navigator.show();
    }
    void TearDown() override
    {
        setAppBackendClient(nullptr);
        ServiceRegistry::instance().remove(QString::fromLatin1(BackendClient::serviceName));
        UserStoresTest::TearDown();
    }

    void signInWith(const QString &email, const QString &password)
    {
        m_login->emailField()->lineEdit()->setText(email);
        m_login->passwordField()->lineEdit()->setText(password);
        QTest::mouseClick(m_login->loginButton(), Qt::LeftButton);
        ASSERT_TRUE(processUntil([this] { return !m_login || !m_login->isLoading(); }, 20000));
    }

    BackendTestEnv m_env;
    std::unique_ptr<PgAdmin> m_pg;
    std::shared_ptr<BackendClient> m_client;
    SnackCapture m_snacks;
    Navigator m_navigator;
    QPointer<Login> m_login;
};

TEST_F(LoginBackend, AFirstSignInCreatesTheUsersRowAndOpensHome)
{
    const QString email = uniqueEmail(u"login"_s);
    const QString id = createConfirmedAccount(*m_pg, email, kPassword,
                                              {{"firstName", "Ada"},
                                               {"middleName", " "},
                                               {"lastName", " Obi"},
                                               {"role", "teacher"},
                                               {"student_id", "T-3"}});
    signInWith(u"  "_s + email.toUpper() + u" "_s, u" "_s + kPassword);
    ASSERT_TRUE(processUntil([this] { return m_navigator.currentRouteName() == Routes::home; }))
        << m_snacks.lastMessage().toStdString();
    EXPECT_EQ(m_snacks.messages(), QStringList{u"Login Successful 🎉"_s});
    EXPECT_EQ(
        m_pg->rows(u"select email, exams_uploaded::text, user_name, role, student_id "
                   "from public.users where user_id = $1::uuid"_s,
                   {id}),
        (QList<QStringList>{{email.toLower(), u"0"_s, u"Ada Obi"_s, u"teacher"_s, u"T-3"_s}}));
    EXPECT_TRUE(currentUserStats().allowed.canCreate);
    EXPECT_TRUE(m_local->isOpen(currentStoreName(UserStore::PendingFullSubmissions)));
}

TEST_F(LoginBackend, TheServersRefusalsGetTheirTexts)
{
    const QString confirmed = uniqueEmail(u"login"_s);
    createConfirmedAccount(*m_pg, confirmed, kPassword, {{"role", "student"}});
    signInWith(confirmed, u"wrong-password"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Invalid email or password. Please try again."_s);
    EXPECT_FALSE(m_client->currentSession().has_value());

    const QString unconfirmed = uniqueEmail(u"login"_s);
    ASSERT_TRUE(QCoro::waitFor(m_client->signUp(unconfirmed, kPassword, {{"role", "student"}})));
    const auto mails = [&] {
        return m_pg->scalar(u"select count(*) from auth.mail_outbox where email = lower($1) "
                            "and type = 'signup'"_s,
                            {unconfirmed});
    };
    ASSERT_EQ(mails(), u"1"_s);
    signInWith(unconfirmed, kPassword);
    ASSERT_EQ(m_snacks.lastMessage(),
              u"Your email has not been verified. Please check your inbox."_s);
    m_snacks.pressLastAction();
    ASSERT_TRUE(processUntil([this] { return !m_login->isLoading(); }, 20000));
    EXPECT_EQ(m_snacks.lastMessage(), u"Confirmation email resent. Please check your inbox."_s);
    EXPECT_EQ(mails(), u"2"_s);
    EXPECT_EQ(m_login->cooldown(), Login::cooldownSeconds);
    EXPECT_EQ(m_navigator.currentRouteName(), Routes::login);
}

} // namespace
