// The assignment's essay editor keeps what is typed after a Save beside the saved answer, through
// the assignment's keeper, without changing what "Save", "Save*" and "Saved" say: a few seconds
// after the typing stops or at the latest after its longest wait, and at once when the answer
// loses the focus. "Leave Anyway" drops it; opened on it (after a crash), the editor shows it
// not saved and says so; a submission sends it as the answer.

#include "../editor_kit/kit/kit_fixture.h"
#include "../essay_answering/essay_fixture.h"

#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "providers/answer_draft.h"
#include "services/assignment_keeper.h"

#include "richtext/controller.h"
#include "richtext/editor.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>

using namespace std::chrono_literals;

namespace {

const QString kId = QStringLiteral("es-3");

class AssignmentDrafts : public EssayTest
{
protected:
    // The editor on the first question, whose stored answer is answer and kept draft draft.
    TakeNormalAssLargePage *open(const QString &answer = {},
                                 std::optional<QString> draft = std::nullopt)
    {
        AnsweredAssignmentQuestion entry =
            essayAnswer(essayQuestion(QStringLiteral("Name a bond.")), answer, !answer.isEmpty());
        entry.draft = std::move(draft);
        store(essayAssignment(kId, {entry}));
        return push(new TakeNormalAssLargePage(0, kId, m_timers.factory()));
    }
    static AnsweredAssignmentQuestion kept() { return stored(kId)->essayAnswers->at(0); }
    void settleStore()
    {
        EXPECT_TRUE(QCoro::waitFor(downloadedStore()->flush()).ok());
        settle();
    }

    SteppedTimers m_timers;
};

TEST_F(AssignmentDrafts, TypedTextIsKeptBesideTheSavedAnswerAndSaveMeansWhatItSaid)
{
    TakeNormalAssLargePage *page = open();
    QTest::keyClicks(page->editor(), QStringLiteral("Ionic"));
    m_timers.advance(DraftSchedule::quietPeriod - 1ms);
    EXPECT_FALSE(kept().draft); // no write while the typing may go on
    m_timers.advance(1ms);
    EXPECT_EQ(kept().draft, storedLine(QStringLiteral("Ionic")));
    EXPECT_EQ(kept().answer, QString());
    EXPECT_FALSE(kept().isanswered);
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Save*"));
    EXPECT_TRUE(page->recoveredNote()->isHidden());

    // Typing on without a pause is kept at the latest the longest wait after its first key.
    for (int second = 0; second < 5; ++second) {
        QTest::keyClicks(page->editor(), QStringLiteral("x"));
        EXPECT_EQ(kept().draft, storedLine(QStringLiteral("Ionic"))) << second;
        m_timers.advance(1s);
    }
    EXPECT_EQ(kept().draft, storedLine(QStringLiteral("Ionicxxxxx")));

    // A focus loss (the window's too) keeps at once.
    QTest::keyClicks(page->editor(), QStringLiteral(" bond"));
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(page->editor(), &out);
    EXPECT_EQ(kept().draft, storedLine(QStringLiteral("Ionicxxxxx bond")));

    // Save stores the answer and leaves no draft; nothing pending brings one back.
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    settleStore();
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_EQ(kept().answer, storedLine(QStringLiteral("Ionicxxxxx bond")));
    EXPECT_TRUE(kept().isanswered);
    EXPECT_FALSE(kept().draft);
    m_timers.advance(DraftSchedule::longestWait);
    settleStore();
    EXPECT_FALSE(kept().draft);

    // Typed back to what is saved: no draft is kept.
    QTest::keyClicks(page->editor(), QStringLiteral("s"));
    QTest::keyClick(page->editor(), Qt::Key_Backspace);
    m_timers.advance(DraftSchedule::longestWait);
    settleStore();
    EXPECT_FALSE(kept().draft);
}

TEST_F(AssignmentDrafts, LeaveAnywayDropsTheKeptText)
{
    TakeNormalAssLargePage *page = open(storedLine(QStringLiteral("Covalent")));
    QTest::keyClicks(page->editor(), QStringLiteral(" bond"));
    m_timers.advance(DraftSchedule::quietPeriod);
    ASSERT_EQ(kept().draft, storedLine(QStringLiteral("Covalent bond")));
    page->warning();
    settle();
    QTest::mouseClick(buttonLabelled(top(), QStringLiteral("Leave Anyway")), Qt::LeftButton);
    settle();
    settleStore();
    EXPECT_EQ(navigator().depth(), 1);
    EXPECT_FALSE(kept().draft);
    EXPECT_EQ(kept().answer, storedLine(QStringLiteral("Covalent")));

    // Opened again: the answer as saved, "Saved", no note.
    TakeNormalAssLargePage *again = push(new TakeNormalAssLargePage(0, kId, m_timers.factory()));
    EXPECT_EQ(again->controller()->plainText(), QStringLiteral("Covalent\n"));
    EXPECT_EQ(again->saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_TRUE(again->recoveredNote()->isHidden());
}

// The editor closed by a crash before its Save: opened again it shows the text typed, not saved,
// and says so; Save makes it the answer.
TEST_F(AssignmentDrafts, OpenedOnKeptTextItShowsItNotSavedAndSaysSo)
{
    TakeNormalAssLargePage *page =
        open(storedLine(QStringLiteral("Covalent")), storedLine(QStringLiteral("Covalent bond")));
    EXPECT_EQ(page->controller()->plainText(), QStringLiteral("Covalent bond\n"));
    EXPECT_FALSE(page->isSaved());
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Save*"));
    EXPECT_FALSE(page->recoveredNote()->isHidden());
    EXPECT_EQ(page->recoveredNote()->text(), recoveredDraftText());
    // Opening is no edit: nothing is written.
    m_timers.advance(DraftSchedule::longestWait);
    EXPECT_EQ(kept().draft, storedLine(QStringLiteral("Covalent bond")));

    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    settleStore();
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_TRUE(page->recoveredNote()->isHidden());
    EXPECT_EQ(kept().answer, storedLine(QStringLiteral("Covalent bond")));
    EXPECT_FALSE(kept().draft);
}

// Submitted without opening the editor again, the copy sends the text kept as its answer; a
// copy no longer kept (sent) takes no draft, so none brings it back.
TEST_F(AssignmentDrafts, ASubmissionSendsTheKeptTextAndNoDraftBringsTheCopyBack)
{
    AnsweredAssignmentQuestion entry =
        essayAnswer(essayQuestion(QStringLiteral("Name a bond.")), QString(), false);
    entry.draft = storedLine(QStringLiteral("Ionic"));
    store(essayAssignment(kId, {entry}));
    QList<AnsweredAssignment> sent;
    AssignmentKeeper keeper(
        [&sent](AnsweredAssignment copy, bool) -> QCoro::Task<OperationResult<>> {
            sent.append(copy);
            co_return OperationResult<>::ok(QStringLiteral("sent"));
        },
        {});
    ASSERT_TRUE(QCoro::waitFor(keeper.submit(kId, false)).success);
    ASSERT_EQ(sent.size(), 1);
    const AnsweredAssignmentQuestion &answer = sent.first().essayAnswers->at(0);
    EXPECT_EQ(answer.answer, storedLine(QStringLiteral("Ionic")));
    EXPECT_TRUE(answer.isanswered);
    EXPECT_FALSE(answer.draft);

    // The application's send files the copy as sent and it leaves the copies being answered;
    // here the test takes it away. Gone, it takes no draft.
    ASSERT_TRUE(QCoro::waitFor(keeper.removeAnswering({kId})).ok());
    EXPECT_FALSE(
        QCoro::waitFor(keeper.keepEssayDraft(kId, 0, storedLine(QStringLiteral("x")))).ok());
    EXPECT_FALSE(keeper.answeringCopy(kId));
}

} // namespace
