// Finishing an attempt on the runner with a fake submission: success, failure, the hand-over to
// the essay part, the time limit, and the ways of finishing that race each other.

#include "runner_fixture.h"

#include "controls/custom_normal_button.h"
#include "large_screens/taking_tests/blur_overlay.h"
#include "large_screens/taking_tests/countdown_display.h"
#include "large_screens/taking_tests/submit_large.h"
#include "large_screens/taking_tests/take_essay_page_large.h"
#include "large_screens/taking_tests/time_up_dialog.h"
#include "providers/finish_guard.h"
#include "ui_test_support.h"

#include "ui/snack_bar_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// q1 key A, q2 key B, q3 key unset ("F").
QList<Question> keyedQuestions()
{
    return {normalQuestion(QStringLiteral("q1"), QStringLiteral("A")),
            normalQuestion(QStringLiteral("q2"), QStringLiteral("B")),
            normalQuestion(QStringLiteral("q3"), QStringLiteral("F"))};
}

class Finishing : public RunnerTest
{
protected:
    // The buttons of the question dialogs: "confirm" (Yes) and "cancel" (No, Cancel).
    QAbstractButton *button(const char *name)
    {
        return m_navigator.findChild<QAbstractButton *>(QLatin1String(name));
    }

    void clickDone()
    {
        static_cast<QAbstractButton *>(view()->doneButton())->click();
        settleStores();
    }

    // q1 right, q2 wrong, q3 left unanswered (its key is unset too: no point).
    void answerAndGoToTheEnd()
    {
        key(Qt::Key_A);
        key(Qt::Key_Right);
        key(Qt::Key_C);
        key(Qt::Key_Right);
    }

    TimeUpDialog *timeUpDialog() const { return m_navigator.findChild<TimeUpDialog *>(); }
};

TEST_F(Finishing, ASuccessLeavesOnlyTheResultPageAndFilesTheAttempt)
{
    open(downloadedExam(keyedQuestions()));
    answerAndGoToTheEnd();
    m_submission.hold = true;
    clickDone();
    // "Done" with an unanswered question asks first.
    ASSERT_NE(button("confirm"), nullptr);
    button("confirm")->click();
    ManualTimers::settle();

    // While it is sent, the busy layer covers the page and takes the keys.
    ASSERT_EQ(m_submission.sent.size(), 1);
    EXPECT_TRUE(m_page->isLoading());
    EXPECT_TRUE(m_page->busyLayer()->isVisible());
    key(Qt::Key_B);
    EXPECT_EQ(stored()->answers.at(2).useranswer, QStringLiteral("F"));

    const TakenExam sent = m_submission.sent.first();
    EXPECT_EQ(sent.score, 1); // the unset key scores for nobody
    EXPECT_TRUE(sent.submittedAt);
    ASSERT_TRUE(sent.objSuspicion);
    EXPECT_EQ(sent.objSuspicion->blurCount, 0);
    EXPECT_EQ(sent.answers.at(1).useranswer, QStringLiteral("C"));

    m_submission.hold = false;
    Q_EMIT m_submission.released();
    settleStores();
    EXPECT_EQ(routeClasses(), QStringList{QStringLiteral("SubmitLarge")});
    EXPECT_FALSE(m_page);
    EXPECT_FALSE(stored());
    const std::optional<TakenExam> filed =
        DbTakenexamService(taken()).get(QStringLiteral("exam-1"));
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->score, 1);
    EXPECT_EQ(*filed, sent);
    EXPECT_FALSE(m_fakes.window.isFullScreen());
    EXPECT_TRUE(m_fakes.window.isClosable());
    EXPECT_FALSE(m_fakes.window.isAlwaysOnTop());
}

TEST_F(Finishing, AFailureShowsItsMessageOpensTheResultPageAndKeepsTheAttempt)
{
    // A time-out of the submission ends the same way, with its own message. An attempt the
    // server holds already (an earlier try whose answer was lost) is filed as sent instead of
    // kept, so that no older copy of it is sent and filed later.
    QStringList shown;
    QObject::connect(m_navigator.snackBarHost(), &SnackBarHost::snackBarShown, &m_navigator,
                     [&shown](const QString &text) { shown << text; });
    for (const QString &message :
         {QStringLiteral("You have already submitted this exam."),
          QStringLiteral("Request timed out. Submission saved for retry.")}) {
        SCOPED_TRACE(message.toStdString());
        const bool onServer = message.startsWith(QStringLiteral("You have already"));
        m_submission.result = OperationResult<>::failure(message);
        m_submission.sent.clear();
        shown.clear();
        open(downloadedExam({normalQuestion(QStringLiteral("q1"), QStringLiteral("A"))}));
        key(Qt::Key_A);
        clickDone();

        EXPECT_EQ(m_submission.sent.size(), 1);
        EXPECT_TRUE(shown.contains(message));
        EXPECT_EQ(routeClasses(), (QStringList{"QLabel", "SubmitLarge"}));
        const std::optional<TakenExam> kept =
            onServer ? DbTakenexamService(taken()).get(QStringLiteral("exam-1")) : stored();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->answers.at(0).useranswer, QStringLiteral("A"));
        EXPECT_EQ(DbTakenexamService(taken()).confirm(QStringLiteral("exam-1")), onServer);
        EXPECT_EQ(stored().has_value(), !onServer);
        EXPECT_FALSE(m_fakes.window.isFullScreen());

        // "OK" on the message shows the result page afresh.
        QWidget *result = m_navigator.currentWidget();
        m_navigator.snackBarHost()->findChild<QAbstractButton *>()->click();
        ManualTimers::settle();
        EXPECT_EQ(routeClasses(), (QStringList{"QLabel", "SubmitLarge"}));
        EXPECT_NE(m_navigator.currentWidget(), result);
        m_navigator.pop();
        m_navigator.snackBarHost()->clearSnackBars();
        pending()->clear();
        taken()->clear();
        ManualTimers::settle();
    }
}

TEST_F(Finishing, AnEssayPartIsHandedOverWithoutASubmission)
{
    Exam exam = downloadedExam(keyedQuestions());
    exam.hasEssay = true;
    exam.essay =
        Essay{QStringLiteral("Essay"),
              {EssayQuestion{std::nullopt, doc(QStringLiteral("Explain")), std::nullopt, true, 10}},
              20,
              QString()};
    open(exam);
    m_fakes.window.simulateBlur();
    advance(1s);
    m_fakes.window.simulateFocus();
    answerAndGoToTheEnd();
    key(Qt::Key_D);
    clickDone();

    EXPECT_TRUE(m_submission.sent.isEmpty());
    ASSERT_EQ(routeClasses(), (QStringList{"QLabel", "TakeEssayPageLarge"}));
    EXPECT_EQ(static_cast<TakeEssayPageLarge *>(m_navigator.currentWidget())->examId(),
              QStringLiteral("exam-1"));
    const std::optional<TakenExam> handed = stored();
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->score, 1);
    EXPECT_TRUE(handed->submittedAt);
    ASSERT_TRUE(handed->objSuspicion);
    EXPECT_EQ(handed->objSuspicion->blurCount, 1);
    EXPECT_TRUE(handed->essayAnswers);
    // "Done" does not leave the lock-down: the essay part goes on in it.
    EXPECT_TRUE(m_fakes.window.isFullScreen());
}

TEST_F(Finishing, TimeIsUpWhenTheCountdownIsHidden)
{
    Exam exam = downloadedExam(keyedQuestions());
    exam.duration = 1;
    open(exam);
    QTest::mouseClick(m_page->countdown(), Qt::LeftButton);
    ASSERT_FALSE(m_page->countdown()->isCountdownShown());
    key(Qt::Key_B);
    advance(59s);
    EXPECT_EQ(timeUpDialog(), nullptr);
    advance(1s);
    ASSERT_NE(timeUpDialog(), nullptr);
    EXPECT_EQ(timeUpDialog()->text(),
              QStringLiteral("Sorry, Time is up. Your questions will be automatically submitted"));
    EXPECT_TRUE(m_submission.sent.isEmpty());
    advance(8s);
    ASSERT_EQ(m_submission.sent.size(), 1);
    EXPECT_EQ(m_submission.sent.first().answers.at(0).useranswer, QStringLiteral("B"));
    EXPECT_EQ(routeClasses(), QStringList{QStringLiteral("SubmitLarge")});
}

TEST_F(Finishing, GraceExpiryOverlayEndAndTimeUpInOneTurnFinishOnce)
{
    Exam exam = downloadedExam(keyedQuestions());
    exam.duration = 1;
    m_submission.hold = true;
    open(exam);
    advance(59s);
    m_fakes.window.simulateBlur();
    ASSERT_NE(m_page->focusGuard()->overlay(), nullptr);
    advance(1s);
    TimeUpDialog *dialog = timeUpDialog();
    ASSERT_NE(dialog, nullptr);
    // At 66 s the grace timer and the overlay's countdown end, and "OK" is pressed in the same
    // turn of the event loop; the time-up delay follows at 68 s.
    QPointer<QAbstractButton> ok = dialog->okButton()->button();
    QObject::connect(m_page->finishGuard(), &FinishGuard::passed, ok, [ok] {
        QMetaObject::invokeMethod(ok, &QAbstractButton::click, Qt::QueuedConnection);
    });
    advance(6s);
    advance(10s);
    EXPECT_EQ(m_submission.sent.size(), 1);
    EXPECT_EQ(m_page->finishGuard()->passedBy(), QStringLiteral("focus loss"));
    m_submission.hold = false;
    Q_EMIT m_submission.released();
    ManualTimers::settle();
    EXPECT_EQ(m_submission.sent.size(), 1);
    EXPECT_EQ(routeClasses(), QStringList{QStringLiteral("SubmitLarge")});
}

TEST_F(Finishing, NoOnThePromptReturnsAndALaterDoneSubmits)
{
    open(downloadedExam(keyedQuestions()));
    answerAndGoToTheEnd();
    clickDone();
    ASSERT_NE(button("cancel"), nullptr);
    button("cancel")->click();
    ManualTimers::settle();
    EXPECT_FALSE(m_page->isSubmitting());
    EXPECT_TRUE(m_submission.sent.isEmpty());
    EXPECT_EQ(m_navigator.currentWidget(), m_page);

    key(Qt::Key_D);
    clickDone();
    EXPECT_EQ(button("confirm"), nullptr);
    EXPECT_EQ(m_submission.sent.size(), 1);
    EXPECT_EQ(routeClasses(), QStringList{QStringLiteral("SubmitLarge")});
}

TEST_F(Finishing, LeavingAsksFirstAndYesSubmits)
{
    open(downloadedExam(keyedQuestions()));
    key(Qt::Key_A);
    EXPECT_TRUE(m_navigator.maybePop());
    ManualTimers::settle();
    ASSERT_NE(button("cancel"), nullptr);
    EXPECT_EQ(button("cancel")->text(), QStringLiteral("Cancel"));
    button("cancel")->click();
    ManualTimers::settle();
    EXPECT_EQ(m_navigator.currentWidget(), m_page);
    EXPECT_TRUE(m_submission.sent.isEmpty());

    m_navigator.maybePop();
    ManualTimers::settle();
    button("confirm")->click();
    ManualTimers::settle();
    ASSERT_EQ(m_submission.sent.size(), 1);
    EXPECT_EQ(m_submission.sent.first().answers.at(0).useranswer, QStringLiteral("A"));
}

// The prompts that would submit the attempt open on their "No"/"Cancel": a student who presses
// Enter once too often after "Done" or the back arrow is asked again, never submitted.
TEST_F(Finishing, EnterOnAPromptThatWouldSubmitAsksAgain)
{
    const AppliedTheme theme; // Enter presses the focused button
    const struct
    {
        const char *name;
        std::function<void()> ask;
    } prompts[] = {
        {"Done with a question unanswered",
         [this] {
             clickDone();
         }},
        {"leaving the exam",
         [this] {
             m_navigator.maybePop();
             ManualTimers::settle();
         }},
    };
    open(downloadedExam(keyedQuestions()));
    key(Qt::Key_A);
    for (const auto &prompt : prompts) {
        SCOPED_TRACE(prompt.name);
        prompt.ask();
        ASSERT_NE(button("cancel"), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), button("cancel"));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ManualTimers::settle();
        EXPECT_EQ(button("cancel"), nullptr);
        EXPECT_EQ(m_navigator.currentWidget(), m_page);
        EXPECT_FALSE(m_page->isSubmitting());
        EXPECT_TRUE(m_submission.sent.isEmpty());
    }
}

TEST_F(Finishing, AnExamThatIsNotDownloadedIsNeverSent)
{
    Exam exam = downloadedExam({normalQuestion(QStringLiteral("q1"), QStringLiteral("A"))});
    exam.type = QStringLiteral("madebyuser");
    open(exam);
    key(Qt::Key_A);
    clickDone();
    EXPECT_TRUE(m_submission.sent.isEmpty());
    EXPECT_EQ(m_navigator.depth(), 1);
    EXPECT_FALSE(m_fakes.window.isFullScreen());
    EXPECT_EQ(stored()->answers.at(0).useranswer, QStringLiteral("A"));
}

} // namespace
