// An essay assignment answered by the keyboard alone: the overview's cards are tabbed as they
// read, and leaving the answer editor gives the focus back to the question just answered.
#include "../essay_answering/essay_fixture.h"
#include "ui_test_support.h"

#include "assignments/take_assignment/take_assigments.h"
#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "routes.h"

#include "richtext/editor.h"

#include <QApplication>
#include <QPushButton>

namespace {

class AssignmentKeyboard : public EssayTest
{
protected:
    void SetUp() override
    {
        EssayTest::SetUp();
        m_navigator->setRoutes(appRoutes());
        m_navigator->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_navigator.get()));
    }

    const AppliedTheme m_theme;
};

TEST_F(AssignmentKeyboard, LeavingTheAnswerEditorFocusesTheQuestionJustAnswered)
{
    const QString id = QStringLiteral("kb-1");
    store(essayAssignment(id, {essayAnswer(essayQuestion(QStringLiteral("One"))),
                               essayAnswer(essayQuestion(QStringLiteral("Two")))}));
    auto *page = push(new TakeAssigments(id));
    QList<QPushButton *> answers =
        page->findChildren<QPushButton *>(QStringLiteral("essayCardSecondButton"));
    ASSERT_EQ(answers.size(), 2);
    answers.at(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(answers.at(1), Qt::Key_Return);
    settle();
    auto *editor = qobject_cast<TakeNormalAssLargePage *>(top());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->editor(), QStringLiteral("Seasons"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([editor] { return editor->isSaved(); }));
    editor->warning();
    ASSERT_TRUE(waitUntil([this, page] { return top() == page; }));
    settle();

    answers = page->findChildren<QPushButton *>(QStringLiteral("essayCardSecondButton"));
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers.at(1)->text(), QStringLiteral("View Answer"));
    EXPECT_EQ(QApplication::focusWidget(), answers.at(1));
    // Tab goes on as the page reads: from the second card's answer back round to the first's.
    QWidget *from = QApplication::focusWidget();
    for (int i = 0; i < 10 && QApplication::focusWidget() != answers.at(0); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    }
    EXPECT_EQ(QApplication::focusWidget(), answers.at(0)) << "from " << from;
}

} // namespace
