/*
 * Checks how the focus-loss guard of an exam page turns window events, lifecycle reports and its
 * own polling into one loss, with an overlay, a record and, after seven seconds, a forced finish.
 * Most of the behaviour is written as a table of event sequences, which one parameterized test
 * plays against fake services before comparing the end state. Separate tests cover the differences
 * between page kinds, the lock-down's own focus events, a click on the overlay, and a finish that
 * comes from elsewhere.
 */
#include "lockdown_fixture.h"

#include "large_screens/taking_tests/blur_overlay.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace std::chrono_literals;
using State = AppLifecycle::State;

namespace {

// One thing that happens to the page: a start (lock-down, then arming), an event of one of the
// channels, time passing, a click on the overlay, or a check of the overlay midway.
struct Step
{
    enum Kind {
        Start,
        WindowFocus,
        WindowBlur,
        Lifecycle,      // reported to the observers
        LifecycleQuiet, // changed without a report: only the poll finds it
        Wait,
        ClickOverlay,
        OverlayShown,    // expects the overlay shown now (value 1) or not (0)
        OverlayCountdown // expects the overlay's seconds left
    };
    Kind kind;
    // Its meaning depends on kind: a State cast to a number for the lifecycle steps, milliseconds
    // for Wait, seconds for OverlayCountdown, 1 or 0 for OverlayShown. The other kinds ignore it.
    qint64 value = 0;
};

Step start()
{
    return {Step::Start};
}
Step focus()
{
    return {Step::WindowFocus};
}
Step blur()
{
    return {Step::WindowBlur};
}
Step life(State state)
{
    return {Step::Lifecycle, qint64(state)};
}
Step quiet(State state)
{
    return {Step::LifecycleQuiet, qint64(state)};
}
Step wait(std::chrono::milliseconds time)
{
    return {Step::Wait, time.count()};
}
Step overlayShown(bool shown)
{
    return {Step::OverlayShown, shown ? 1 : 0};
}
Step countdown(qint64 seconds)
{
    return {Step::OverlayCountdown, seconds};
}

struct GuardCase
{
    // Also becomes the test's name once its punctuation is replaced, so two cases must still
    // differ after that.
    const char *name;
    ExamPageKind kind;
    bool focusedBeforeStart;
    std::vector<Step> steps;
    // What the page ends with.
    bool armed;
    // How many losses have a recorded start. It can exceed the number of durations, because a loss
    // that ends in a finish gets a start but no duration.
    qsizetype startTimes;
    std::vector<qint64> durationsMs;
    bool overlay;
    int finishes;
    bool clipboardEmptied = false;
};

// Found by GoogleTest through the type's namespace, so it has to stay beside GuardCase; without it
// a failure would print the struct as raw bytes.
void PrintTo(const GuardCase &c, std::ostream *os)
{
    *os << c.name;
}

const auto runner = ExamPageKind::ObjectiveRunner;
const auto overview = ExamPageKind::EssayOverview;
const auto editor = ExamPageKind::EssayEditor;

// The grace period is 7 s from the first sign of a loss, and later signs don't restart it: 3500 +
// 3499 + 1 ms ends it. The overlay rounds down, so after 2050 ms the 4.95 s left show as 4, and
// after 6900 ms as 0. A change that only the poll sees counts from the moment it is found: noticed
// at 50 ms and its end at 1100 ms, it lasts 1050 ms. Losses under 250 ms leave neither start nor
// duration, though the overlay appears at once.
std::vector<GuardCase> guardCases()
{
    return {
        {"reports before arming are ignored",
         runner,
         false,
         {blur(), life(State::Inactive), wait(100ms), start(), blur(), life(State::Hidden),
          quiet(State::Paused), wait(10s), overlayShown(false)},
         false,
         0,
         {},
         false,
         0},
        {"the first focus event arms, and only arms",
         runner,
         false,
         {start(), quiet(State::Inactive), focus(), wait(50ms), overlayShown(true), wait(300ms),
          life(State::Resumed)},
         true,
         1,
         {300},
         false,
         0},
        {"armed at once when focused after the lock-down",
         runner,
         true,
         {start(), blur(), wait(1s), focus()},
         true,
         1,
         {1000},
         false,
         0},
        {"one loss from window, lifecycle and poll: one start, one duration",
         runner,
         true,
         {start(), blur(), wait(20ms), life(State::Inactive), wait(30ms), quiet(State::Hidden),
          wait(2s), countdown(4), life(State::Hidden), focus(), life(State::Resumed), wait(100ms)},
         true,
         1,
         {2050},
         false,
         0},
        {"a loss that only the poll sees",
         overview,
         true,
         {start(), quiet(State::Inactive), wait(50ms), overlayShown(true), wait(1s),
          quiet(State::Resumed), wait(50ms)},
         true,
         1,
         {1050},
         false,
         0},
        {"a loss under 250 ms leaves no record, the overlay comes and goes",
         runner,
         true,
         {start(), blur(), wait(100ms), overlayShown(true), focus(), overlayShown(false)},
         true,
         0,
         {},
         false,
         0},
        {"back within the grace period: no finish",
         runner,
         true,
         {start(), blur(), wait(6900ms), countdown(0), focus(), wait(20s)},
         true,
         1,
         {6900},
         false,
         0},
        {"the overlay keeps its deadline when more reports come",
         runner,
         true,
         {start(), blur(), wait(3500ms), life(State::Inactive), blur(), countdown(3), wait(3499ms),
          overlayShown(true), wait(1ms)},
         true,
         1,
         {},
         false,
         1},
        {"past the grace period: one finish, with the timer and the overlay end both due",
         overview,
         true,
         {start(), blur(), wait(7s), wait(30s), blur(), focus()},
         true,
         1,
         {},
         false,
         1},
        {"the editor: no lock-down, no own timer, first focus empties the clipboard",
         editor,
         false,
         {start(), focus(), blur(), wait(7s), wait(1s)},
         true,
         1,
         {},
         false,
         1,
         true},
        {"the runner's first focus leaves the clipboard",
         runner,
         false,
         {start(), focus(), blur(), wait(500ms), focus()},
         true,
         1,
         {500},
         false,
         0},
    };
}

class FocusLossTable : public testing::TestWithParam<GuardCase>
{};

TEST_P(FocusLossTable, EventSequence)
{
    const GuardCase &c = GetParam();
    LockdownServices fakes;
    fakes.clipboard.setText(QStringLiteral("copied from elsewhere"));
    if (c.focusedBeforeStart) {
        // Comes before the page exists, so the guard gets no focus event and can learn of the
        // focus only by asking the window when it starts.
        fakes.window.simulateFocus();
    }
    StandInPage page(c.kind, fakes);
    page.show();
    FocusLossGuard *guard = page.guard;

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step &step = c.steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        switch (step.kind) {
        case Step::Start:
            guard->start();
            // The window starts out not full screen, so for the editor this shows that start()
            // left it alone.
            EXPECT_EQ(fakes.window.isFullScreen(), FocusLossGuard::locksDown(c.kind));
            break;
        case Step::WindowFocus:
            fakes.window.simulateFocus();
            break;
        case Step::WindowBlur:
            fakes.window.simulateBlur();
            break;
        case Step::Lifecycle:
            fakes.lifecycle.report(State(step.value));
            break;
        case Step::LifecycleQuiet:
            fakes.lifecycle.setQuietly(State(step.value));
            break;
        case Step::Wait:
            fakes.timers.advance(std::chrono::milliseconds(step.value));
            break;
        case Step::ClickOverlay:
            ASSERT_NE(guard->overlay(), nullptr);
            QTest::mouseClick(guard->overlay(), Qt::LeftButton);
            break;
        case Step::OverlayShown:
            EXPECT_EQ(guard->overlay() != nullptr, step.value == 1);
            // The expectation above doesn't stop the test when it fails, so the pointer is checked
            // again before use.
            if (step.value == 1 && guard->overlay()) {
                EXPECT_TRUE(guard->overlay()->isVisible());
                EXPECT_EQ(guard->overlay()->geometry(), page.rect()) << "covers the page";
            }
            break;
        case Step::OverlayCountdown:
            ASSERT_NE(guard->overlay(), nullptr);
            EXPECT_EQ(guard->overlay()->countdownText(),
                      QStringLiteral("Auto-submitting in %1s").arg(step.value));
            break;
        }
    }
    ManualTimers::settle();

    EXPECT_EQ(guard->isArmed(), c.armed);
    EXPECT_EQ(page.monitor.blurTimestamps().size(), c.startTimes);
    // Converted to whole milliseconds so that they compare directly with the table's numbers, in
    // order as well as in value.
    std::vector<qint64> durations;
    for (const Duration &d : page.monitor.blurDurations()) {
        durations.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    }
    EXPECT_EQ(durations, c.durationsMs);
    EXPECT_EQ(guard->overlay() != nullptr, c.overlay);
    EXPECT_EQ(page.finishes, c.finishes);
    EXPECT_EQ(page.finish.isPassed(), c.finishes > 0);
    if (c.finishes > 0) {
        EXPECT_TRUE(guard->isStopped());
        EXPECT_FALSE(guard->isPolling()) << "a page whose finish started stops its poll";
        EXPECT_FALSE(guard->isGraceTimerRunning());
    } else {
        // The poll runs from start() until a finish, whether or not the guard is armed: the first
        // case ends unarmed and still polling.
        EXPECT_EQ(guard->isPolling(), true);
    }
    EXPECT_EQ(fakes.clipboard.text().isEmpty(), c.clipboardEmptied);
}

INSTANTIATE_TEST_SUITE_P(Lockdown, FocusLossTable, testing::ValuesIn(guardCases()),
                         [](const testing::TestParamInfo<GuardCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, so "back within the grace period: no finish"
                                 // becomes "back_within_the_grace_period__no_finish". The cast is
                                 // needed because isalnum is undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// The page kinds as the three pages differ.
TEST(FocusLossSetUps, PerPage)
{
    struct Row
    {
        ExamPageKind kind;
        bool locksDown;
        bool ownTimer;
        bool clearsClipboard;
    };
    for (const Row &row : {Row{runner, true, true, false}, Row{overview, true, true, false},
                           Row{editor, false, false, true}}) {
        LockdownServices fakes;
        // With the focus already there, start() arms the guard at once and the blur below counts
        // as a loss for all three kinds.
        fakes.window.simulateFocus();
        StandInPage page(row.kind, fakes);
        page.guard->start();
        EXPECT_EQ(fakes.window.isFullScreen(), row.locksDown);
        EXPECT_EQ(FocusLossGuard::clearsClipboardOnFirstFocus(row.kind), row.clearsClipboard);
        fakes.window.simulateBlur();
        // The editor runs no grace timer of its own, yet it must finish after the same 7 s; there
        // the end of the overlay's countdown does it.
        EXPECT_EQ(page.guard->isGraceTimerRunning(), row.ownTimer);
        fakes.timers.advance(7s);
        ManualTimers::settle();
        // The runner's and the overview's timer, or the editor's overlay end, finish once.
        EXPECT_EQ(page.finishes, 1);
    }
}

TEST(FocusLossGuardTest, ReportsTheLockDownCausesAreNoLosses)
{
    LockdownServices fakes;
    // Makes the lock-down itself raise a blur and then a focus event when it puts the window on
    // top. Arming comes after the lock-down, so that blur must leave no start time and no overlay.
    // The flicker also leaves the window focused, which is why the guard ends up armed although
    // the test never gave it the focus.
    fakes.window.flickerOnTop = true;
    StandInPage page(runner, fakes);
    page.guard->start();
    EXPECT_TRUE(page.guard->isArmed()) << "the window has the focus once the lock-down has run";
    EXPECT_EQ(page.monitor.blurTimestamps().size(), 0);
    EXPECT_EQ(page.guard->overlay(), nullptr);
}

TEST(FocusLossGuardTest, AClickOnTheOverlayAsksForTheFocusAndTheFocusEndsTheLoss)
{
    LockdownServices fakes;
    fakes.window.simulateFocus();
    StandInPage page(runner, fakes);
    page.show();
    page.guard->start();
    fakes.window.simulateBlur();
    ASSERT_NE(page.guard->overlay(), nullptr);
    QTest::mouseClick(page.guard->overlay(), Qt::LeftButton, {}, QPoint(5, 5));
    // The fake window only counts the request and gives no focus, so the loss goes on until
    // simulateFocus() below. By then it has lasted 1 s, long enough to be recorded with a
    // duration.
    EXPECT_EQ(fakes.window.focusRequests, 1);
    // The desktop refuses: the overlay stays and the countdown goes on.
    fakes.timers.advance(1s);
    ASSERT_NE(page.guard->overlay(), nullptr);
    fakes.window.simulateFocus();
    EXPECT_EQ(page.guard->overlay(), nullptr);
    EXPECT_EQ(page.monitor.blurDurations().size(), 1);
}

TEST(FocusLossGuardTest, AFinishByAnotherWayStopsTheWatch)
{
    LockdownServices fakes;
    fakes.window.simulateFocus();
    StandInPage page(overview, fakes);
    page.guard->start();
    fakes.window.simulateBlur();
    ASSERT_NE(page.guard->overlay(), nullptr);
    // Time is up while the window is blurred.
    ASSERT_TRUE(page.finish.pass(QStringLiteral("time-up")));
    // The guard isn't told directly; it has to notice that the shared finish guard was passed, and
    // its clean-up is checked only once pending work has run.
    ManualTimers::settle();
    EXPECT_EQ(page.guard->overlay(), nullptr);
    EXPECT_FALSE(page.guard->isPolling());
    EXPECT_FALSE(page.guard->isGraceTimerRunning());
    // Longer than the 7 s of grace, so a timer still running would force a submission.
    // forcedSubmissions is checked instead of finishes because the passed guard would hide such a
    // call. The one start time comes from the first blur; the second one adds nothing.
    fakes.timers.advance(10s);
    fakes.window.simulateFocus();
    fakes.window.simulateBlur();
    fakes.lifecycle.report(State::Hidden);
    EXPECT_EQ(page.forcedSubmissions, 0);
    EXPECT_EQ(page.monitor.blurTimestamps().size(), 1);
}

} // namespace
