/*
 * Runs ordinary Unix tools (printf, ls, cat, sleep, head) through QtProcessRunner and checks what
 * comes back, then checks how FakeProcessRunner answers and records calls. run() is asynchronous,
 * so a test blocks on it with QCoro::waitFor and judges the finished ProcessResult. That result
 * tells apart a program that did not start, one that ran and failed, and one that was stopped by
 * the time limit. The real tools must be present on the machine that runs the tests.
 */
#include "process/process_runner_fake.h"
#include "process/process_runner_qt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

struct ArgumentCase
{
    // Becomes the last part of the gtest name, so it must be unique in the list and hold no blanks
    // or punctuation.
    const char *label;
    QString argument;
};

class ArgumentListTest : public ::testing::TestWithParam<ArgumentCase>
{};

// printf prints each argument between brackets: an argument split, joined, expanded or run by
// a shell would show up as a different text.
TEST_P(ArgumentListTest, EveryArgumentReachesTheProgramUnchanged)
{
    // A fresh, empty working directory: if a shell ran "touch made", the new file would land here
    // and be found by the last check.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtProcessRunner runner;
    ProcessOptions options;
    options.workingDirectory = dir.path();
    const QString argument = GetParam().argument;
    // printf repeats its format while arguments remain, so one "[%s]" prints two groups: "*" gives
    // "[*][next]". The fixed second argument shows that the first kept its own place, even when
    // empty: "[][next]".
    const ProcessResult result = QCoro::waitFor(
        runner.run(QStringLiteral("printf"),
                   {QStringLiteral("[%s]"), argument, QStringLiteral("next")}, options));
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    EXPECT_EQ(QString::fromUtf8(result.standardOutput), u'[' + argument + u"][next]");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << "the argument must not have run anything";
}

INSTANTIATE_TEST_SUITE_P(
    Process, ArgumentListTest,
    ::testing::Values(ArgumentCase{"Blanks", QStringLiteral("My Volume/Tundro 2.app")},
                      ArgumentCase{"DoubleQuotes", QStringLiteral("say \"hello\"")},
                      ArgumentCase{"SingleQuote", QStringLiteral("it's'")},
                      ArgumentCase{"Empty", QString()},
                      ArgumentCase{"CommandSeparator", QStringLiteral("x; touch made")},
                      ArgumentCase{"Substitution", QStringLiteral("$(touch made)`touch made2`")},
                      ArgumentCase{"Variable", QStringLiteral("$HOME")},
                      ArgumentCase{"Glob", QStringLiteral("*")},
                      ArgumentCase{"NewlineAndTab", QStringLiteral("a\nb\tc")},
                      ArgumentCase{"Unicode", QStringLiteral("Übung ✓")}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(QtProcessRunner, ReportsExitCodeAndBothStreams)
{
    QtProcessRunner runner;
    // ls starts and then fails, so started is true while succeeded() is false. A non-zero exit
    // code must not be mistaken for a program that could not be started.
    const ProcessResult failed = QCoro::waitFor(
        runner.run(QStringLiteral("ls"), {QStringLiteral("/no/such/folder/for/tundro")}));
    EXPECT_TRUE(failed.started);
    EXPECT_FALSE(failed.succeeded());
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_FALSE(failed.standardError.isEmpty());

    ProcessOptions withInput;
    withInput.standardInput = "line one\nline two\n";
    // cat ends when its input is closed, so this also shows that the runner closes standard input
    // after writing the bytes. Left open, cat would go on waiting for more.
    const ProcessResult echoed = QCoro::waitFor(runner.run(QStringLiteral("cat"), {}, withInput));
    EXPECT_TRUE(echoed.succeeded());
    EXPECT_EQ(echoed.standardOutput, withInput.standardInput);
}

TEST(QtProcessRunner, MissingProgramDoesNotStart)
{
    QtProcessRunner runner;
    const ProcessResult result =
        QCoro::waitFor(runner.run(QStringLiteral("tundro-no-such-program"), {}));
    // No exit code can explain this failure, so the runner has to supply a text in error.
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.succeeded());
    EXPECT_FALSE(result.error.isEmpty());
}

TEST(QtProcessRunner, ProgramThatOutlivesItsTimeOutIsKilled)
{
    QtProcessRunner runner;
    ProcessOptions options;
    // Far below the 30 seconds that sleep asks for, so the time limit is what ends the program.
    options.timeout = std::chrono::milliseconds(200);
    const ProcessResult result =
        QCoro::waitFor(runner.run(QStringLiteral("sleep"), {QStringLiteral("30")}, options));
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
}

TEST(QtProcessRunner, OutputBeyondTheLimitIsDropped)
{
    QtProcessRunner runner;
    ProcessOptions options;
    // head writes 100000 bytes, a hundred times the limit. The first 1000 are kept, and the
    // program still counts as succeeded: hitting the limit sets outputTruncated but is no failure.
    options.maxOutputBytes = 1000;
    const ProcessResult result = QCoro::waitFor(runner.run(
        QStringLiteral("head"),
        {QStringLiteral("-c"), QStringLiteral("100000"), QStringLiteral("/dev/zero")}, options));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput.size(), 1000);
    EXPECT_TRUE(result.outputTruncated);
}

TEST(FakeProcessRunner, RecordsArgumentListsAndAnswersInOrder)
{
    FakeProcessRunner runner;
    ProcessResult attachFailed;
    // Set by hand so that the answer means "ran and ended with code 1", not "did not start".
    attachFailed.started = true;
    attachFailed.exitCode = 1;
    runner.queueResult(QStringLiteral("hdiutil"), attachFailed);

    const QStringList attach{QStringLiteral("attach"), QStringLiteral("/tmp/my update.dmg"),
                             QStringLiteral("-nobrowse")};
    EXPECT_EQ(QCoro::waitFor(runner.run(QStringLiteral("hdiutil"), attach)).exitCode, 1);
    // Nothing is queued for this second call, so the fake falls back to a successful result.
    EXPECT_TRUE(QCoro::waitFor(runner.run(QStringLiteral("hdiutil"), {})).succeeded())
        << "a queued answer is used once";
    // The fake notes the exit code instead of ending the test process, and does not count this
    // among the calls.
    runner.exitApplication(0);

    ASSERT_EQ(runner.calls().size(), 2);
    EXPECT_EQ(runner.calls().at(0).program, QStringLiteral("hdiutil"));
    EXPECT_EQ(runner.calls().at(0).arguments, attach);
    EXPECT_EQ(runner.exitCodes(), QList<int>{0});
}

} // namespace
