#include "walkers_fixture.h"

#include "assignments/take_assignment/take_ass_obj.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "db_services/db_services.h"

#include "richtext/controller.h"

#include <QLabel>

namespace {

const QString kId = QStringLiteral("as-7");

QList<ObjAssignmentQuestion> threeQuestions()
{
    QList<ObjAssignmentQuestion> list;
    for (int n = 1; n <= 3; ++n) {
        ObjAssignmentQuestion q = objQuestion(QStringLiteral("Q%1").arg(n));
        if (n == 2) {
            q.image = pngBytes(40, 30);
        }
        list << q;
    }
    return list;
}

Store *downloadedStore()
{
    return lookupUserStore<AnsweredAssignment>(UserStore::DAssignments);
}

std::optional<AnsweredAssignment> stored()
{
    return DbDassignmentService().get(kId);
}

} // namespace

class TakeAssObjTest : public WalkersTest
{
protected:
    void SetUp() override
    {
        WalkersTest::SetUp();
        ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
        // As retrieval leaves it: stored unanswered under its id.
        EXPECT_TRUE(
            QCoro::waitFor(DbDassignmentService().add(kId, downloaded(kId, threeQuestions())))
                .ok());
    }

    TakeAssObj *open() { return push(new TakeAssObj(*stored())); }

    // Waits until every write queued so far has reached the file.
    static void flushed()
    {
        if (Store *store = downloadedStore()) {
            EXPECT_TRUE(QCoro::waitFor(store->flush()).ok());
        }
        settle();
    }
};

// Key B on the third entry and a click on the first entry's row A each store the whole record
// under its id; a further choice replaces the letter; a new run of the application reads them
// back and the screen shows them marked.
TEST_F(TakeAssObjTest, EveryChoiceStoresTheWholeRecord)
{
    TakeAssObj *page = open();
    ObjectiveWalkView *view = page->view();
    view->goTo(2);
    pressKey(view, Qt::Key_B);
    EXPECT_EQ(page->selectedOption(), 1);
    EXPECT_EQ(view->optionLookAt(1).border, Colors::accent);
    EXPECT_EQ(view->optionLookAt(1).letterColor, Colors::white);
    EXPECT_EQ(view->optionLookAt(0).border, WalkColors::darkGrey);
    flushed();
    std::optional<AnsweredAssignment> record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, page->answeredAssignment()); // the whole record, name and all
    EXPECT_EQ(record->objectiveAnswers->at(2).userAnswer, QStringLiteral("B"));
    EXPECT_TRUE(record->objectiveAnswers->at(2).isanswered);
    EXPECT_FALSE(record->objectiveAnswers->at(0).isanswered);

    view->goTo(0);
    QTest::mouseClick(view->optionRow(0), Qt::LeftButton);
    EXPECT_EQ(page->selectedOption(), 0);
    view->goTo(2);
    pressKey(view, Qt::Key_D, false, Qt::ShiftModifier);
    pressKey(view, Qt::Key_C, false, Qt::ControlModifier); // not a choice
    flushed();
    record = stored();
    EXPECT_EQ(record->objectiveAnswers->at(0).userAnswer, QStringLiteral("A"));
    EXPECT_EQ(record->objectiveAnswers->at(2).userAnswer, QStringLiteral("D"));
    EXPECT_TRUE(m_snackBars.isEmpty()) << m_snackBars.join(u'|').toStdString();
    closeAll();

    startRun();
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    page = open();
    view = page->view();
    EXPECT_EQ(page->selectedOption(), 0);
    pressKey(view, Qt::Key_Right);
    EXPECT_EQ(page->selectedOption(), -1);
    EXPECT_EQ(DOC_TEXT(view->questionController()), QStringLiteral("Q2"));
    EXPECT_EQ(DOC_TEXT(view->optionController(3)), QStringLiteral("Q2 D"));
    EXPECT_NE(view->imageBox(), nullptr);
    pressKey(view, Qt::Key_Right);
    EXPECT_EQ(page->selectedOption(), 3);
    EXPECT_EQ(view->imageBox(), nullptr);
    EXPECT_EQ(view->headerRightText(), QStringLiteral("Answered: 2/3"));
}

// The screen reads the record from the store: a list that hands over an older copy does not
// bring back a choice that was replaced since.
TEST_F(TakeAssObjTest, OpensWithTheStoredRecord)
{
    const AnsweredAssignment old = *stored();
    AnsweredAssignment newer = old;
    (*newer.objectiveAnswers)[0].userAnswer = QStringLiteral("C");
    (*newer.objectiveAnswers)[0].isanswered = true;
    EXPECT_TRUE(QCoro::waitFor(DbDassignmentService().add(kId, newer)).ok());
    TakeAssObj *page = push(new TakeAssObj(old));
    EXPECT_EQ(page->selectedOption(), 2);
    pressKey(page->view(), Qt::Key_Right);
    pressKey(page->view(), Qt::Key_A);
    flushed();
    EXPECT_EQ(stored()->objectiveAnswers->at(0).userAnswer, QStringLiteral("C"));
}

// The ends give their notices, "Done" replaces "Next" on the last entry, held keys repeat
// nothing, and "Done" on an untouched assignment stores it and closes.
TEST_F(TakeAssObjTest, EndsKeysAndDone)
{
    TakeAssObj *page = open();
    ObjectiveWalkView *view = page->view();
    EXPECT_EQ(view->instructionLineText(), QStringLiteral("Answer every question."));
    EXPECT_EQ(page->appBar()->title(), QStringLiteral("Algebra drill"));
    QTest::mouseClick(view->previousButton(), Qt::LeftButton);
    EXPECT_EQ(m_snackBars, QStringList{QStringLiteral("This is the first question")});
    passCooldown();
    pressKey(view, Qt::Key_Left);
    EXPECT_EQ(m_snackBars.size(), 2);

    pressKey(view, Qt::Key_Right, true);
    pressKey(view, Qt::Key_A, true);
    EXPECT_EQ(view->currentIndex(), 0);
    EXPECT_EQ(page->selectedOption(), -1);

    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    pressKey(view, Qt::Key_Right);
    EXPECT_EQ(view->currentIndex(), 2);
    EXPECT_TRUE(view->isDoneShown());
    pressKey(view, Qt::Key_Right);
    EXPECT_EQ(m_snackBars.last(), QStringLiteral("This is the last question"));

    // The grid jumps and marks the current entry.
    QList<Cell> cells = openGrid(view);
    ASSERT_EQ(cells.size(), 3);
    EXPECT_TRUE(cells.at(2).current);
    EXPECT_FALSE(cells.at(0).answered);
    QColor open = Colors::accent;
    open.setAlpha(100);
    EXPECT_EQ(cells.at(0).fill, open);
    auto *first = top()->findChildren<CustomSquareButton *>(QStringLiteral("gridCell")).at(0);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->buttonRect().center().toPoint());
    settle();
    EXPECT_EQ(view->currentIndex(), 0);
    pressKey(view, Qt::Key_C);
    cells = openGrid(view);
    EXPECT_EQ(cells.at(0).fill, Colors::extra);
    EXPECT_TRUE(cells.at(0).answered);
    navigator().pop();
    settle();

    view->goTo(2);
    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([this] { return navigator().depth() == 1; }));
    EXPECT_EQ(stored()->objectiveAnswers->at(0).userAnswer, QStringLiteral("C"));
}

// A store that refuses the write: the choice stays on screen and in memory with "Failed to
// save: " and the store's error; "Done" stays open with the same message until a write works.
TEST_F(TakeAssObjTest, AFailedWriteIsReportedAndDoneStays)
{
    TakeAssObj *page = open();
    ObjectiveWalkView *view = page->view();
    downloadedStore()->setFailWritesForTesting(1);
    pressKey(view, Qt::Key_B);
    ASSERT_TRUE(waitUntil([this] { return !m_snackBars.isEmpty(); }));
    ASSERT_TRUE(m_snackBars.last().startsWith(QStringLiteral("Failed to save: ")));
    EXPECT_GT(m_snackBars.last().size(), QStringLiteral("Failed to save: ").size());
    EXPECT_EQ(page->selectedOption(), 1);
    EXPECT_EQ(page->answeredAssignment().objectiveAnswers->at(0).userAnswer, QStringLiteral("B"));
    EXPECT_FALSE(stored()->objectiveAnswers->at(0).isanswered); // the store kept what it had

    view->goTo(2);
    downloadedStore()->setFailWritesForTesting(1);
    passCooldown();
    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return m_snackBars.size() == 2; }));
    EXPECT_TRUE(m_snackBars.last().startsWith(QStringLiteral("Failed to save: ")));
    settle();
    EXPECT_EQ(top(), page);

    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([this] { return navigator().depth() == 1; }));
    EXPECT_EQ(stored()->objectiveAnswers->at(0).userAnswer, QStringLiteral("B"));
    EXPECT_EQ(m_snackBars.size(), 2);
}

// Without objective answers (never retrieved with objective questions) and with an empty list:
// the notice, the load failure only for the missing list, notices on the arrows, and letter keys
// that change and store nothing.
TEST_F(TakeAssObjTest, NothingToAnswer)
{
    AnsweredAssignment noList = downloaded(QStringLiteral("as-none"), {});
    noList.objectiveAnswers.reset();
    for (const AnsweredAssignment &record : {noList, downloaded(QStringLiteral("as-empty"), {})}) {
        SCOPED_TRACE(record.assignmentId.toStdString());
        m_snackBars.clear();
        passCooldown();
        auto *page = push(new TakeAssObj(record));
        EXPECT_EQ(page->view(), nullptr);
        ASSERT_NE(page->noEntriesNotice(), nullptr);
        EXPECT_EQ(page->noEntriesNotice()->text(),
                  QStringLiteral("No questions available in this assignment."));
        QStringList expected;
        if (!record.objectiveAnswers) {
            expected << QStringLiteral(
                "Failed to load assignment: the assignment has no objective questions");
        }
        EXPECT_EQ(m_snackBars, expected);
        pressKey(page, Qt::Key_A);
        pressKey(page, Qt::Key_Left);
        pressKey(page, Qt::Key_Right);
        expected << QStringLiteral("This is the first question")
                 << QStringLiteral("This is the last question");
        EXPECT_EQ(m_snackBars, expected);
        EXPECT_EQ(page->answeredAssignment(), record);
        flushed();
        EXPECT_FALSE(DbDassignmentService().confirm(record.assignmentId));
        closeAll();
    }
}
