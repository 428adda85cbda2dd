// What the exam pages keep and show around the lock-down: the focus losses that travel with an
// attempt recovered after a crash, the leave dialog's "Save & Leave", the answer editor's word
// count, drawn again when a focus loss begins and ends, and a loss that goes on from the essay
// overview into the answer editor.

#include "../essay_taking/essay_fixture.h"

#include "large_screens/taking_tests/blur_overlay.h"
#include "services/attempt_keeper.h"
#include "services/incomplete_exam_manager.h"

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

// Where the application stops: in the objective part or in the essay part.
struct CrashRow
{
    const char *name;
    bool inEssayPart;
};

class RecoveredAttempt : public EssayTest, public ::testing::WithParamInterface<CrashRow>
{};

TEST_P(RecoveredAttempt, CarriesTheFocusLossesRecordedUpToTheCrash)
{
    const QString id = QStringLiteral("exam-1");
    if (GetParam().inEssayPart) {
        storeAttempt(essayOnlyExam({{QStringLiteral("Explain inertia."), 10}}));
        openOverview();
    } else {
        open(downloadedExam({normalQuestion(QStringLiteral("Q1"), QStringLiteral("A"))}));
    }
    // One loss of 2 s, and one still going when the application is killed 3 s into it: kept at
    // the keeper's pace, 2 s of it are on disk.
    static_assert(AttemptKeeper::runningLossPace == 2s);
    m_fakes.window.simulateBlur();
    advance(2s);
    m_fakes.window.simulateFocus();
    advance(1s);
    m_fakes.window.simulateBlur();
    advance(3s);

    // The application ends without a finish; the next sign-in recovers the attempt.
    m_navigator.setRoot(new QLabel(QStringLiteral("home")));
    ManualTimers::settle();
    Store *toSend = m_user.store<TakenExam>(UserStore::PendingObjSubmissions);
    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
    const std::optional<TakenExam> recovered = toSend->getAs<TakenExam>(id);
    ASSERT_TRUE(recovered) << "the attempt is offered for sending";

    const std::optional<SuspicionReport> &report =
        GetParam().inEssayPart ? recovered->essaySuspicion : recovered->objSuspicion;
    ASSERT_TRUE(report) << "the losses travel with the attempt";
    EXPECT_EQ(report->blurCount, 2);
    EXPECT_EQ(report->blurTimes.size(), 2);
    EXPECT_EQ(report->blurDurations, (QList<Duration>{Duration(2s), Duration(2s)}))
        << "a count and durations that agree";
    EXPECT_TRUE(report->suspicionReasons.contains(SuspicionReport::applicationClosedReason()));
    // What is sent carries it.
    const QVariantMap sent = report->toMap();
    EXPECT_EQ(sent.value(QStringLiteral("blur_count")).toLongLong(), 2);
    EXPECT_EQ(sent.value(QStringLiteral("blur_durations")).toList(), (QVariantList{2, 2}));
}

INSTANTIATE_TEST_SUITE_P(Crash, RecoveredAttempt,
                         ::testing::Values(CrashRow{"InTheObjectivePart", false},
                                           CrashRow{"InTheEssayPart", true}),
                         [](const ::testing::TestParamInfo<CrashRow> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(EssayTest, SaveAndLeaveShowsItsAmpersand)
{
    storeAttempt(essayOnlyExam({{QStringLiteral("Explain inertia."), 10}}));
    openOverview();
    TakeUnifiedEssayLarge *editor = openEditor(0);
    typeInto(editor, QStringLiteral("unsaved"));
    editor->warning();
    ManualTimers::settle();
    QAbstractButton *confirm = dialogButton(QStringLiteral("confirm"));
    ASSERT_NE(confirm, nullptr);
    // "&&" is how a button shows one "&"; a single "&" would mark the next letter instead.
    EXPECT_EQ(confirm->text(), QStringLiteral("Save && Leave"));
    EXPECT_TRUE(QKeySequence::mnemonic(confirm->text()).isEmpty());
    EXPECT_TRUE(QKeySequence::mnemonic(dialogButton(QStringLiteral("cancel"))->text()).isEmpty());
}

// One step on the answer editor and the count shown after it.
struct WordStep
{
    enum class Act { None, Type, LoseFocus, RegainFocus };
    const char *name;
    Act act;
    QString text;
    int shown;
};

TEST_F(EssayTest, TheWordCountFollowsEveryEditAndAFocusLoss)
{
    using Act = WordStep::Act;
    const WordStep steps[] = {
        {"Opened", Act::None, {}, 0},
        // The saved indicator flips: the page is drawn.
        {"FirstWord", Act::Type, QStringLiteral("one"), 1},
        // It stays unsaved: the count still follows the edit.
        {"SecondWord", Act::Type, QStringLiteral(" two"), 2},
        {"FocusLost", Act::LoseFocus, {}, 2},
        // Under the overlay no key reaches the editor.
        {"TypedWhileAway", Act::Type, QStringLiteral(" three"), 2},
        {"FocusBack", Act::RegainFocus, {}, 2},
        {"TypedOnceBack", Act::Type, QStringLiteral(" three"), 3},
    };
    storeAttempt(essayOnlyExam({{QStringLiteral("Explain inertia."), 10}}));
    openOverview();
    TakeUnifiedEssayLarge *editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    for (const WordStep &step : steps) {
        SCOPED_TRACE(step.name);
        switch (step.act) {
        case Act::None:
            break;
        case Act::Type:
            typeInto(editor, step.text);
            break;
        case Act::LoseFocus:
            m_fakes.window.simulateBlur();
            break;
        case Act::RegainFocus:
            m_fakes.window.simulateFocus();
            break;
        }
        ManualTimers::settle();
        EXPECT_EQ(editor->wordCountLabel()->text(), QStringLiteral("Words: %1").arg(step.shown));
    }
}

// The runner's keys under the overlay: no letter answers, no arrow moves on; once the focus is
// back they work.
TEST_F(RunnerTest, KeysUnderTheOverlayChangeNoAnswer)
{
    open(downloadedExam({normalQuestion(QStringLiteral("Q1"), QStringLiteral("A")),
                         normalQuestion(QStringLiteral("Q2"), QStringLiteral("B"))}));
    QTest::keyPress(view(), Qt::Key_A, Qt::NoModifier);
    ASSERT_EQ(stored()->answers.at(0).useranswer, QStringLiteral("A"));
    m_fakes.window.simulateBlur();
    ManualTimers::settle();
    for (const Qt::Key key : {Qt::Key_B, Qt::Key_C, Qt::Key_D, Qt::Key_E, Qt::Key_Right,
                              Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return}) {
        QTest::keyClick(view(), key);
    }
    ManualTimers::settle();
    EXPECT_EQ(stored()->answers.at(0).useranswer, QStringLiteral("A"));
    EXPECT_EQ(view()->currentIndex(), 0) << "an arrow moved on under the overlay";
    EXPECT_TRUE(m_navigator.currentWidget() == m_page) << "a dialog opened under the overlay";

    m_fakes.window.simulateFocus();
    ManualTimers::settle();
    QTest::keyPress(view(), Qt::Key_C, Qt::NoModifier);
    EXPECT_EQ(stored()->answers.at(0).useranswer, QStringLiteral("C"));
}

// On the essay overview, with the question's dialog open and "Answer Question" in focus, the
// window loses the focus: keys reach nothing under the overlay; the editor opened meanwhile
// shows the overlay, the loss is counted once, and its grace period ends when it would have
// ended on the overview.
TEST_F(EssayTest, TheEditorOpenedDuringALossShowsTheOverlayAndTheGraceGoesOn)
{
    storeAttempt(essayOnlyExam({{QStringLiteral("Explain inertia."), 10}}));
    openOverview();
    m_overview->questionButton(0)->click();
    ManualTimers::settle();
    QAbstractButton *edit = dialogButton(QStringLiteral("edit"));
    ASSERT_NE(edit, nullptr);
    QWidget *dialog = m_navigator.currentWidget();

    m_fakes.window.simulateBlur();
    ManualTimers::settle();
    advance(2s);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape}) {
        QTest::keyClick(edit, key);
    }
    ManualTimers::settle();
    EXPECT_EQ(m_navigator.currentWidget(), dialog) << "a key acted under the overlay";

    // The editor comes in front during the loss.
    edit->click();
    ManualTimers::settle();
    auto *editor = qobject_cast<TakeUnifiedEssayLarge *>(m_navigator.currentWidget());
    ASSERT_NE(editor, nullptr);
    const auto *guard = editor->findChild<FocusLossGuard *>();
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(guard->isLossInProgress());
    ASSERT_NE(guard->overlay(), nullptr) << "the editor opened during the loss has no overlay";
    EXPECT_EQ(guard->overlay()->countdownText(), QStringLiteral("Auto-submitting in 4s"));
    EXPECT_EQ(m_session.blurMonitor().blurTimestamps().size(), 1) << "one loss, counted once";
    typeInto(editor, QStringLiteral("typed away"));
    EXPECT_EQ(editor->wordCountLabel()->text(), QStringLiteral("Words: 0"));

    advance(4900ms);
    EXPECT_TRUE(m_submission.sent.isEmpty());
    advance(200ms);
    ManualTimers::settle();
    ASSERT_EQ(m_submission.sent.size(), 1) << "the grace period began on the overview";
    EXPECT_EQ(m_session.exitReason(), QStringLiteral("blur-timeout"));
}

} // namespace
