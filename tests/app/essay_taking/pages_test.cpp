// The essay overview and the answer editor on a navigator: waiting for the session, marks,
// manual and forced finishes with their exit reasons, the editor in front during a loss or at
// time-up, and what the editor loads, saves and keeps.

#include "essay_fixture.h"

#include "controls/editor_toolbar.h"
#include "large_screens/taking_tests/blur_overlay.h"
#include "large_screens/taking_tests/countdown_display.h"
#include "large_screens/taking_tests/focus_loss_guard.h"
#include "large_screens/taking_tests/time_up_dialog.h"
#include "providers/finish_guard.h"
#include "providers/math_input_kit.h"
#include "richtext/controller.h"

#include "ui/snack_bar_host.h"

#include <QJsonDocument>

using namespace std::chrono_literals;

namespace {

// Drives the essay overview and its answer editor on one navigator, with fake window, clipboard,
// lifecycle, clock and submission. The usual path is storeAttempt(), which puts a pending record
// in the user store, then openOverview(), sometimes openEditor(), then a click, a focus loss or a
// jump in time. Results are read from the routes left on the navigator, from what the fake
// submission was sent, and from the pending and taken stores. Dialogs, saves and page changes take
// effect in deferred work, so a settle has to come between an action and the check on it.
const Exam kTwoQuestions = essayOnlyExam(
    {{QStringLiteral("Explain inertia."), 10}, {QStringLiteral("Define work."), 5.5}});

// Gives an empty string when no attempt is stored. A stored attempt must have essay answers and an
// answer at the index, as neither is checked here.
QString storedAnswer(const std::optional<TakenExam> &attempt, int index)
{
    return attempt ? attempt->essayAnswers->answers.at(index).answer : QString();
}

// The same Delta, however its JSON text is spaced.
QJsonDocument json(const QString &text)
{
    // Text that is not JSON, the empty string included, parses to a null document, and two null
    // documents compare equal. An unanswered question can therefore be compared in the same way as
    // a Delta.
    return QJsonDocument::fromJson(text.toUtf8());
}

// The page is pushed by hand rather than through openOverview(), so that its state can be looked
// at before the deferred start of the session has run.
TEST_F(EssayTest, WaitsForTheSessionThenShowsTheCountdownMarksAndCards)
{
    storeAttempt(kTwoQuestions);
    m_overview = new TakeEssayPageLarge(QStringLiteral("exam-1"), essaySetup());
    m_navigator.push(m_overview, Routes::takeEssayPage);
    // Until the session has started only the progress indicator shows.
    EXPECT_FALSE(m_overview->isRunning());
    EXPECT_FALSE(m_session.started());
    EXPECT_EQ(m_overview->countdown(), nullptr);
    // The session starts in this settle. The asserts after it stop the test early, because the
    // countdown is dereferenced next.
    ManualTimers::settle();
    ASSERT_TRUE(m_session.started());
    ASSERT_TRUE(m_overview->isRunning());
    ASSERT_NE(m_overview->countdown(), nullptr);
    EXPECT_EQ(m_overview->countdown()->display()->text(), QStringLiteral("00:30:00"));
    // The total adds the marks of both questions: 10 + 5.5 = 15.5.
    EXPECT_EQ(m_overview->totalsLabel()->text(),
              QStringLiteral("Total Marks Available: 15.5    Total Essay Question Count: 2"));
    EXPECT_EQ(m_overview->answerButton(0)->text(), QStringLiteral("Answer Question"));
    // The essay has an empty instruction: the label alone.
    ASSERT_NE(m_overview->instructionLabel(), nullptr);
    EXPECT_EQ(m_overview->instructionLabel()->text(), QStringLiteral("Instruction: "));
    EXPECT_TRUE(m_fakes.window.isFullScreen());
}

// A whole number gets a trailing ".0", as in 30 to "30.0", while 15.5 keeps the decimal it has.
TEST(EssayMarks, HaveAtLeastOneDecimal)
{
    EXPECT_EQ(TakeEssayPageLarge::marksText(15.5), QStringLiteral("15.5"));
    EXPECT_EQ(TakeEssayPageLarge::marksText(30), QStringLiteral("30.0"));
    EXPECT_EQ(TakeEssayPageLarge::marksText(0), QStringLiteral("0.0"));
}

// Both ways of having nothing to show end alike: no record at all, and a record whose exam has
// objective questions but no essay part. The page leaves the navigator, the label below it is in
// front again, and full screen is off.
TEST_F(EssayTest, WithoutAnAttemptThePageSaysSoAndReturnsToTheFirstScreen)
{
    QStringList shown;
    QObject::connect(m_navigator.snackBarHost(), &SnackBarHost::snackBarShown, &m_navigator,
                     [&shown](const QString &text) { shown << text; });
    Exam objectiveOnly =
        downloadedExam({normalQuestion(QStringLiteral("q1"), QStringLiteral("A"))});
    for (bool withRecord : {false, true}) {
        SCOPED_TRACE(withRecord ? "a record without essay answers" : "no record");
        if (withRecord) {
            storeAttempt(objectiveOnly);
        }
        openOverview();
        EXPECT_EQ(routeClasses(), QStringList{"QLabel"});
        EXPECT_TRUE(shown.contains(QStringLiteral("This exam attempt could not be opened.")));
        EXPECT_FALSE(m_fakes.window.isFullScreen());
        // The page must not delete a record it cannot open. In the first round there was none, in
        // the second the one put in is still there.
        EXPECT_EQ(stored().has_value(), withRecord); // kept for the recovery
    }
}

// Goes through the question twice, first with "No" and then with "Yes", to show that a refusal
// leaves the submit button and the attempt usable.
TEST_F(EssayTest, SubmitEssayAfterYesFilesTheAttemptAndShowsTheResult)
{
    storeAttempt(kTwoQuestions);
    openOverview();
    m_overview->submitButton()->click();
    // The dialog opens in deferred work, so its buttons can be looked up only after this.
    ManualTimers::settle();
    // "No" changes nothing and the button works again.
    dialogButton(QStringLiteral("cancel"))->click();
    ManualTimers::settle();
    EXPECT_TRUE(m_submission.sent.isEmpty());
    m_overview->submitButton()->click();
    ManualTimers::settle();
    dialogButton(QStringLiteral("confirm"))->click();
    settleStores();

    ASSERT_EQ(m_submission.sent.size(), 1);
    const TakenExam &sent = m_submission.sent.at(0);
    ASSERT_TRUE(sent.essaySuspicion);
    EXPECT_EQ(sent.essaySuspicion->exitReason, QStringLiteral("manual"));
    EXPECT_TRUE(sent.submittedAt.has_value());
    // The result page takes the place of the overview, and the label underneath stays.
    EXPECT_EQ(routeClasses(), (QStringList{"QLabel", "SubmitLarge"}));
    // A filed attempt has moved: it is gone from the pending store and confirmed in the taken one.
    EXPECT_FALSE(stored());
    EXPECT_TRUE(DbTakenexamService(taken()).confirm(QStringLiteral("exam-1")));
    EXPECT_FALSE(m_fakes.window.isFullScreen());
}

// Unlike a success, a failed manual submission clears the whole stack, the label at the bottom
// included. The pending record stays, since nothing shows that the server has the attempt.
TEST_F(EssayTest, AFailedManualSubmissionLeavesOnlyTheResultPageAndKeepsTheAttempt)
{
    m_submission.result = OperationResult<>::failure(QStringLiteral("Request timed out."));
    storeAttempt(kTwoQuestions);
    openOverview();
    m_overview->submitButton()->click();
    ManualTimers::settle();
    dialogButton(QStringLiteral("confirm"))->click();
    ManualTimers::settle();
    EXPECT_EQ(routeClasses(), QStringList{"SubmitLarge"});
    EXPECT_TRUE(stored());
    EXPECT_FALSE(m_fakes.window.isFullScreen());
}

// Here the forced path fails. The message is shown over the overview first, and the result page
// replaces the overview one second later, with the label still below it.
TEST_F(EssayTest, AFailedForcedSubmissionShowsTheResultASecondAfterItsMessage)
{
    QStringList shown;
    QObject::connect(m_navigator.snackBarHost(), &SnackBarHost::snackBarShown, &m_navigator,
                     [&shown](const QString &text) { shown << text; });
    m_submission.result =
        OperationResult<>::failure(QStringLiteral("You have already submitted this exam."));
    storeAttempt(kTwoQuestions);
    openOverview();
    // warning() opens the question about leaving. Its "Yes" counts as a forced finish, which is
    // why the exit reason below is "timeout" and not "manual".
    m_overview->warning();
    ManualTimers::settle();
    dialogButton(QStringLiteral("confirm"))->click();
    ManualTimers::settle();
    EXPECT_TRUE(shown.contains(QStringLiteral("You have already submitted this exam.")));
    // No time has passed since the message, so the overview is still in front.
    EXPECT_EQ(routeClasses(), (QStringList{"QLabel", "TakeEssayPageLarge"}));
    advance(1s);
    settleStores();
    EXPECT_EQ(routeClasses(), (QStringList{"QLabel", "SubmitLarge"}));
    // The server holds the attempt (an earlier try whose answer was lost): it is filed as sent,
    // and no copy is kept to be sent again.
    EXPECT_FALSE(stored());
    EXPECT_TRUE(taken()->containsKey(QStringLiteral("exam-1")));
    ASSERT_EQ(m_submission.sent.size(), 1);
    EXPECT_EQ(m_submission.sent.at(0).essaySuspicion->exitReason, QStringLiteral("timeout"));
}

// Two finishes compete for one attempt: the open "Yes" of the manual question and "OK" on the
// time-up notice. The first to go through wins, and the other must send nothing.
TEST_F(EssayTest, AForcedSubmissionDuringTheConfirmationMakesYesInert)
{
    // Holding keeps the submission under way until released() is emitted, so the late "Yes" falls
    // in the middle of it.
    m_submission.hold = true;
    storeAttempt(kTwoQuestions);
    openOverview();
    m_overview->submitButton()->click();
    ManualTimers::settle();
    // A guarded pointer, because the forced finish may close the dialog and destroy its button.
    // Both outcomes are accepted: a button that is gone cannot be pressed, and one that is left
    // must do nothing.
    QPointer<QAbstractButton> yes = dialogButton(QStringLiteral("confirm"));
    ASSERT_TRUE(yes);
    // Time runs out while the question is open; "OK" on the notice forces the submission.
    advance(30min);
    TimeUpDialog *notice = m_navigator.findChild<TimeUpDialog *>();
    ASSERT_NE(notice, nullptr);
    notice->okButton()->button()->click();
    ManualTimers::settle();
    if (yes) {
        yes->click();
    }
    ManualTimers::settle();
    Q_EMIT m_submission.released();
    ManualTimers::settle();
    // One submission, carrying the reason of the forced finish, shows that "Yes" neither sent a
    // second one nor changed the first.
    EXPECT_EQ(m_submission.sent.size(), 1);
    EXPECT_EQ(m_submission.sent.at(0).essaySuspicion->exitReason, QStringLiteral("timeout"));
}

// The ways an essay part can end from the overview. ManualAfterALoss has a focus loss that ends
// before the grace time does.
enum class Ending { GraceExpiry, TimeUp, ExitWarning, ManualAfterALoss };

// One ending with the exit reason it must send; the name becomes the suffix of the test's name.
struct ExitRow
{
    const char *name;
    Ending ending;
    const char *reason;
};

class ExitReasons : public EssayTest, public ::testing::WithParamInterface<ExitRow>
{};

// Whichever way the part ends, one submission goes out and the result page lies on the label. The
// exit reason is what tells the endings apart.
TEST_P(ExitReasons, FollowHowThePartEnded)
{
    storeAttempt(kTwoQuestions);
    openOverview();
    switch (GetParam().ending) {
    case Ending::GraceExpiry:
        m_fakes.window.simulateBlur();
        // The grace time is 7 s from the loss, and its expiry submits without a click.
        advance(7s);
        break;
    case Ending::TimeUp:
        advance(30min);
        // The notice appears at 30 minutes and submits by itself 8 s later, so the time is moved
        // in two steps.
        advance(8s);
        break;
    case Ending::ExitWarning:
        // Going back does not close the page but opens the question about leaving, which confirm()
        // answers with "Yes".
        m_navigator.maybePop();
        confirm();
        break;
    case Ending::ManualAfterALoss:
        m_fakes.window.simulateBlur();
        // 2 s is within the 7 s of grace. The regained focus stops the timer, so the loss leaves
        // the exit reason at "manual".
        advance(2s);
        m_fakes.window.simulateFocus();
        m_overview->submitButton()->click();
        confirm();
        break;
    }
    ManualTimers::settle();
    ASSERT_EQ(m_submission.sent.size(), 1);
    EXPECT_EQ(m_submission.sent.at(0).essaySuspicion->exitReason,
              QString::fromLatin1(GetParam().reason));
    EXPECT_EQ(routeClasses(), (QStringList{"QLabel", "SubmitLarge"}));
}

INSTANTIATE_TEST_SUITE_P(
    EssayOverview, ExitReasons,
    ::testing::Values(ExitRow{"GraceExpiry", Ending::GraceExpiry, "blur-timeout"},
                      ExitRow{"TimeUpAfterEightSeconds", Ending::TimeUp, "timeout"},
                      ExitRow{"ExitWarning", Ending::ExitWarning, "timeout"},
                      ExitRow{"ManualAfterALoss", Ending::ManualAfterALoss, "manual"}),
    [](const ::testing::TestParamInfo<ExitRow> &info) { return std::string(info.param.name); });

// The editor lies over the overview and both could react to a loss. The overview's guard is quiet
// while the editor is open, so one overlay appears and one submission is sent, with the text taken
// from the editor although it was not saved.
TEST_F(EssayTest, ALossPastTheGraceWithTheEditorOpenSubmitsItsUnsavedTextOnce)
{
    storeAttempt(kTwoQuestions);
    openOverview();
    TakeUnifiedEssayLarge *editor = openEditor(1);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(m_overview->focusGuard()->isQuiet());
    typeInto(editor, QStringLiteral("Force times distance"));
    EXPECT_FALSE(editor->isSaved());
    // Window and lifecycle report the same loss.
    m_fakes.window.simulateBlur();
    m_fakes.lifecycle.report(AppLifecycle::State::Inactive);
    ManualTimers::settle();
    EXPECT_EQ(m_navigator.findChildren<BlurOverlay *>().size(), 1);
    advance(7s);
    ManualTimers::settle();

    ASSERT_EQ(m_submission.sent.size(), 1);
    const TakenExam &sent = m_submission.sent.at(0);
    EXPECT_EQ(sent.essayAnswers->answers.at(1).isanswered, true);
    EXPECT_TRUE(
        sent.essayAnswers->answers.at(1).answer.contains(QStringLiteral("Force times distance")));
    EXPECT_EQ(sent.essaySuspicion->exitReason, QStringLiteral("blur-timeout"));
    EXPECT_EQ(sent.essaySuspicion->blurCount, 1);
    EXPECT_EQ(routeClasses(), (QStringList{"QLabel", "SubmitLarge"}));
}

// Time-up must not depend on a visible countdown, so the countdowns of both pages are hidden.
// Still one notice appears, and the unsaved text goes out with the submission after the notice's 8
// s.
TEST_F(EssayTest, TimeUpWithTheEditorOpenAndItsCountdownHiddenSubmitsItsTextOnce)
{
    storeAttempt(kTwoQuestions);
    openOverview();
    TakeUnifiedEssayLarge *editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    editor->countdown()->setCountdownShown(false);
    m_overview->countdown()->setCountdownShown(false);
    typeInto(editor, QStringLiteral("Mass resists"));
    advance(30min);
    EXPECT_EQ(m_navigator.findChildren<TimeUpDialog *>().size(), 1);
    EXPECT_EQ(m_navigator.findChild<TimeUpDialog *>()->text(),
              QStringLiteral("Sorry, Time is up. Your questions will be automatically submitted"));
    advance(8s);
    ManualTimers::settle();
    ASSERT_EQ(m_submission.sent.size(), 1);
    EXPECT_TRUE(m_submission.sent.at(0).essayAnswers->answers.at(0).answer.contains(
        QStringLiteral("Mass resists")));
    EXPECT_EQ(m_submission.sent.at(0).essaySuspicion->exitReason, QStringLiteral("timeout"));
}

// A stored answer as raw text, and what the editor must make of it: the plain text without its
// closing newline, and the word count.
struct LoadRow
{
    const char *name;
    QString stored;
    QString text;
    int words;
};

class EditorLoads : public EssayTest, public ::testing::WithParamInterface<LoadRow>
{};

// Opening an answer must not count as an edit, whatever was stored, and leaving it again must not
// write.
TEST_P(EditorLoads, TheStoredAnswerOpensSaved)
{
    Exam exam = kTwoQuestions;
    storeAttempt(exam);
    std::optional<TakenExam> attempt = stored();
    // The answer is put into the record before the overview opens, so the pages find it there as
    // if an earlier visit had saved it.
    attempt->essayAnswers->answers[0].answer = GetParam().stored;
    m_user.put(UserStore::PendingFullSubmissions, QStringLiteral("exam-1"), *attempt);
    openOverview();
    TakeUnifiedEssayLarge *editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    // The document ends in a newline even when it is empty, so an empty answer reads as "\n".
    EXPECT_EQ(editor->controller()->plainText(), GetParam().text + QLatin1Char('\n'));
    EXPECT_TRUE(editor->isSaved());
    EXPECT_EQ(editor->saveButton()->text(), QStringLiteral("✔  Saved"));
    EXPECT_EQ(editor->wordCountLabel()->text(), QStringLiteral("Words: %1").arg(GetParam().words));
    // Leaving unchanged keeps the stored text as it was.
    editor->warning();
    ManualTimers::settle();
    EXPECT_EQ(storedAnswer(stored(), 0), GetParam().stored);
}

// "just words" is not JSON, and {"insert":"x"} is JSON but an object instead of a list of inserts.
// Both open as an empty document with 0 words, while the real Delta gives its text and 3 words.
INSTANTIATE_TEST_SUITE_P(
    EssayEditor, EditorLoads,
    ::testing::Values(LoadRow{"Empty", QString(), QString(), 0},
                      LoadRow{"PlainText", QStringLiteral("just words"), QString(), 0},
                      LoadRow{"JsonNotAList", QStringLiteral("{\"insert\":\"x\"}"), QString(), 0},
                      LoadRow{"Delta", doc(QStringLiteral("Mass resists change")),
                              QStringLiteral("Mass resists change"), 3}),
    [](const ::testing::TestParamInfo<LoadRow> &info) { return std::string(info.param.name); });

// Follows one answer through unsaved, undone, saved and closed, checking the editor, the store,
// the clipboard and the overview's card on the way.
TEST_F(EssayTest, SavingWritesTheDeltaAndTheFlagAndEmptiesTheClipboard)
{
    storeAttempt(kTwoQuestions);
    openOverview();
    TakeUnifiedEssayLarge *editor = openEditor(0);
    typeInto(editor, QStringLiteral("ab"));
    EXPECT_FALSE(editor->isSaved());
    EXPECT_EQ(editor->saveButton()->text(), QStringLiteral("💾  Save*"));
    // Undone by hand: saved again.
    QTest::keyClick(editor->editor(), Qt::Key_Backspace);
    QTest::keyClick(editor->editor(), Qt::Key_Backspace);
    EXPECT_TRUE(editor->isSaved());
    typeInto(editor, QStringLiteral("Inertia"));
    // Filled just before the save, so that an empty clipboard afterwards can be put down to the
    // save.
    m_fakes.clipboard.setText(QStringLiteral("copied"));
    editor->saveButton()->click();
    ManualTimers::settle();
    EXPECT_TRUE(editor->isSaved());
    EXPECT_TRUE(m_fakes.clipboard.text().isEmpty());
    const std::optional<TakenExam> attempt = stored();
    ASSERT_TRUE(attempt);
    EXPECT_EQ(json(attempt->essayAnswers->answers.at(0).answer),
              json(doc(QStringLiteral("Inertia"))));
    EXPECT_TRUE(attempt->essayAnswers->answers.at(0).isanswered);

    // Back on the overview the card follows at once.
    editor->warning();
    ManualTimers::settle();
    EXPECT_EQ(m_navigator.currentWidget(), m_overview);
    // With the editor gone, the overview has to watch for focus losses itself again.
    EXPECT_FALSE(m_overview->focusGuard()->isQuiet());
    EXPECT_EQ(m_overview->answerButton(0)->text(), QStringLiteral("View Answer"));
}

// In the dialog for unsaved edits, the button named "cancel" reads "Leave" and drops the text,
// while "confirm" saves it first. Neither keeps the editor open. "Leave" comes first, while the
// stored answer is still empty, so a text wrongly written would show.
TEST_F(EssayTest, LeaveDropsTheEditsAndSaveAndLeaveKeepsThem)
{
    storeAttempt(kTwoQuestions);
    openOverview();
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "Save & Leave" : "Leave");
        TakeUnifiedEssayLarge *editor = openEditor(1);
        typeInto(editor, keep ? QStringLiteral("kept") : QStringLiteral("dropped"));
        editor->warning();
        ManualTimers::settle();
        ASSERT_NE(dialogButton(QStringLiteral("confirm")), nullptr);
        EXPECT_EQ(dialogButton(QStringLiteral("cancel"))->text(), QStringLiteral("Leave"));
        dialogButton(keep ? QStringLiteral("confirm") : QStringLiteral("cancel"))->click();
        ManualTimers::settle();
        EXPECT_EQ(m_navigator.currentWidget(), m_overview);
        EXPECT_EQ(json(storedAnswer(stored(), 1)),
                  json(keep ? doc(QStringLiteral("kept")) : QString()));
    }
}

// The page shows and opens nothing more; the attempt it sent is filed all the same.
TEST_F(EssayTest, AnEditorGoneBeforeItsSubmissionReturnsShowsNothingAndIsStillFiled)
{
    // The submission is still under way when its page is destroyed, and it returns to a page that
    // no longer exists.
    m_submission.hold = true;
    storeAttempt(kTwoQuestions);
    openOverview();
    openEditor(0);
    m_fakes.window.simulateBlur();
    advance(7s);
    ASSERT_EQ(m_submission.sent.size(), 1);
    // Replacing the root removes the overview and the editor together. The label must still be the
    // one route after the release.
    m_navigator.setRoot(new QLabel(QStringLiteral("elsewhere")));
    ManualTimers::settle();
    Q_EMIT m_submission.released();
    settleStores();
    EXPECT_EQ(routeClasses(), QStringList{"QLabel"});
    EXPECT_FALSE(stored());
    EXPECT_TRUE(DbTakenexamService(taken()).confirm(QStringLiteral("exam-1")));
}

// The exam has answers 0 and 1, so index 5 has nothing to edit. The editor must leave by itself
// and bring the overview back to the front.
TEST_F(EssayTest, AnEditorForAQuestionOutsideTheAnswersClosesItself)
{
    storeAttempt(kTwoQuestions);
    openOverview();
    auto *editor = new TakeUnifiedEssayLarge(5, QStringLiteral("exam-1"), essaySetup());
    m_navigator.push(editor);
    ManualTimers::settle();
    EXPECT_EQ(m_navigator.currentWidget(), m_overview);
}

} // namespace
