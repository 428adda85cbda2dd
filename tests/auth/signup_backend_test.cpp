#include "backend_test_env.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The server, not only the form, decides which roles an account may choose at sign-up.
TEST(SignupRole, TheServerAcceptsOnlyStudentOrTeacher)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    ASSERT_TRUE(pg.connected());
    auto client = makeClient(env.url, env.anonKey);

    struct RoleCase
    {
        const char *name;
        QJsonValue role; // undefined: no role key at all
        bool accepted;
    };
    const RoleCase cases[] = {
        {"student", u"student"_s, true},      {"teacher", u"teacher"_s, true},
        {"admin", u"admin"_s, false},         {"overseer", u"overseer"_s, false},
        {"capitalised", u"Teacher"_s, false}, {"empty", u""_s, false},
        {"not a text", QJsonValue(1), false}, {"missing", QJsonValue(QJsonValue::Undefined), false},
    };
    for (const RoleCase &c : cases) {
        const QString email = uniqueEmail(u"role"_s);
        QJsonObject metadata{{"firstName", "Ada"}, {"student_id", "S-1"}};
        if (!c.role.isUndefined()) {
            metadata.insert(u"role"_s, c.role);
        }
        const auto result = QCoro::waitFor(client->signUp(email, u"abcd123!"_s, metadata));
        EXPECT_EQ(result.ok(), c.accepted)
            << c.name << (result.ok() ? "" : ": " + result.error().toString().toStdString());
        const QString stored =
            pg.scalar(u"select count(*) from auth.users where email = lower($1)"_s, {email});
        EXPECT_EQ(stored, c.accepted ? u"1"_s : u"0"_s) << c.name;
        if (!c.accepted) {
            EXPECT_TRUE(result.error().isAuth()) << c.name;
            // A refusal of the request, not a fault of the server.
            EXPECT_EQ(result.error().httpStatus, 400) << c.name;
            EXPECT_EQ(result.error().code, u"validation_failed"_s) << c.name;
            const QString mails = pg.scalar(
                u"select count(*) from auth.mail_outbox where email = lower($1)"_s, {email});
            EXPECT_EQ(mails, u"0"_s) << c.name;
        }
    }
}

// Accounts an administrator makes (confirmed from the start) may carry any role.
TEST(SignupRole, AccountsMadeConfirmedByAnAdministratorAreNotChecked)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    ASSERT_TRUE(pg.connected());
    EXPECT_FALSE(createConfirmedAccount(pg, uniqueEmail(u"overseer"_s), u"abcd123!"_s,
                                        {{"role", "overseer"}})
                     .isEmpty());
}

} // namespace
