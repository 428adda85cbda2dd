// An essay assignment answered by the keyboard alone: the overview's cards are tabbed as they
// read, and leaving the answer editor gives the focus back to the question just answered. The
// download pages take a typed key at once, and the cards' ⋮ shows no menu arrow.
#include "../essay_answering/essay_fixture.h"
#include "ui_test_support.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "assignments/assignment_lists/retrieve_ass.h"
#include "assignments/take_assignment/take_assigments.h"
#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "controls/auth_fields.h"
#include "controls/retrieval_form.h"
#include "lists/expandable_cards.h"
#include "lists/retrieve_exam_page.h"
#include "practices/retrieve_practice.h"
#include "routes.h"

#include "richtext/editor.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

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

// Each page that downloads by key and password holds the keyboard in its key field as it opens.
TEST_F(AssignmentKeyboard, TheDownloadPagesTakeAKeyTypedAtOnce)
{
    const std::pair<const char *, std::function<QWidget *()>> pages[] = {
        {"Download Assignment",
         [] {
             return new RetrieveAss;
         }},
        {"Retrieve Exam",
         [] {
             return new RetrieveExamPage;
         }},
        {"Retrieve Practice",
         [] {
             return new RetrievePractice;
         }},
    };
    for (const auto &[name, make] : pages) {
        SCOPED_TRACE(name);
        QWidget *page = push(make());
        auto *form = page->findChild<RetrievalForm *>();
        ASSERT_NE(form, nullptr);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("K3Y"));
        EXPECT_EQ(form->keyField()->lineEdit()->text(), QStringLiteral("K3Y"));
        m_navigator->removeRoute(page);
        settle();
    }
}

// The ⋮ of an assignment's card draws as the bare icon: the same with its menu taken away.
TEST_F(AssignmentKeyboard, TheCardMenuButtonShowsNoMenuArrow)
{
    store(essayAssignment(QStringLiteral("menu-1"),
                          {essayAnswer(essayQuestion(QStringLiteral("One")))}));
    auto *page = push(new DownloadedAssignments);
    ExpandableCard *card = page->cards()->card(QStringLiteral("menu-1"));
    ASSERT_NE(card, nullptr);
    auto *button = card->header()->findChild<QToolButton *>(QStringLiteral("Assignment menu"));
    ASSERT_NE(button, nullptr);
    QMenu *menu = button->menu();
    ASSERT_NE(menu, nullptr);
    const QImage withMenu = button->grab().toImage();
    button->setMenu(nullptr);
    EXPECT_EQ(withMenu, button->grab().toImage());
    button->setMenu(menu);
}

} // namespace
