// A test that cannot find what the test command sets up may skip only in a run by hand: under
// CI or scripts/test the skip is a failure, whether the test skips through the helper or
// directly. Each row runs this executable again with one subject test and a chosen environment.
#include "test_support.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

bool isChild()
{
    return !qEnvironmentVariableIsEmpty("TUNDRO_SKIP_GUARD_CHILD");
}

// The subjects: they do something only in the child process.
TEST(SkipGuardSubject, SkipsDirectly)
{
    if (isChild()) {
        GTEST_SKIP() << "skipped directly";
    }
}

TEST(SkipGuardSubject, SkipsThroughTheHelper)
{
    if (isChild()) {
        TUNDRO_SKIP_OR_FAIL("the private keyring is missing");
    }
}

TEST(SkipGuardSubject, Passes)
{
    EXPECT_TRUE(true);
}

struct Row
{
    const char *name;
    const char *subject;
    const char *variable; // set to "1" in the child; nullptr: a run by hand
    bool exitsZero;
    const char *output; // expected in the child's output
};

class SkipGuardTest : public ::testing::TestWithParam<Row>
{};

TEST_P(SkipGuardTest, DecidesBySkippingPolicy)
{
    const Row row = GetParam();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("CI"));
    env.remove(QStringLiteral("TUNDRO_TEST_NO_SKIP"));
    env.insert(QStringLiteral("TUNDRO_SKIP_GUARD_CHILD"), QStringLiteral("1"));
    if (row.variable) {
        env.insert(QString::fromLatin1(row.variable), QStringLiteral("1"));
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=SkipGuardSubject.") + QString::fromLatin1(row.subject)});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode() == 0, row.exitsZero) << output.toStdString();
    EXPECT_TRUE(output.contains(QString::fromLatin1(row.output))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SkipGuardTest,
    ::testing::Values(
        Row{"DirectSkipByHand", "SkipsDirectly", nullptr, true, "[  SKIPPED ]"},
        Row{"DirectSkipUnderTestCommand", "SkipsDirectly", "TUNDRO_TEST_NO_SKIP", false,
            "SkipGuardSubject.SkipsDirectly was skipped, which is a failure here"},
        Row{"DirectSkipInCi", "SkipsDirectly", "CI", false, "was skipped, which is a failure"},
        Row{"HelperSkipsByHand", "SkipsThroughTheHelper", nullptr, true,
            "the private keyring is missing"},
        Row{"HelperFailsUnderTestCommand", "SkipsThroughTheHelper", "TUNDRO_TEST_NO_SKIP", false,
            "the private keyring is missing"},
        Row{"HelperFailsInCi", "SkipsThroughTheHelper", "CI", false,
            "the private keyring is missing"},
        Row{"PassingTestUnderTestCommand", "Passes", "TUNDRO_TEST_NO_SKIP", true, "[  PASSED  ]"}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
