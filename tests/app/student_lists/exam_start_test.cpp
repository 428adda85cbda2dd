/*
 * Tests the way from a downloaded exam to the page where it is taken. Downloadedtests::check
 * judges the window, the questions and the device clock, then shows the checklist and the PIN
 * dialog, and hands the exam to the runner or, when it has only an essay, to the essay page. The
 * tests play the student: passChecklist has to come before typePassword, since the PIN dialog
 * opens after the checklist. m_runnerExam and m_essayExamId record the handover, and a refusal
 * shows as a message or as the time error page. The last test covers opening the system settings
 * from the checklist.
 */
#include "student_lists_fixture.h"

#include "large_screens/time_error_page.h"
#include "lists/exam_onboarding.h"
#include "services/time_integrity_guard.h"

#include "process/process_runner_fake.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Adds the steps a student takes through the two dialogs, and clears the state of
// TimeIntegrityGuard, which is static and would otherwise carry over into the next test.
class ExamStartTest : public StudentListsTest
{
protected:
    void TearDown() override
    {
        // Comes before the base class's own clean-up: the clock set by a test refers to a local
        // variable of that test, which no longer exists here.
        TimeIntegrityGuard::resetForTesting();
        StudentListsTest::TearDown();
    }

    // The checklist can be the dialog itself or sit inside it, so both are tried. Null means that
    // no dialog is open or that another one is on top, which passChecklist uses to see that the
    // checklist has gone.
    ExamOnboardingContent *checklist() const
    {
        if (auto *shown = qobject_cast<ExamOnboardingContent *>(dialog())) {
            return shown;
        }
        return dialog() ? dialog()->findChild<ExamOnboardingContent *>() : nullptr;
    }

    // Ticks every item of the checklist on top and presses "Next".
    void passChecklist()
    {
        ExamOnboardingContent *shown = checklist();
        ASSERT_TRUE(shown);
        for (int i = 0; i < ExamOnboardingContent::itemCount; ++i) {
            shown->checkBox(i)->setChecked(true);
        }
        shown->closeButton()->click();
        // Waits for a dialog that is not the checklist, so the PIN dialog is ready for the caller.
        // An empty screen in between does not count.
        ASSERT_TRUE(processUntil([this] { return dialog() && !checklist(); }));
    }

    // Needs the PIN dialog on top. The text goes in unchanged, spaces included, so that trimming
    // is left to the dialog.
    void typePassword(const QString &text)
    {
        auto *field = dialog()->findChild<QLineEdit *>(u"password"_s);
        ASSERT_TRUE(field);
        field->setText(text);
        ASSERT_TRUE(pressInDialog(u"Submit"_s));
    }
};

TEST_F(ExamStartTest, OutsideTheWindowTheStudentIsToldWhenItOpens)
{
    struct Row
    {
        qint64 usecsLeft;
        QString text;
    };
    // Hours begin at 61 minutes. 60 minutes 59 seconds still count as 60 minutes, and below one
    // minute the seconds are given. Fractions are dropped.
    const Row rows[] = {
        {61LL * 60'000'000, u"TOO EARLY. Starts in 1 hour(s)"_s},
        {(60LL * 60 + 59) * 1'000'000, u"TOO EARLY. Starts in 60 minutes"_s},
        {45'000'000, u"TOO EARLY. Starts in 45 seconds"_s},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Downloadedtests::tooEarlyText(row.usecsLeft), row.text);
    }

    const Exam exam = downloadedExam(u"e1"_s);
    putDownload(exam);
    Downloadedtests *page = openDownloaded();
    // 8:29 is 91 minutes before the start, which is given as 1 hour. waitFor can be used here
    // because a refusal ends the check without a dialog to answer.
    m_now = at(8, 29);
    QCoro::waitFor(page->check(exam));
    EXPECT_EQ(m_snacks.lastMessage(), u"TOO EARLY. Starts in 1 hour(s)"_s);
    // Exactly the latest start is already too late, the same limit the card uses for Expired.
    m_now = at(10, 30);
    QCoro::waitFor(page->check(exam));
    EXPECT_EQ(m_snacks.lastMessage(), u"TOO LATE"_s);
    EXPECT_FALSE(dialog());
}

TEST_F(ExamStartTest, TheChecklistLetsThroughOnlyEveryTickAfterTheStart)
{
    // The clock is passed as a function, so canProceed sees each later change of m_now. The second
    // argument chooses between the checklist with boxes and the plain tips.
    ExamOnboardingContent content(
        at(10, 0), true, [this] { return m_now; }, SettingsLauncher{});
    m_now = at(10, 0, 1);
    EXPECT_FALSE(content.canProceed());
    content.checkBox(0)->setChecked(true);
    content.checkBox(1)->setChecked(true);
    EXPECT_FALSE(content.canProceed());
    content.closeButton()->click();
    EXPECT_EQ(m_snacks.lastMessage(), u"Tick all Boxes First"_s);
    content.checkBox(2)->setChecked(true);
    EXPECT_TRUE(content.canProceed());
    // All boxes stay ticked, so the time alone blocks it now. At 10:00:00 the card already offers
    // the start, but the checklist lets the student through only after that moment.
    m_now = at(10, 0);
    EXPECT_FALSE(content.canProceed()) << "strictly after the start";

    ExamOnboardingContent tips(
        at(10, 0), false, [this] { return m_now; }, SettingsLauncher{});
    EXPECT_EQ(tips.checkBox(0), nullptr);
    EXPECT_EQ(tips.closeButton()->text(), u"Done"_s);
}

TEST_F(ExamStartTest, ThePinIsTrimmedAndCaseSensitiveAndTheRunnerTakesTheListsPlace)
{
    const Exam exam = downloadedExam(u"e1"_s);
    putDownload(exam);
    m_now = at(10, 5);
    Downloadedtests *page = openDownloaded();
    // The task is not waited for: it continues only once the dialogs are answered, and the test
    // has to answer them itself. Waiting here would not return.
    page->check(exam);
    QCoreApplication::processEvents();
    passChecklist();
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(pressInDialog(u"Cancel"_s));
    ASSERT_TRUE(processUntil([this] { return !dialog(); }));
    EXPECT_FALSE(m_runnerExam);

    // After a cancel the check starts from the beginning, so the checklist has to be passed again.
    page->check(exam);
    QCoreApplication::processEvents();
    passChecklist();
    // It asks for the exam PIN by that name, as the teacher's screens call it.
    QStringList texts;
    for (const QLabel *label : dialog()->findChildren<QLabel *>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(u"Enter Exam PIN"_s)) << texts.join(u'|').toStdString();
    EXPECT_EQ(dialog()->findChild<QLineEdit *>(u"password"_s)->placeholderText(), u"Exam PIN"_s);
    // Differs from the PIN only in its small "p". The dialog stays open after the refusal, so the
    // next attempt goes into the same field.
    typePassword(u"pin-7"_s);
    EXPECT_EQ(labelText(dialog(), u"passwordError"_s), u"Incorrect Exam PIN"_s);
    typePassword(u"  Pin-7 "_s);
    ASSERT_TRUE(processUntil([this] { return m_runnerExam.has_value(); }));
    EXPECT_EQ(m_runnerExam->id, exam.id);
    EXPECT_EQ(m_runnerStudent, u"S-1"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_navigator.currentWidget()->objectName(), u"runner"_s);
    // The list was itself at depth 2, so going back from the runner does not lead to it.
    EXPECT_EQ(m_navigator.depth(), 2) << "the runner replaced the list";
}

TEST_F(ExamStartTest, AnEssayOnlyExamIsFiledAndHandedToTheEssayPage)
{
    Exam exam = downloadedExam(u"e9"_s, u"Poetry"_s);
    exam.questions.clear();
    exam.hasEssay = true;
    Essay essay;
    essay.name = u"Poems"_s;
    essay.duration = 30;
    essay.instructions = u"Answer both"_s;
    essay.questions = {EssayQuestion{}, EssayQuestion{}};
    exam.essay = essay;
    putDownload(exam);
    m_now = at(10, 5);
    Downloadedtests *page = openDownloaded();
    page->check(exam);
    QCoreApplication::processEvents();
    passChecklist();
    typePassword(u"Pin-7"_s);
    // This is the last step of the handover the test can see, so the stores are read after it.
    ASSERT_TRUE(processUntil([this] { return !m_essayExamId.isEmpty(); }));
    EXPECT_EQ(m_essayExamId, u"e9"_s);

    // The attempt is filed as soon as it starts: score 0, no submission time, and an answer entry
    // for each of the two questions. The same record is kept as a pending completion.
    const std::optional<TakenExam> taken = DbTakenexamService().get(u"e9"_s);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->examName, u"Poetry"_s);
    EXPECT_TRUE(taken->answers.isEmpty());
    EXPECT_EQ(taken->score, 0);
    EXPECT_EQ(taken->daytaken, m_now);
    EXPECT_EQ(taken->studentId, u"S-1"_s);
    EXPECT_EQ(taken->studentName, u"Ada"_s);
    EXPECT_EQ(taken->examId, u"e9"_s);
    EXPECT_FALSE(taken->submittedAt);
    EXPECT_TRUE(taken->lastError.isEmpty());
    ASSERT_TRUE(taken->essayAnswers);
    EXPECT_EQ(taken->essayAnswers->name, u"Poems"_s);
    EXPECT_EQ(taken->essayAnswers->answers.size(), 2);
    EXPECT_EQ(taken->essayAnswers->duration, 30);
    EXPECT_EQ(DbPendingCompletion::get(u"e9"_s), taken);
    // For an essay-only exam the list removes the download itself. With objective questions it
    // leaves that to the runner.
    EXPECT_FALSE(DbDownloadedExamsService().confirm(u"e9"_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_navigator.currentWidget()->objectName(), u"essayPage"_s);
}

TEST_F(ExamStartTest, AnExamWithoutAnyQuestionDoesNotStart)
{
    Exam exam = downloadedExam(u"e2"_s);
    exam.questions.clear();
    putDownload(exam);
    // Inside the window, so the missing questions are the reason for the refusal. The download
    // stays in the store.
    m_now = at(10, 5);
    Downloadedtests *page = openDownloaded();
    QCoro::waitFor(page->check(exam));
    EXPECT_EQ(m_snacks.lastMessage(), u"This exam has no questions"_s);
    EXPECT_FALSE(dialog());
    EXPECT_TRUE(DbDownloadedExamsService().confirm(u"e2"_s));
}

// Stands in for the fetch of trusted time and finishes at once. The time is taken by value, so the
// coroutine holds its own copy.
QCoro::Task<DateTime> trusted(DateTime time)
{
    co_return time;
}

TEST_F(ExamStartTest, AWrongClockOpensOnlyTheTimeErrorPage)
{
    const Exam exam = downloadedExam(u"e1"_s);
    putDownload(exam);
    qint64 monotonic = 0;
    TimeIntegrityGuard::setMonotonicClockForTesting([&monotonic] { return monotonic; });
    TimeIntegrityGuard::setFetchForTesting([] { return trusted(DateTime::nowUtc()); });
    // Runs after both hooks are set and before monotonic changes: init takes trusted time and
    // monotonic value together, and the later shift is measured against that pair.
    ASSERT_NO_THROW(QCoro::waitFor(TimeIntegrityGuard::init()));
    monotonic -= 45'000'000; // the device clock is now 45 s ahead of trusted time
    m_now = at(10, 5);
    Downloadedtests *page = openDownloaded();
    QCoro::waitFor(page->check(exam));
    QCoreApplication::processEvents();
    EXPECT_NE(qobject_cast<TimeErrorPage *>(m_navigator.currentWidget()), nullptr);
    // The error page lies on top of the list, which stays below it.
    EXPECT_EQ(m_navigator.depth(), 3);
    EXPECT_FALSE(m_navigator.isDialogOpen());
    EXPECT_FALSE(m_runnerExam);
}

// The checklist and the PIN dialog wait for the student as long as they like: the window and the
// clock are judged again when the PIN is accepted, so an exam is never begun past its latest
// start, nor on a clock moved while the dialogs were open.
TEST_F(ExamStartTest, TheWindowAndTheClockAreJudgedAgainWhenThePinIsAccepted)
{
    struct Row
    {
        const char *name;
        DateTime pinAcceptedAt;
        qint64 clockMovedUsecs; // how far the device clock moves while the dialogs are open
        bool starts;
    };
    // The exam's latest start is 10:30. The first row accepts the PIN one second before it, the
    // second 11 minutes after it. The third is still inside the window, so there the moved clock
    // is what stops the start.
    const Row rows[] = {
        {"still inside the window", at(10, 29, 59), 0, true},
        {"the latest start passed meanwhile", at(10, 41), 0, false},
        {"the clock was moved meanwhile", at(10, 29, 30), -45'000'000, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so an exam left by the first row would look like a start in
        // the next.
        m_runnerExam.reset();
        const Exam exam = downloadedExam(u"e1"_s);
        putDownload(exam);
        qint64 monotonic = 0;
        TimeIntegrityGuard::setMonotonicClockForTesting([&monotonic] { return monotonic; });
        TimeIntegrityGuard::setFetchForTesting([] { return trusted(DateTime::nowUtc()); });
        ASSERT_NO_THROW(QCoro::waitFor(TimeIntegrityGuard::init()));

        m_now = at(10, 29);
        Downloadedtests *page = openDownloaded();
        page->check(exam);
        QCoreApplication::processEvents();
        passChecklist();
        m_now = row.pinAcceptedAt;
        // Monotonic time going back 45 seconds while the device clock does not has the same effect
        // as a device clock set ahead by that much.
        monotonic += row.clockMovedUsecs;
        typePassword(u"Pin-7"_s);
        // The result is ignored, because two of the rows must not start: for them this is a
        // limited wait in which a wrong start would show.
        processUntil([this] { return m_runnerExam.has_value(); }, 300);

        EXPECT_EQ(m_runnerExam.has_value(), row.starts);
        EXPECT_TRUE(DbDownloadedExamsService().confirm(u"e1"_s))
            << "the list leaves the download to the runner";
        if (!row.starts) {
            QCoreApplication::processEvents();
            if (row.clockMovedUsecs != 0) {
                EXPECT_NE(qobject_cast<TimeErrorPage *>(m_navigator.currentWidget()), nullptr);
            } else {
                EXPECT_EQ(m_snacks.lastMessage(), u"TOO LATE"_s);
            }
        }
        // The hooks hold a reference to this row's monotonic, so they are dropped before it goes
        // out of scope.
        TimeIntegrityGuard::resetForTesting();
        // The depth differs by outcome, 2 with the runner and 3 with the time error page, so pages
        // are closed until one is left.
        while (m_navigator.depth() > 1) {
            m_navigator.pop();
        }
        QCoreApplication::processEvents();
    }
}

TEST_F(ExamStartTest, SettingsPanesOpenThroughTheProcessRunnerOnlyOnMacOS)
{
    // Shared with the launchers below, so that the calls made through each of them add up in one
    // place.
    auto runner = std::make_shared<FakeProcessRunner>();
    SettingsLauncher mac{true, [runner] {
                             return runner;
                         }};
    EXPECT_TRUE(QCoro::waitFor(openSettingsPane(SettingsPane::Notifications, mac)));
    ASSERT_EQ(runner->calls().size(), 1);
    EXPECT_EQ(runner->calls().first().program, u"/usr/bin/open"_s);
    EXPECT_EQ(runner->calls().first().arguments,
              QStringList{settingsPaneAddress(SettingsPane::Notifications)});

    // A program that could not be started makes openSettingsPane return false, yet the attempt
    // counts as a call. That is why the total is 2 further down, with nothing added by the
    // launcher for other systems.
    ProcessResult missing;
    missing.started = false;
    runner->queueResult(u"/usr/bin/open"_s, missing);
    EXPECT_FALSE(QCoro::waitFor(openSettingsPane(SettingsPane::Battery, mac)));

    SettingsLauncher elsewhere{false, [runner] {
                                   return runner;
                               }};
    EXPECT_FALSE(QCoro::waitFor(openSettingsPane(SettingsPane::Battery, elsewhere)));
    EXPECT_EQ(runner->calls().size(), 2) << "nothing is run elsewhere";

    // The checklist tells the student when a pane did not open.
    showExamTipsDialog(m_navigator.currentWidget(), m_now, elsewhere);
    QCoreApplication::processEvents();
    ASSERT_TRUE(checklist());
    checklist()->settingsButton(1)->click();
    // The message appears only after the asynchronous attempt to open the pane has failed, so it
    // is waited for.
    ASSERT_TRUE(processUntil([this] {
        return m_snacks.lastMessage() ==
               u"Could not open settings automatically. Please open manually."_s;
    }));
    EXPECT_TRUE(pressInDialog(u"Done"_s));
}

} // namespace
