// Screens where what the user typed or is told must not go astray: the assignment answer
// editor when the window is closed, and the totals of marks on the finish and result screens.

#include "../editor_kit/kit/kit_fixture.h"
#include "../essay_answering/essay_fixture.h"

#include "assignments/create_assigment/finish_assignment.h"
#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "large_screens/creating_tests/finish_exam_large.h"
#include "large_screens/taking_tests/submit_large.h"
#include "window_close_guard.h"

#include "richtext/editor.h"
#include "window/window_manager_fake.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kId = u"es-9"_s;

class ClosingTheWindow : public EssayTest
{
protected:
    void SetUp() override
    {
        EssayTest::SetUp();
        m_guard = std::make_unique<WindowCloseGuard>(m_navigator.get(), &m_window);
    }
    void TearDown() override
    {
        m_guard.reset();
        EssayTest::TearDown();
    }

    TakeNormalAssLargePage *open()
    {
        store(essayAssignment(kId, {essayAnswer(essayQuestion(u"Name a bond."_s))}));
        return push(new TakeNormalAssLargePage(0, kId, m_timers.factory()));
    }
    // The window's close button.
    void pressClose()
    {
        m_window.simulateCloseRequest();
        settle();
    }

    SteppedTimers m_timers;
    FakeWindowManager m_window;
    std::unique_ptr<WindowCloseGuard> m_guard;
};

// With the answer saved the window closes at once; with text not saved it asks what the back
// arrow asks: "Stay" keeps the window and the text, "Leave Anyway" closes it.
TEST_F(ClosingTheWindow, TheAnswerEditorAsksAsTheBackArrowDoes)
{
    TakeNormalAssLargePage *page = open();
    QTest::keyClicks(page->editor(), u"Ionic"_s);
    ASSERT_FALSE(page->isSaved());
    pressClose();
    EXPECT_FALSE(m_window.isClosed());
    ASSERT_NE(top(), page);
    ASSERT_NE(buttonLabelled(top(), u"Leave Anyway"_s), nullptr);
    pressClose(); // asked once
    QTest::mouseClick(buttonLabelled(top(), u"Stay"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(top(), page);
    EXPECT_FALSE(m_window.isClosed());
    EXPECT_TRUE(page->controller()->plainText().startsWith(u"Ionic"_s));

    pressClose();
    QTest::mouseClick(buttonLabelled(top(), u"Leave Anyway"_s), Qt::LeftButton);
    settle();
    EXPECT_TRUE(m_window.isClosed());
}

TEST_F(ClosingTheWindow, ASavedAnswerLetsTheWindowCloseAtOnce)
{
    TakeNormalAssLargePage *page = open();
    QTest::keyClicks(page->editor(), u"Ionic"_s);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QCoro::waitFor(downloadedStore()->flush()).ok());
    settle();
    ASSERT_TRUE(page->isSaved());
    pressClose();
    EXPECT_TRUE(m_window.isClosed());
}

QString valueOf(const QList<std::pair<QString, QString>> &rows, const QString &label)
{
    for (const auto &[shown, value] : rows) {
        if (shown == label) {
            return value;
        }
    }
    ADD_FAILURE() << "no row " << label.toStdString();
    return {};
}

using TotalsTest = EssayTest;

// Marks of 1.1 and 2.2 add up to 3.3 wherever their total shows.
TEST_F(TotalsTest, MarksAddUpWithoutNoise)
{
    Assignment assignment;
    assignment.name = u"Bonds"_s;
    assignment.instruction = u"Answer"_s;
    assignment.type = u"essay"_s;
    assignment.dueDate = now().addSecs(86400);
    assignment.isFinished = true;
    assignment.essayQuestions =
        QList<AssignmentQuestion>{essayQuestion(u"One"_s, 1.1), essayQuestion(u"Two"_s, 2.2)};
    auto *finishAssignment = push(new FinishAssignment(assignment));
    EXPECT_EQ(valueOf(finishAssignment->summary(), u"Total Marks available :"_s), u"3.3"_s);

    Exam exam;
    exam.name = u"Bonds exam"_s;
    exam.hasEssay = true;
    Essay essay;
    essay.name = u"Essay"_s;
    essay.duration = 10;
    for (const double marks : {1.1, 2.2}) {
        EssayQuestion question;
        question.question = doc(u"Q"_s);
        question.score = marks;
        essay.questions.append(question);
    }
    exam.essay = essay;
    auto *finishExam = push(new FinishExamLarge(exam));
    EXPECT_EQ(valueOf(finishExam->summary(), u"Total Marks available for Essay :"_s), u"3.3"_s);

    TakenExam attempt;
    attempt.examName = exam.name;
    AnsweredEssayService answers;
    for (const EssayQuestion &question : essay.questions) {
        AnsweredEssayquestion answer;
        answer.essayquestion = question;
        answers.answers.append(answer);
    }
    attempt.essayAnswers = answers;
    auto *result = push(new SubmitLarge(attempt));
    EXPECT_EQ(valueOf(result->essayRows(), u"Total Available Essay Marks :"_s), u"3.3"_s);
}

} // namespace
