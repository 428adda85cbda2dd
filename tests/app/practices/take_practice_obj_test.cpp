#include "../walkers/walkers_fixture.h"

#include "assignments/preview_review/objective_assignment_walk.h"
#include "constants/colors.h"
#include "db_services/app_local_store.h"
#include "db_services/practice_attempts.h"
#include "practices/take_practice_obj.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kId = QStringLiteral("pr-4");

// Ten questions whose correct letters run A, B, C, D, A, ...
Assignment tenQuestions()
{
    Assignment practice;
    practice.id = kId;
    practice.name = QStringLiteral("algebra practice");
    practice.type = QStringLiteral("objective");
    QList<ObjAssignmentQuestion> questions;
    for (int n = 0; n < 10; ++n) {
        questions << objQuestion(QStringLiteral("Q%1").arg(n + 1),
                                 assignmentOptionLetters().at(n % 4));
    }
    practice.objectiveQuestions = questions;
    return practice;
}

QString scoreShown(QWidget *dialog)
{
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("practiceScore"));
    return label ? label->text() : QString();
}

} // namespace

class TakePracticeObjTest : public WalkersTest
{
protected:
    void SetUp() override
    {
        WalkersTest::SetUp();
        ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    }

    // Chooses letters by key on every entry, from the first, then stays on the last.
    static void answerAll(TakePracticeObj *page, const QString &letters)
    {
        ObjectiveWalkView *view = page->view();
        view->goTo(0);
        for (int i = 0; i < letters.size(); ++i) {
            pressKey(view, Qt::Key_A + (letters.at(i).unicode() - u'A'));
            if (i + 1 < letters.size()) {
                pressKey(view, Qt::Key_Right);
            }
        }
    }

    // Ends the session and gives the score dialog's text; closes the dialog.
    QString endSession(TakePracticeObj *page)
    {
        QTest::mouseClick(page->view()->doneButton(), Qt::LeftButton);
        const bool shown = waitUntil([this, page] { return top() != page; });
        EXPECT_TRUE(shown);
        const QString text = shown ? scoreShown(top()) : QString();
        m_navigator->pop();
        settle();
        return text;
    }
};

// Seven right of ten: "Score: 7 / 10" and one stored entry of the ten answers with their
// letters; the session is over: a second press while the dialog shows stores nothing, and the
// screen closes with the dialog; a new opening starts unanswered.
TEST_F(TakePracticeObjTest, AttemptsAreScoredAndAppended)
{
    auto *page = push(new TakePracticeObj(tenQuestions()));
    QPointer<TakePracticeObj> watched(page);
    // Right: A B C D A B C; wrong: the last three.
    answerAll(page, QStringLiteral("ABCDABCABC"));
    EXPECT_EQ(page->score(), 7);
    const QList<ObjAnsweredAssignmentQuestion> chosen = page->answers();
    QTest::mouseClick(page->view()->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this, page] { return top() != page; }));
    EXPECT_EQ(scoreShown(top()), QStringLiteral("Score: 7 / 10"));
    QCoro::waitFor(page->endSession()); // pressed again: the session's attempt is kept already
    QTest::mouseClick(top()->findChild<QPushButton *>(), Qt::LeftButton); // "OK"
    EXPECT_TRUE(waitUntil([&watched] { return !watched; }));

    PracticeAttemptList stored = DbPracticeAttemptsService::list(kId);
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored.entries.size(), 1);
    EXPECT_EQ(stored.entries.at(0).total, 10);
    EXPECT_EQ(stored.entries.at(0).correct, 7);
    EXPECT_EQ(stored.entries.at(0).answers, chosen);
    EXPECT_EQ(stored.entries.at(0).answers.at(9).userAnswer, QStringLiteral("C"));

    closeAll();
    auto *again = push(new TakePracticeObj(tenQuestions()));
    for (const ObjAnsweredAssignmentQuestion &answer : again->answers()) {
        EXPECT_FALSE(answer.isanswered);
        EXPECT_TRUE(answer.userAnswer.isEmpty());
    }
    EXPECT_EQ(again->view()->headerRightText(), QStringLiteral("Answered: 0/10"));
}

// A refused write still shows the score and says why; the attempt is kept for a retry.
TEST_F(TakePracticeObjTest, AFailedWriteIsToldInTheScoreDialog)
{
    auto *page = push(new TakePracticeObj(tenQuestions()));
    Store *store = lookupUntypedUserStore(UserStore::PracticeAttempts);
    ASSERT_NE(store, nullptr);
    store->setFailWritesForTesting(1);
    const QString text = endSession(page);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Score: 0 / 10\n\nFailed to save: ")))
        << text.toStdString();
    EXPECT_TRUE(DbPracticeAttemptsService::list(kId).entries.isEmpty());
    EXPECT_EQ(endSession(page), QStringLiteral("Score: 0 / 10"));
    EXPECT_EQ(DbPracticeAttemptsService::list(kId).entries.size(), 1);
}

// Option rows with "Show Answers" off and on: the chosen row in `accent`, the correct row green
// and a wrong choice red; "F" shows no green row. Switching changes no choice and no score.
TEST_F(TakePracticeObjTest, OptionColours)
{
    struct Row
    {
        const char *name;
        QString correct;
        QString chosen;
        bool showAnswers;
        QList<QColor> borders; // A to D
    };
    const QColor grey = WalkColors::darkGrey;
    const QColor green = WalkColors::green;
    const QColor red = WalkColors::red;
    const QColor accent = Colors::accent;
    const Row rows[] = {
        {"HiddenChosen",
         QStringLiteral("A"),
         QStringLiteral("B"),
         false,
         {grey, accent, grey, grey}},
        {"ShownWrongChoice",
         QStringLiteral("A"),
         QStringLiteral("B"),
         true,
         {green, red, grey, grey}},
        {"ShownRightChoice",
         QStringLiteral("A"),
         QStringLiteral("A"),
         true,
         {green, grey, grey, grey}},
        {"ShownUnanswered", QStringLiteral("C"), QString(), true, {grey, grey, green, grey}},
        {"ShownWithoutKey",
         QStringLiteral("F"),
         QStringLiteral("D"),
         true,
         {grey, grey, grey, red}},
    };
    for (const Row &row : rows) {
        ObjAnsweredAssignmentQuestion answer;
        answer.assignmentQuestion = objQuestion(QStringLiteral("Q"), row.correct);
        answer.userAnswer = row.chosen;
        answer.isanswered = !row.chosen.isEmpty();
        for (int option = 0; option < 4; ++option) {
            EXPECT_EQ(practiceOptionLook(answer, option, row.showAnswers).border,
                      row.borders.at(option))
                << row.name << " option " << option;
        }
    }

    auto *page = push(new TakePracticeObj(tenQuestions()));
    answerAll(page, QStringLiteral("B"));
    page->showAnswersSwitch()->setChecked(true);
    EXPECT_EQ(page->view()->optionLookAt(0).border, green);
    EXPECT_EQ(page->view()->optionLookAt(1).border, red);
    page->showAnswersSwitch()->setChecked(false);
    EXPECT_EQ(page->view()->optionLookAt(1).border, accent);
    EXPECT_EQ(page->answers().at(0).userAnswer, QStringLiteral("B"));
    EXPECT_EQ(page->score(), 0);
}

// A section header is no question: the answered line and the score count the two questions
// only, also when a letter was pressed on the header, and the stored attempt says so.
TEST_F(TakePracticeObjTest, CountsQuestionsNotSectionHeaders)
{
    Assignment practice = tenQuestions();
    practice.objectiveQuestions = QList<ObjAssignmentQuestion>{
        objSection(QStringLiteral("S1")), objQuestion(QStringLiteral("Q1"), QStringLiteral("A")),
        objQuestion(QStringLiteral("Q2"), QStringLiteral("B"))};
    auto *page = push(new TakePracticeObj(practice));
    EXPECT_EQ(page->view()->headerRightText(), QStringLiteral("Answered: 0/2"));
    answerAll(page, QStringLiteral("AAB"));
    EXPECT_EQ(page->view()->headerRightText(), QStringLiteral("Answered: 2/2"));
    EXPECT_EQ(endSession(page), QStringLiteral("Score: 2 / 2"));
    const PracticeAttemptList stored = DbPracticeAttemptsService::list(kId);
    ASSERT_EQ(stored.entries.size(), 1);
    EXPECT_EQ(stored.entries.at(0).total, 2);
    EXPECT_EQ(stored.entries.at(0).correct, 2);
}

// Without questions: the notice, and no keys or "End Session".
TEST_F(TakePracticeObjTest, NoQuestions)
{
    Assignment practice = tenQuestions();
    practice.objectiveQuestions.reset();
    auto *page = push(new TakePracticeObj(practice));
    ASSERT_NE(page->noEntriesNotice(), nullptr);
    EXPECT_EQ(page->noEntriesNotice()->text(), QStringLiteral("No questions in this practice."));
    EXPECT_EQ(page->view(), nullptr);
}
