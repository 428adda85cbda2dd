/*
 * Checks that an exam's time limit ends once and on time, and that the countdown and the time-up
 * notice follow it. The tests step fake timers by hand, so hours pass at once and a limit can be
 * checked to the millisecond. Signal spies count the ends of a deadline. The notice's tests
 * instead count the calls of its submit callback and how many of them the finish guard lets
 * through.
 */
#include "lockdown_fixture.h"

#include "controls/custom_normal_button.h"
#include "large_screens/taking_tests/countdown_display.h"
#include "large_screens/taking_tests/time_up_dialog.h"
#include "providers/exam_deadline.h"

#include "core/datetime.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

class DeadlineTest : public testing::Test
{
protected:
    // The test clock is global to DateTime, and the one installed below reads a local variable of
    // its test. Dropping it here, which also happens after a failed assertion, keeps later tests
    // from calling into a dead frame.
    void TearDown() override { DateTime::setClockForTesting({}); }

    LockdownServices m_fakes;
};

TEST_F(DeadlineTest, EndsOnceAtItsEnd)
{
    ExamDeadline deadline(90s, m_fakes.services());
    QSignalSpy ended(&deadline, &ExamDeadline::ended);
    m_fakes.timers.advance(89'999ms);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(deadline.remaining(), 1ms);
    m_fakes.timers.advance(1ms);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(deadline.hasEnded());
    m_fakes.timers.advance(1h);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(deadline.remaining(), 0us);
}

TEST_F(DeadlineTest, MadeAfterItsEndItEndsAtOnce)
{
    for (const microseconds left : {microseconds(0), microseconds(-5min)}) {
        ExamDeadline deadline(left, m_fakes.services());
        // The spy can only connect once the deadline exists, so an end raised inside the
        // constructor would go uncounted; it has to come with the timers, which advance(0ms) lets
        // run.
        QSignalSpy ended(&deadline, &ExamDeadline::ended);
        m_fakes.timers.advance(0ms);
        EXPECT_EQ(ended.count(), 1);
    }
}

TEST_F(DeadlineTest, EndsWhileItsCountdownIsHidden)
{
    ExamDeadline deadline(10s, m_fakes.services());
    QSignalSpy ended(&deadline, &ExamDeadline::ended);
    CountdownToggle toggle(&deadline, CountdownDisplay::Style::Plain, QStringLiteral("Hide Timer"),
                           QStringLiteral("Show Timer"));
    // Without this the visibility checks below would fail, since a child of a window that is not
    // shown never counts as visible.
    toggle.show();
    QTest::mouseClick(&toggle, Qt::LeftButton);
    ASSERT_FALSE(toggle.isCountdownShown());
    EXPECT_FALSE(toggle.display()->isVisible());
    EXPECT_TRUE(toggle.timerOffButton()->isVisible());
    EXPECT_EQ(toggle.timerOffButton()->toolTip(), QStringLiteral("Show Timer"));
    m_fakes.timers.advance(10s);
    EXPECT_EQ(ended.count(), 1) << "hiding the countdown never suspends the time limit";
    // Shown again: it shows the end, and no second end is raised.
    toggle.timerOffButton()->click();
    EXPECT_TRUE(toggle.isCountdownShown());
    EXPECT_EQ(toggle.display()->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(toggle.display()->toolTip(), QStringLiteral("Hide Timer"));
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(DeadlineTest, MovingTheDeviceClockMovesNothing)
{
    qint64 wall = DateTime::fromUtc(2026, 3, 6, 9, 0)->usecsSinceEpoch();
    // This clock moves only when the test changes wall, not with the timers. The jumps of +2 h and
    // -5 h must leave no trace: 30 min less 10 min and 1 s is 19:59, the next second gives 19:58,
    // and advancing by just that much reaches the end.
    DateTime::setClockForTesting([&wall] { return wall; });
    ExamDeadline deadline(30min, m_fakes.services());
    CountdownDisplay display(&deadline, CountdownDisplay::Style::Plain);
    QSignalSpy ended(&deadline, &ExamDeadline::ended);

    m_fakes.timers.advance(10min);
    wall += duration_cast<microseconds>(2h).count(); // the student sets the clock on
    m_fakes.timers.advance(1s);
    EXPECT_EQ(deadline.remaining(), 19min + 59s);
    EXPECT_EQ(display.text(), QStringLiteral("00:19:59"));
    wall -= duration_cast<microseconds>(5h).count(); // and back, further than it was
    m_fakes.timers.advance(1s);
    EXPECT_EQ(display.text(), QStringLiteral("00:19:58"));
    m_fakes.timers.advance(19min + 58s);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(DeadlineTest, TimeSpentSuspendedCountsWithinASecondOfWaking)
{
    // After 10 minutes awake and 25 asleep the clock stands at 35 minutes, past the limit of 30,
    // yet the timers have run for only 10. A single timer set for the full half hour would still
    // have 20 minutes to go, so the deadline has to look at the clock again within the second.
    ExamDeadline deadline(30min, m_fakes.services());
    QSignalSpy ended(&deadline, &ExamDeadline::ended);
    m_fakes.timers.advance(10min);
    // The computer sleeps 25 minutes: the clock moves, no timer runs meanwhile.
    m_fakes.suspended += 25min;
    m_fakes.timers.advance(1s);
    EXPECT_EQ(ended.count(), 1);
}

TEST(CountdownDisplayTest, GroupsOfTheTimeLeft)
{
    struct Row
    {
        microseconds left;
        const char *shown;
    };
    // Parts of a second round up, so zero appears only when no time is left: 1 us shows as one
    // second and 59.5 s as a full minute. Negative time shows as zero, and the hours grow to three
    // digits at 100 instead of wrapping.
    for (const Row &row :
         {Row{0us, "00:00:00"}, Row{-3s, "00:00:00"}, Row{1us, "00:00:01"},
          Row{59'500ms, "00:01:00"}, Row{61s, "00:01:01"}, Row{1h + 5min + 9s, "01:05:09"},
          Row{99h + 59min + 59s, "99:59:59"}, Row{100h, "100:00:00"}}) {
        EXPECT_EQ(CountdownDisplay::groups(row.left).join(QLatin1Char(':')),
                  QString::fromLatin1(row.shown))
            << row.left.count();
    }
}

TEST(CountdownDisplayTest, LabelledShowsTheUnits)
{
    LockdownServices fakes;
    ExamDeadline deadline(2h, fakes.services());
    CountdownDisplay display(&deadline, CountdownDisplay::Style::Labelled);
    QStringList texts;
    for (const QLabel *label : display.findChildren<QLabel *>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Hours")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Minutes")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Seconds")));
    EXPECT_EQ(display.text(), QStringLiteral("02:00:00"));
    // The remaining 1:59:59.999 still rounds up to two hours; one second later 1:59:58.999 rounds
    // up to 01:59:59.
    fakes.timers.advance(1ms);
    EXPECT_EQ(display.text(), QStringLiteral("02:00:00"));
    fakes.timers.advance(1s);
    EXPECT_EQ(display.text(), QStringLiteral("01:59:59"));
}

// The time-up notice on a page of a navigator, with the part's finish guard.
class TimeUpTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_navigator.resize(1000, 750);
        m_navigator.setRoot(new QWidget);
        m_page = new QWidget;
        m_navigator.push(m_page);
        m_navigator.show();
    }

    // A fresh part whose time is up.
    TimeUpDialog *open(TimeUpDialog::Ok ok)
    {
        // The callback reads m_finish when it runs, not when the dialog opens. A delayed call left
        // over from an earlier dialog would therefore pass the new guard and be counted for the
        // wrong part, so let it run out before opening again.
        m_finish = std::make_unique<FinishGuard>(QStringLiteral("objective"));
        m_calls = m_finishes = 0;
        return TimeUpDialog::open(
            m_page,
            QStringLiteral("Sorry, Time is up. Your questions will be automatically submitted"), ok,
            [this] {
                // Counts every call, while m_finishes counts only those that pass the guard.
                ++m_calls;
                if (m_finish->pass(QStringLiteral("time-up"))) {
                    ++m_finishes;
                }
            },
            m_fakes.timers.factory());
    }

    // Declared before m_navigator and so destroyed after it: a dialog still open there uses timers
    // made by this factory.
    LockdownServices m_fakes;
    Navigator m_navigator;
    QWidget *m_page = nullptr;
    std::unique_ptr<FinishGuard> m_finish;
    int m_calls = 0;
    int m_finishes = 0;
};

TEST_F(TimeUpTest, SubmitsAfterEightSecondsAndNeitherEscapeNorAClickBesideCloses)
{
    TimeUpDialog *dialog = open(TimeUpDialog::Ok::KeepsDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(),
              QStringLiteral("Sorry, Time is up. Your questions will be automatically submitted"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::mouseClick(&m_navigator, Qt::LeftButton, {}, QPoint(3, 3));
    ManualTimers::settle();
    EXPECT_TRUE(m_navigator.isDialogOpen());
    m_fakes.timers.advance(7999ms);
    EXPECT_EQ(m_calls, 0);
    m_fakes.timers.advance(1ms);
    EXPECT_EQ(m_finishes, 1);
    EXPECT_TRUE(m_navigator.isDialogOpen()) << "the finish's navigation removes it";
}

TEST_F(TimeUpTest, OkSubmitsAtOnceAndTheDelayedCallFindsTheFinishStarted)
{
    for (const auto ok : {TimeUpDialog::Ok::KeepsDialog, TimeUpDialog::Ok::ClosesDialog}) {
        SCOPED_TRACE(int(ok));
        TimeUpDialog *dialog = open(ok);
        ASSERT_NE(dialog, nullptr);
        m_fakes.timers.advance(3s);
        dialog->okButton()->button()->click();
        ManualTimers::settle();
        EXPECT_EQ(m_finishes, 1);
        EXPECT_EQ(m_navigator.isDialogOpen(), ok == TimeUpDialog::Ok::KeepsDialog);
        // Brings the total to 13 s, past the notice's delay of 8 s, so a delayed call would have
        // come by now.
        m_fakes.timers.advance(10s);
        EXPECT_EQ(m_finishes, 1);
        // A dialog that OK leaves open has to go before the next round opens its own on the same
        // page.
        if (m_navigator.isDialogOpen()) {
            m_navigator.pop();
            ManualTimers::settle();
        }
    }
}

} // namespace
