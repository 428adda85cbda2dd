// The essay session: its times, its one focus-loss record and grace timer, its exit reason and
// report, and a fresh session per attempt.

#include "essay_fixture.h"

#include "providers/exam_deadline.h"
#include "providers/finish_guard.h"

using namespace std::chrono_literals;

namespace {

// Runs the essay session without any page widget: a plain QObject stands in front, and its two
// callbacks count forced submissions and time-ups. An attempt goes through beginAttempt(), which
// makes it current, and start(), which sets its end time. After that, advancing the fake timers
// brings on the end of the grace time or the deadline. The tests read the outcome from the
// counters, the blur monitor, the exit reason and the finish guard.
class Session : public ::testing::Test
{
protected:
    // The session gets its clock from the same fakes as its timers, so advancing them moves the
    // end time and the grace timer together.
    Session() { session.setServices(fakes.services(), fakes.localClock()); }
    // Disposed here, while the page and the fakes still exist. One test disposes the session
    // itself as well, so a second call has to be harmless.
    ~Session() override { session.dispose(); }

    // Makes a page in front that counts what reaches it.
    void putPageInFront()
    {
        // The exit reason is copied inside the callback, because a page reads it while it submits.
        // It must already be set by then, not just afterwards.
        session.setFront(&page, EssayExamProvider::FrontPage{[this] {
                                                                 ++forced;
                                                                 exitAtForce = session.exitReason();
                                                             },
                                                             [this] {
                                                                 ++timeUps;
                                                             }});
    }

    // Declared before the session that uses it, so it is built first and destroyed last.
    LockdownServices fakes;
    EssayExamProvider session;
    QObject page;
    int forced = 0;
    int timeUps = 0;
    QString exitAtForce;
};

// Between beginAttempt() and start() there is no end time, report or deadline. The 5 s that pass
// in between show that the duration counts from start().
TEST_F(Session, EndsExactlyItsDurationAfterItsStartAndRefusesBeforeIt)
{
    session.beginAttempt(QStringLiteral("exam-1"));
    EXPECT_FALSE(session.endTime());
    EXPECT_FALSE(session.generateBlurReport());
    EXPECT_EQ(session.deadline(), nullptr);

    QSignalSpy started(&session, &EssayExamProvider::partStarted);
    fakes.timers.advance(5s);
    const DateTime now = fakes.localClock()();
    session.start(30min);
    EXPECT_EQ(started.size(), 1);
    ASSERT_TRUE(session.endTime());
    EXPECT_EQ(*session.endTime(), now.addSecs(30 * 60));
    ASSERT_TRUE(session.generateBlurReport());
    EXPECT_EQ(session.generateBlurReport()->exitReason, QStringLiteral("manual"));

    // A repeated start of the running attempt changes nothing.
    fakes.timers.advance(60s);
    // The attempt is running and not finished, so it is kept as it is: the end stays at 30 minutes
    // from the first start, not 90 from now, and partStarted is not emitted again.
    session.beginAttempt(QStringLiteral("exam-1"));
    session.start(90min);
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(*session.endTime(), now.addSecs(30 * 60));
}

// The first report comes at 0 s and the repeats at 3 s. The force at 3 + 4 = 7 s shows that the
// timer kept its first start; a restart would have moved it to 10 s.
TEST_F(Session, OneLossIsRecordedOnceWhateverReportsItAndTheTimerRunsFromTheFirstReport)
{
    putPageInFront();
    session.beginAttempt(QStringLiteral("exam-1"));
    session.start(30min);
    session.onBlur();
    fakes.timers.advance(3s);
    // The other channels report the same loss: no second start, no restart of the timer.
    session.onBlur();
    fakes.lifecycle.report(AppLifecycle::State::Inactive);
    EXPECT_EQ(session.blurMonitor().blurTimestamps().size(), 1);
    fakes.timers.advance(4s);
    EXPECT_EQ(forced, 1);
    EXPECT_EQ(exitAtForce, QStringLiteral("blur-timeout"));
    EXPECT_EQ(session.exitReason(), QStringLiteral("blur-timeout"));
}

// No front page is set, so there is nobody to submit. The reason is still recorded, and a page can
// use it later.
TEST_F(Session, AGraceExpiryWithoutAPageInFrontOnlySetsTheExitReason)
{
    session.beginAttempt(QStringLiteral("exam-1"));
    session.start(30min);
    session.onBlur();
    fakes.timers.advance(7s);
    EXPECT_EQ(session.exitReason(), QStringLiteral("blur-timeout"));
    EXPECT_FALSE(session.hasForceSubmit());
}

// The clipboard is emptied on a regain only while the part runs, so the same call is made before
// and after start().
TEST_F(Session, ARegainEndsTheLossStopsTheTimerAndEmptiesTheClipboardWhileThePartRuns)
{
    putPageInFront();
    fakes.clipboard.setText(QStringLiteral("copied"));
    session.beginAttempt(QStringLiteral("exam-1"));
    session.onFocus();
    EXPECT_EQ(fakes.clipboard.text(), QStringLiteral("copied")); // not running yet
    session.start(30min);
    session.onBlur();
    fakes.timers.advance(2s);
    fakes.clipboard.setText(QStringLiteral("copied"));
    session.onFocus();
    EXPECT_TRUE(fakes.clipboard.text().isEmpty());
    EXPECT_FALSE(session.isGraceTimerRunning());
    // 2 + 10 s is well past the 7 s of grace, so a timer that was still running would have forced
    // the submission by now.
    fakes.timers.advance(10s);
    EXPECT_EQ(forced, 0);
    ASSERT_EQ(session.blurMonitor().blurDurations().size(), 1);
    EXPECT_EQ(session.blurMonitor().blurDurations().at(0), Duration(2s));
    // Once the finish has started the lifecycle is no longer watched.
    ASSERT_TRUE(session.finishGuard()->pass(QStringLiteral("submit")));
    fakes.lifecycle.report(AppLifecycle::State::Hidden);
    EXPECT_EQ(session.blurMonitor().blurTimestamps().size(), 1);
}

// The editor is set in front over the page. Only the one on top hears of the deadline, and the
// page below is remembered for when the editor leaves.
TEST_F(Session, TheDeadlineRaisesTimeUpOnThePageInFrontOnce)
{
    putPageInFront();
    QObject editor;
    int editorTimeUps = 0;
    session.beginAttempt(QStringLiteral("exam-1"));
    session.start(1min);
    session.setFront(&editor, EssayExamProvider::FrontPage{{}, [&] {
                                                               ++editorTimeUps;
                                                           }});
    fakes.timers.advance(61s);
    EXPECT_EQ(editorTimeUps, 1);
    EXPECT_EQ(timeUps, 0);
    // The page below is in front again once the one above it leaves.
    session.clearFront(&editor);
    EXPECT_TRUE(session.isInFront(&page));
}

// The loss is open and its timer running when the session is disposed. 30 s later nothing was
// forced, and the reason is still "manual" because the grace time did not run out.
TEST_F(Session, DisposeStopsTheGraceTimer)
{
    putPageInFront();
    session.beginAttempt(QStringLiteral("exam-1"));
    session.start(30min);
    session.onBlur();
    session.dispose();
    fakes.timers.advance(30s);
    EXPECT_EQ(forced, 0);
    EXPECT_EQ(session.exitReason(), QStringLiteral("manual"));
}

// The first attempt leaves as much behind as it can: a recorded loss, the reason "blur-timeout"
// and a passed finish guard. None of it may show up in the next attempt.
TEST_F(Session, EveryAttemptGetsAFreshSession)
{
    putPageInFront();
    session.beginAttempt(QStringLiteral("exam-1"));
    session.start(30min);
    session.onBlur();
    fakes.timers.advance(7s);
    FinishGuard *first = session.finishGuard();
    ASSERT_TRUE(first->pass(QStringLiteral("grace expiry")));
    const DateTime firstEnd = *session.endTime();

    struct Row
    {
        const char *name;
        QString examId;
    };
    // Another exam, or the same exam again after its essay part was submitted.
    for (const Row &row : {Row{"another exam", QStringLiteral("exam-2")},
                           Row{"the same exam after its finish", QStringLiteral("exam-2")}}) {
        SCOPED_TRACE(row.name);
        fakes.timers.advance(60s);
        session.beginAttempt(row.examId);
        EXPECT_FALSE(session.started());
        EXPECT_NE(session.finishGuard(), first);
        EXPECT_FALSE(session.finishGuard()->isPassed());
        EXPECT_EQ(session.exitReason(), QStringLiteral("manual"));
        EXPECT_TRUE(session.blurMonitor().blurTimestamps().isEmpty());
        session.start(30min);
        // The first attempt began 7 s before the loop and each round adds 60 s, so the ends lie 67
        // s and 127 s after the first one.
        EXPECT_GT(*session.endTime(), firstEnd);
        ASSERT_TRUE(session.generateBlurReport());
        EXPECT_EQ(session.generateBlurReport()->blurCount, 0);
        first = session.finishGuard();
        // Passing the guard finishes this attempt. Without it, the next beginAttempt() with the
        // same id would keep the running session instead of making a fresh one.
        ASSERT_TRUE(first->pass(QStringLiteral("submit")));
    }
}

} // namespace
