// What the exam pages keep and show around the lock-down: the focus losses that travel with an
// attempt recovered after a crash, the leave dialog's "Save & Leave", and the answer editor's
// word count, drawn again when a focus loss begins and ends.

#include "../essay_taking/essay_fixture.h"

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
    // One loss of 2 s, and one still going when the application is killed.
    m_fakes.window.simulateBlur();
    advance(2s);
    m_fakes.window.simulateFocus();
    advance(1s);
    m_fakes.window.simulateBlur();
    advance(1s);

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
    EXPECT_EQ(report->blurDurations, (QList<Duration>{Duration(2s)}));
    // What is sent carries it.
    const QVariantMap sent = report->toMap();
    EXPECT_EQ(sent.value(QStringLiteral("blur_count")).toLongLong(), 2);
    EXPECT_EQ(sent.value(QStringLiteral("blur_durations")).toList(), QVariantList{2});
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
        {"TypedWhileAway", Act::Type, QStringLiteral(" three"), 3},
        {"FocusBack", Act::RegainFocus, {}, 3},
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

} // namespace
