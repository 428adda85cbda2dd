#include "feedback_test_support.h"

#include "backend_test_env.h"

#include "constants/user_stats.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPassword = u"Secret-pass-123"_s;

// The row reaches the real table under the sender's name, trimmed, and the sender cannot read
// feedback back.
TEST(FeedbackBackend, InsertsOneRowUnderTheSendersName)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    ASSERT_TRUE(pg.connected());
    const QString email = uniqueEmail(u"feedback"_s);
    const QString userId = createConfirmedAccount(pg, email, kPassword, {{"role", "student"}});
    auto client = makeClient(env.url, env.anonKey);
    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(email, kPassword)).ok());

    const UserStats saved = currentUserStats();
    UserStats stats;
    stats.email = u"  "_s + email + u" "_s;
    setCurrentUserStats(stats);

    SnackBarRecorder snacks;
    FeedbackPage page(client.get(), FeedbackPage::defaultSendTimeout);
    page.show();
    fillFeedback(page, u"Billing Problems"_s, u"  Charged twice for one licence.  "_s);
    pressSend(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isSending(); }, 20000));
    setCurrentUserStats(saved);
    EXPECT_EQ(snacks.messages(), QStringList{u"Feedback sent successfully!"_s});

    const auto rows = pg.rows(u"select email, subject, feedback from public.feedback "
                              u"where created_by = $1::uuid"_s,
                              {userId});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0],
              (QStringList{email, u"Billing Problems"_s, u"Charged twice for one licence."_s}));

    // Nothing is read back: the sender may not see the table.
    const auto readBack = QCoro::waitFor(client->execute(Query::from(u"feedback"_s)));
    EXPECT_FALSE(readBack.ok());
}

} // namespace
