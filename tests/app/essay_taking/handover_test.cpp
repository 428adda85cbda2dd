// A focus loss in progress when the objective part hands over to the essay part: the essay
// overview shows the overlay until the student's click, and the essay part's report holds the
// loss, whatever the window and the lifecycle report about the window meanwhile.

#include "essay_fixture.h"

#include "large_screens/taking_tests/blur_overlay.h"
#include "large_screens/taking_tests/focus_loss_guard.h"

using namespace std::chrono_literals;
using State = AppLifecycle::State;

namespace {

class HandOverDuringALoss;

// What reaches the overview after it took the loss over and before the student's click: the
// lock-down's own reports, as a desktop gives them while the window is still covered.
struct ReportsBeforeTheClick
{
    const char *name;
    std::function<void(HandOverDuringALoss &)> report;
};

void PrintTo(const ReportsBeforeTheClick &row, std::ostream *os)
{
    *os << row.name;
}

class HandOverDuringALoss : public EssayTest,
                            public ::testing::WithParamInterface<ReportsBeforeTheClick>
{
public:
    void SetUp() override
    {
        EssayTest::SetUp();
        // The runner hands over to an overview with the same fakes and session.
        RouteTable routes = appRoutes();
        routes.add<QString>(Routes::takeEssayPage, [this](const QString &examId) {
            return new TakeEssayPageLarge(examId, essaySetup());
        });
        m_navigator.setRoutes(routes);
    }

    LockdownServices &fakes() { return m_fakes; }

protected:
    // The window is taken away on the runner and its grace runs out: the objective part
    // finishes and hands over to the overview, which takes the loss over. When it did.
    std::chrono::microseconds handOverDuringALoss()
    {
        Exam exam = essayOnlyExam({{QStringLiteral("Explain inertia."), 10}});
        exam.questions = {normalQuestion(QStringLiteral("q1"), QStringLiteral("A"))};
        open(exam);
        m_fakes.window.simulateBlur();
        advance(7s);
        m_overview = qobject_cast<TakeEssayPageLarge *>(m_navigator.currentWidget());
        EXPECT_NE(m_overview, nullptr) << routeClasses().join(u' ').toStdString();
        EXPECT_TRUE(m_session.started());
        return m_fakes.now();
    }

    void expectOverlayOnTheOverview(const char *when)
    {
        SCOPED_TRACE(when);
        FocusLossGuard *guard = m_overview ? m_overview->focusGuard() : nullptr;
        ASSERT_NE(guard, nullptr);
        EXPECT_TRUE(guard->isLossInProgress());
        ASSERT_NE(guard->overlay(), nullptr);
        EXPECT_TRUE(guard->overlay()->isVisible());
        EXPECT_EQ(guard->overlay()->parentWidget(), m_overview->window());
    }

    // The student clicks the overlay and the desktop gives the focus asked for.
    void clickBack()
    {
        QTest::mouseClick(m_overview->focusGuard()->overlay(), Qt::LeftButton);
        m_fakes.window.simulateFocus();
        ManualTimers::settle();
        EXPECT_FALSE(m_overview->focusGuard()->isLossInProgress());
        EXPECT_EQ(m_overview->focusGuard()->overlay(), nullptr);
    }

    // "Submit Essay" and "Yes": the essay part's report as sent.
    std::optional<SuspicionReport> submitted()
    {
        EXPECT_TRUE(m_submission.sent.isEmpty()) << "the loss ended within the essay's grace";
        m_overview->submitButton()->click();
        confirm();
        settleStores();
        EXPECT_EQ(m_submission.sent.size(), 1);
        return m_submission.sent.isEmpty() ? std::nullopt
                                           : m_submission.sent.first().essaySuspicion;
    }
};

TEST_P(HandOverDuringALoss, TheOverviewShowsTheOverlayUntilTheClickAndTheReportHoldsTheLoss)
{
    const auto tookOver = handOverDuringALoss();
    ASSERT_NO_FATAL_FAILURE(expectOverlayOnTheOverview("at the take-over"));
    // Kept with the attempt from the part's start, for a recovery after a crash.
    const std::optional<TakenExam> kept = stored();
    ASSERT_TRUE(kept && kept->essaySuspicion);
    EXPECT_EQ(kept->essaySuspicion->blurCount, 1);

    GetParam().report(*this);
    ManualTimers::settle();
    ASSERT_NO_FATAL_FAILURE(expectOverlayOnTheOverview("after the reports"));
    advance(2500ms);
    ASSERT_NO_FATAL_FAILURE(expectOverlayOnTheOverview("before the click"));
    const auto away = m_fakes.now() - tookOver;
    clickBack();

    const std::optional<SuspicionReport> report = submitted();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->blurCount, 1);
    ASSERT_EQ(report->blurDurations.size(), 1);
    const Duration sent = report->blurDurations.first();
    EXPECT_EQ(sent % 1s, Duration(0)) << "whole seconds, as stored";
    EXPECT_GE(sent, away);
    EXPECT_EQ(report->exitReason, QStringLiteral("manual"));
}

// However soon after the hand-over the student clicks, the essay part began under the loss.
TEST_F(HandOverDuringALoss, AClickAtOnceStillLeavesTheLossInTheEssayReport)
{
    handOverDuringALoss();
    ASSERT_NO_FATAL_FAILURE(expectOverlayOnTheOverview("at the take-over"));
    advance(100ms);
    clickBack();

    const std::optional<SuspicionReport> report = submitted();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->blurCount, 1);
    EXPECT_EQ(report->blurTimes.size(), 1);
    EXPECT_EQ(report->blurDurations, QList<Duration>{Duration(0s)}) << "a tenth, to the second";
}

INSTANTIATE_TEST_SUITE_P(
    EssayTaking, HandOverDuringALoss,
    ::testing::Values(
        // The order of the lock-down's reports on a desktop whose window lay over the exam.
        ReportsBeforeTheClick{"FocusedForAMomentThenLostThenResumedByTheLifecycle",
                              [](HandOverDuringALoss &test) {
                                  test.fakes().window.simulateFocus();
                                  test.fakes().window.simulateBlur();
                                  test.fakes().lifecycle.report(State::Inactive);
                                  test.fakes().timers.advance(100ms);
                                  test.fakes().lifecycle.report(State::Resumed);
                              }},
        ReportsBeforeTheClick{"FocusedByTheWindowAlone",
                              [](HandOverDuringALoss &test) {
                                  test.fakes().window.simulateFocus();
                              }},
        ReportsBeforeTheClick{"InactiveAndResumedAsOnlyThePollSees",
                              [](HandOverDuringALoss &test) {
                                  test.fakes().lifecycle.setQuietly(State::Inactive);
                                  test.fakes().timers.advance(100ms);
                                  test.fakes().lifecycle.setQuietly(State::Resumed);
                                  test.fakes().timers.advance(100ms);
                              }}),
    [](const ::testing::TestParamInfo<ReportsBeforeTheClick> &info) {
        return std::string(info.param.name);
    });

} // namespace
