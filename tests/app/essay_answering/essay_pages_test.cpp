#include "essay_fixture.h"

#include "assignments/preview_review/essay_assignment_pages.h"
#include "assignments/take_assignment/take_assigments.h"
#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "controls/app_bar.h"
#include "controls/custom_normal_button.h"
#include "controls/empty_state_page.h"
#include "controls/lazy_card_list.h"
#include "routes.h"

#include "richtext/controller.h"
#include "richtext/editor.h"

#include <QLabel>
#include <QPushButton>

namespace {

const QString kId = QStringLiteral("es-9");

QStringList labelTexts(QWidget *root, const QString &objectName)
{
    QStringList texts;
    const auto labels = root->findChildren<QLabel *>(objectName);
    for (QLabel *label : labels) {
        texts << label->text();
    }
    return texts;
}

QStringList buttonTexts(QWidget *root, const QString &objectName)
{
    QStringList texts;
    const auto buttons = root->findChildren<QPushButton *>(objectName);
    for (QPushButton *button : buttons) {
        texts << button->text();
    }
    return texts;
}

} // namespace

class EssayPagesTest : public EssayTest
{
protected:
    void SetUp() override
    {
        EssayTest::SetUp();
        m_navigator->setRoutes(appRoutes());
    }
};

// Marks 5, 2.5 and 0 read 5.0, 2.5 and 0.0 with the totals 7.50 and 3; the instruction is
// plain text; "View Answer" of an unanswered entry only says so.
TEST_F(EssayPagesTest, OverviewCardsAndTotals)
{
    store(essayAssignment(kId, {essayAnswer(essayQuestion(QStringLiteral("One"), 5)),
                                essayAnswer(essayQuestion(QStringLiteral("Two"), 2.5)),
                                essayAnswer(essayQuestion(QStringLiteral("Three"), 0))}));
    auto *page = push(new TakeAssigments(kId));
    EXPECT_EQ(labelTexts(page, QStringLiteral("essayCardMarks")),
              (QStringList{QStringLiteral(" Marks Available for Question: 5.0"),
                           QStringLiteral(" Marks Available for Question: 2.5"),
                           QStringLiteral(" Marks Available for Question: 0.0")}));
    EXPECT_EQ(page->totalsText(),
              QStringLiteral("Total Marks Available: 7.50\nTotal Number Of Questions: 3"));
    EXPECT_EQ(buttonTexts(page, QStringLiteral("essayCardSecondButton")),
              QStringList(3, QStringLiteral("Answer Question")));
    const auto instruction = page->findChildren<QLabel *>();
    const auto shown = std::find_if(instruction.cbegin(), instruction.cend(), [](QLabel *label) {
        return label->text().startsWith(QStringLiteral("Instruction: "));
    });
    ASSERT_NE(shown, instruction.cend());
    EXPECT_EQ((*shown)->textFormat(), Qt::PlainText);

    page->showAnswer(1);
    settle();
    EXPECT_EQ(m_snackBars, QStringList{QStringLiteral("Question is not answered")});
    EXPECT_EQ(top(), page);
}

// After a save in the editor the overview offers "View Answer" at once, and the Answer dialog
// shows the saved text with "Edit Answer".
TEST_F(EssayPagesTest, OverviewAfterASaveInTheEditor)
{
    store(essayAssignment(kId, {essayAnswer(essayQuestion(QStringLiteral("One")))}));
    auto *page = push(new TakeAssigments(kId));
    page->pickeditor(0);
    settle();
    auto *editor = qobject_cast<TakeNormalAssLargePage *>(top());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->editor(), QStringLiteral("Covalent"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([editor] { return editor->isSaved(); }));
    editor->warning();
    ASSERT_TRUE(waitUntil([this, page] { return top() == page; }));
    settle();

    EXPECT_EQ(buttonTexts(page, QStringLiteral("essayCardSecondButton")),
              QStringList{QStringLiteral("View Answer")});
    page->showAnswer(0);
    settle();
    EXPECT_EQ(page->dialogController()->plainText(), QStringLiteral("Covalent\n"));
    QStringList labels;
    for (CustomNormalButton *button : top()->findChildren<CustomNormalButton *>()) {
        labels << button->label();
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Close"), QStringLiteral("Edit Answer")}));
}

// The empty pages: a missing record (overview), no questions (preview, review list); and one
// unreadable question among readable ones shows empty while the others and the marks show.
TEST_F(EssayPagesTest, EmptyPagesAndAnUnreadableQuestion)
{
    auto *overview = push(new TakeAssigments(QStringLiteral("missing")));
    ASSERT_NE(overview->emptyPage(), nullptr);
    EXPECT_EQ(overview->emptyPage()->title(), QStringLiteral("ANSWER ESSAY ASSIGNMENT"));

    auto *emptyPreview = push(new PPreviewAssignmentList({}));
    ASSERT_NE(emptyPreview->emptyPage(), nullptr);
    EXPECT_EQ(emptyPreview->emptyPage()->title(), QStringLiteral("ASSIGNMENT PREVIEW"));
    auto *emptyReview = push(new ReviewAssignmentListPage({}));
    ASSERT_NE(emptyReview->emptyPage(), nullptr);
    EXPECT_EQ(emptyReview->emptyPage()->title(), QStringLiteral("REVIEW ASSIGNMENT"));

    AssignmentQuestion broken = essayQuestion(QStringLiteral("x"), 10);
    broken.question = QStringLiteral("{\"insert\": 1}");
    const QList<AssignmentQuestion> questions{essayQuestion(QStringLiteral("First")), broken};
    auto *preview = push(new PPreviewAssignmentList(questions));
    EXPECT_EQ(preview->cardController(0)->plainText(), QStringLiteral("First\n"));
    EXPECT_TRUE(preview->cardController(1)->isEmpty());
    settle();
    EXPECT_TRUE(labelTexts(preview, QStringLiteral("essayCardMarks"))
                    .contains(QStringLiteral("Total Marks: 10.0")));

    auto *review = push(new ReviewAssignmentListPage(
        {essayAnswer(questions.at(0), doc(QStringLiteral("Mine")), true),
         essayAnswer(broken, QString(), true)}));
    EXPECT_TRUE(review->cardController(1)->isEmpty());
    AppBar *bar = review->findChild<AppBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title(), QStringLiteral("ASSIGNMENT REVIEW"));
    EXPECT_EQ(buttonTexts(review, QStringLiteral("essayCardButton")).value(0),
              QStringLiteral("View Assignment"));
    review->openEssay(0);
    settle();
    auto *answer = qobject_cast<ReviewAssignment *>(top());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->answerController()->plainText(), QStringLiteral("Mine\n"));
    EXPECT_TRUE(answer->answerController()->isReadOnly());
}
