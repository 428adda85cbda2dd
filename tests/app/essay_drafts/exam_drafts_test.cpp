// The exam's essay editor keeps what is typed after a Save beside the saved answer, through the
// attempt keeper, without changing what "Save", "Save*" and "Saved" say: a few seconds after the
// typing stops or at the latest after its longest wait, at once at a focus loss and when the
// editor closes other than by Save or "Leave". "Leave" drops it; every submission sends it as
// the answer; a draft never outlives a Save, nor brings back an attempt that was sent.

#include "../essay_taking/essay_fixture.h"

#include "providers/answer_draft.h"
#include "services/attempt_keeper.h"

#include "richtext/controller.h"

#include <QJsonDocument>
#include <QLabel>

using namespace std::chrono_literals;

namespace {

const Exam kTwoQuestions = essayOnlyExam(
    {{QStringLiteral("Explain inertia."), 10}, {QStringLiteral("Define work."), 5.5}});

// The same Delta, however its JSON text is spaced.
QJsonDocument json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8());
}

QJsonDocument json(const std::optional<QString> &text)
{
    return text ? json(*text) : QJsonDocument();
}

class ExamDrafts : public EssayTest
{
protected:
    AnsweredEssayquestion kept(int index)
    {
        std::optional<TakenExam> attempt = stored();
        return attempt ? attempt->essayAnswers->answers.at(index) : AnsweredEssayquestion{};
    }
};

TEST_F(ExamDrafts, TypedTextIsKeptBesideTheSavedAnswerAndSaveMeansWhatItSaid)
{
    storeAttempt(kTwoQuestions);
    openOverview();
    TakeUnifiedEssayLarge *editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    typeInto(editor, QStringLiteral("Mass resists"));
    m_format.advance(DraftSchedule::quietPeriod - 1ms);
    EXPECT_FALSE(kept(0).draft); // no write while the typing may go on
    m_format.advance(1ms);
    EXPECT_EQ(json(kept(0).draft), json(doc(QStringLiteral("Mass resists"))));
    EXPECT_EQ(kept(0).answer, QString());
    EXPECT_FALSE(kept(0).isanswered);
    EXPECT_FALSE(editor->isSaved());
    EXPECT_EQ(editor->saveButton()->text(), QStringLiteral("💾  Save*"));

    // Typing on without a pause is kept at the latest the longest wait after its first key.
    for (int second = 0; second < 5; ++second) {
        typeInto(editor, QStringLiteral("x"));
        EXPECT_EQ(json(kept(0).draft), json(doc(QStringLiteral("Mass resists")))) << second;
        m_format.advance(1s);
    }
    EXPECT_EQ(json(kept(0).draft), json(doc(QStringLiteral("Mass resistsxxxxx"))));

    // A loss of the window's focus keeps at once.
    typeInto(editor, QStringLiteral(" change"));
    m_fakes.window.simulateBlur();
    ManualTimers::settle();
    EXPECT_EQ(json(kept(0).draft), json(doc(QStringLiteral("Mass resistsxxxxx change"))));
    m_fakes.window.simulateFocus();
    ManualTimers::settle();

    // Save stores the answer and leaves no draft; nothing pending brings one back.
    editor->saveButton()->click();
    ManualTimers::settle();
    EXPECT_EQ(editor->saveButton()->text(), QStringLiteral("✔  Saved"));
    EXPECT_EQ(json(kept(0).answer), json(doc(QStringLiteral("Mass resistsxxxxx change"))));
    EXPECT_TRUE(kept(0).isanswered);
    EXPECT_FALSE(kept(0).draft);
    m_format.advance(DraftSchedule::longestWait);
    EXPECT_FALSE(kept(0).draft);
}

TEST_F(ExamDrafts, LeaveDropsTheKeptText)
{
    storeAttempt(kTwoQuestions);
    openOverview();
    TakeUnifiedEssayLarge *editor = openEditor(1);
    typeInto(editor, QStringLiteral("dropped"));
    m_format.advance(DraftSchedule::quietPeriod);
    ASSERT_EQ(json(kept(1).draft), json(doc(QStringLiteral("dropped"))));
    editor->warning();
    ManualTimers::settle();
    ASSERT_NE(dialogButton(QStringLiteral("cancel")), nullptr);
    EXPECT_EQ(dialogButton(QStringLiteral("cancel"))->text(), QStringLiteral("Leave"));
    dialogButton(QStringLiteral("cancel"))->click();
    ManualTimers::settle();
    EXPECT_EQ(m_navigator.currentWidget(), m_overview);
    EXPECT_FALSE(kept(1).draft);
    EXPECT_EQ(kept(1).answer, QString());

    TakeUnifiedEssayLarge *again = openEditor(1);
    EXPECT_EQ(again->controller()->plainText(), QStringLiteral("\n"));
    EXPECT_TRUE(again->isSaved());
    EXPECT_TRUE(again->recoveredNote()->isHidden());
}

// An editor closed other than by Save or "Leave" (its route removed, as closing the window does)
// keeps what was typed; opened again it shows it not saved and says so, and the overview's
// forced submission sends it as the answer.
TEST_F(ExamDrafts, AForcedSubmissionSendsTheTextTypedInAnEditorClosedWithoutSaving)
{
    storeAttempt(kTwoQuestions);
    openOverview();
    TakeUnifiedEssayLarge *editor = openEditor(1);
    typeInto(editor, QStringLiteral("Force times distance"));
    m_navigator.removeRoute(editor);
    ManualTimers::settle();
    EXPECT_EQ(json(kept(1).draft), json(doc(QStringLiteral("Force times distance"))));

    TakeUnifiedEssayLarge *again = openEditor(1);
    EXPECT_EQ(again->controller()->plainText(), QStringLiteral("Force times distance\n"));
    EXPECT_FALSE(again->isSaved());
    EXPECT_EQ(again->saveButton()->text(), QStringLiteral("💾  Save*"));
    EXPECT_FALSE(again->recoveredNote()->isHidden());
    m_navigator.removeRoute(again);
    ManualTimers::settle();

    m_navigator.maybePop(); // the exit warning
    confirm();
    ASSERT_EQ(m_submission.sent.size(), 1);
    const AnsweredEssayquestion &sent = m_submission.sent.at(0).essayAnswers->answers.at(1);
    EXPECT_EQ(json(sent.answer), json(doc(QStringLiteral("Force times distance"))));
    EXPECT_TRUE(sent.isanswered);
    EXPECT_FALSE(sent.draft);
    EXPECT_FALSE(m_submission.sent.at(0).essayAnswers->answers.at(0).isanswered);
}

// A Save takes the draft's place for good; once the attempt's send has started, nothing typed
// or kept afterwards reaches its stores, and the sent attempt does not come back in progress.
TEST_F(ExamDrafts, ADraftNeverOutlivesASaveNorBringsBackASentAttempt)
{
    storeAttempt(kTwoQuestions);
    openOverview();
    TakeUnifiedEssayLarge *editor = openEditor(0);
    typeInto(editor, QStringLiteral("one"));
    m_format.advance(DraftSchedule::quietPeriod);
    ASSERT_EQ(json(kept(0).draft), json(doc(QStringLiteral("one"))));
    typeInto(editor, QStringLiteral(" two"));
    editor->saveButton()->click();
    ManualTimers::settle();
    m_format.advance(DraftSchedule::longestWait);
    EXPECT_FALSE(kept(0).draft);
    EXPECT_EQ(json(kept(0).answer), json(doc(QStringLiteral("one two"))));

    // The grace period ends with text typed after the Save: it is sent, then typing goes on.
    m_submission.hold = true;
    typeInto(editor, QStringLiteral(" three"));
    m_fakes.window.simulateBlur();
    advance(7s);
    ManualTimers::settle();
    ASSERT_EQ(m_submission.sent.size(), 1);
    EXPECT_EQ(json(m_submission.sent.at(0).essayAnswers->answers.at(0).answer),
              json(doc(QStringLiteral("one two three"))));
    typeInto(editor, QStringLiteral(" four"));
    m_format.advance(DraftSchedule::longestWait);
    EXPECT_FALSE(kept(0).draft);

    Q_EMIT m_submission.released();
    settleStores();
    EXPECT_FALSE(stored());
    EXPECT_EQ(routeClasses(), (QStringList{"QLabel", "SubmitLarge"}));
    // Whatever the closed editor still had pending found no attempt to keep it in.
    m_format.advance(DraftSchedule::longestWait);
    settleStores();
    EXPECT_FALSE(stored());
    const std::optional<TakenExam> filed =
        DbTakenexamService(taken()).get(QStringLiteral("exam-1"));
    ASSERT_TRUE(filed);
    EXPECT_EQ(json(filed->essayAnswers->answers.at(0).answer),
              json(doc(QStringLiteral("one two three"))));
    EXPECT_FALSE(filed->essayAnswers->answers.at(0).draft);
}

} // namespace
