#include "constants/user_stats.h"

#include <gtest/gtest.h>

namespace {

struct RoleCase
{
    const char *name;
    QVariant role; // invalid: the row has no "role" column
    QString expectedRole;
    bool canCreate;
    bool canTake;
};

class RoleTable : public ::testing::TestWithParam<RoleCase>
{};

TEST_P(RoleTable, RowGivesRoleAndRights)
{
    const RoleCase &c = GetParam();
    QVariantMap row{{QStringLiteral("user_name"), QStringLiteral("Ada Obi")},
                    {QStringLiteral("student_id"), QStringLiteral("S-17")},
                    {QStringLiteral("email"), QStringLiteral("ada@school.test")}};
    if (c.role.isValid()) {
        row.insert(QStringLiteral("role"), c.role);
    }
    QString error;
    const auto stats = userStatsFromRow(row, &error);
    ASSERT_TRUE(stats) << error.toStdString();
    EXPECT_EQ(stats->role, c.expectedRole);
    EXPECT_EQ(stats->allowed.canCreate, c.canCreate);
    EXPECT_EQ(stats->allowed.canTake, c.canTake);
    EXPECT_EQ(stats->userName, QStringLiteral("Ada Obi"));
    EXPECT_EQ(stats->studentId, QStringLiteral("S-17"));
    EXPECT_EQ(stats->email, QStringLiteral("ada@school.test"));
}

INSTANTIATE_TEST_SUITE_P(
    Roles, RoleTable,
    ::testing::Values(
        RoleCase{"student", QStringLiteral("student"), QStringLiteral("student"), false, true},
        RoleCase{"teacher", QStringLiteral("teacher"), QStringLiteral("teacher"), true, false},
        RoleCase{"overseer", QStringLiteral("overseer"), QStringLiteral("overseer"), true, true},
        RoleCase{"admin", QStringLiteral("admin"), QStringLiteral("admin"), true, true},
        RoleCase{"other", QStringLiteral("Teacher"), QStringLiteral("Teacher"), false, true},
        RoleCase{"empty", QString(""), QString(""), false, true},
        RoleCase{"missing", QVariant(), QStringLiteral("student"), false, true},
        RoleCase{"null", QVariant::fromValue(nullptr), QStringLiteral("student"), false, true}),
    [](const ::testing::TestParamInfo<RoleCase> &info) { return std::string(info.param.name); });

TEST(UserStats, EmptyRowGivesDefaults)
{
    const auto stats = userStatsFromRow({});
    ASSERT_TRUE(stats);
    EXPECT_EQ(*stats, UserStats{});
    EXPECT_EQ(stats->userName, QStringLiteral("User"));
    EXPECT_EQ(stats->role, QStringLiteral("student"));
    EXPECT_FALSE(stats->allowed.canCreate);
    EXPECT_TRUE(stats->allowed.canTake);
    EXPECT_TRUE(stats->studentId.isEmpty());
    EXPECT_TRUE(stats->email.isEmpty());
}

TEST(UserStats, ColumnOfAnotherKindIsAnError)
{
    for (const char *column : {"user_name", "role", "student_id", "email"}) {
        const QVariantMap row{{QString::fromLatin1(column), 42}};
        QString error;
        EXPECT_FALSE(userStatsFromRow(row, &error)) << column;
        EXPECT_TRUE(error.contains(QString::fromLatin1(column))) << error.toStdString();
    }
}

TEST(UserStats, ExtraColumnsAreIgnored)
{
    const QVariantMap row{{QStringLiteral("role"), QStringLiteral("teacher")},
                          {QStringLiteral("exams_uploaded"), 3},
                          {QStringLiteral("user_id"), QStringLiteral("u-1")}};
    const auto stats = userStatsFromRow(row);
    ASSERT_TRUE(stats);
    EXPECT_TRUE(stats->allowed.canCreate);
}

} // namespace
