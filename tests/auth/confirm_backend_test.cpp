#include "../app/db_services/store_fixture.h"
#include "backend_test_env.h"
#include "manual_timers.h"

#include "supabase_auth/check_inbox_page.h"

#include "controls/snack_bar_helper.h"
#include "supabase_service/backend_access.h"

#include "ui/navigator.h"

#include <QDeadlineTimer>
#include <QPointer>

#include <gtest/gtest.h>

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
        if (!env) {
            if (BackendTestEnv::required()) {
                FAIL() << BackendTestEnv::missingMessage().toStdString();
            }
            GTEST_SKIP() << BackendTestEnv::missingMessage().toStdString();
        }
        m_pg = std::make_unique<PgAdmin>(env->pgConninfo);
        ASSERT_TRUE(m_pg->connected());
        m_client = makeClient(env->url, env->anonKey);
        ServiceRegistry::instance().set<BackendClient>(
            QString::fromLatin1(BackendClient::serviceName), m_client);
        setAppBackendClient(m_client.get());
        SnackBarHelper::setPresenter([](QWidget *, const SnackBarRequest &) {});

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

    static bool waitUntil(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            ManualTimers::settle();
        }
        return done();
    }

    std::unique_ptr<PgAdmin> m_pg;
    std::shared_ptr<HttpBackendClient> m_client;
    Navigator m_navigator;
    ManualTimers m_timers;
};

TEST_F(ConfirmAgainstServer, ConfirmedAddressCreatesTheRowLoadsTheProfileAndReturnsToTheRoot)
{
    const QString email = uniqueEmail(u"confirming"_s);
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
    EXPECT_EQ(currentStoreName(UserStore::Exams), u"exams_"_s + userId);
}

} // namespace
