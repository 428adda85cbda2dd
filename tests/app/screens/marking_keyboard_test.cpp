// The marking pages used by the keyboard alone: every stop that is no text field shows the
// focus ring, the choices of the submissions list and the slider of a mark among them, and a
// highlight comment is added and opened again without the mouse.
#include "../assignment_marking/assignment_support.h"
#include "focus_ring_checks.h"
#include "ui_test_support.h"

#include "assignments/marking_assignment/mark_assignment.h"
#include "lists/view_submissions_page.h"
#include "marking/highlight_comments.h"
#include "marking/mark_essay.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"
#include "richtext/viewer.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

QWidget *focused()
{
    return QApplication::focusWidget();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), key, modifiers);
    }
    QCoreApplication::processEvents();
}

// Tab (or Shift+Tab) at most once round until target holds the focus.
bool tabTo(const QWidget *target, Qt::Key key = Qt::Key_Tab)
{
    for (int i = 0; i < 50 && focused() != target; ++i) {
        press(key);
    }
    return focused() == target;
}

class MarkingKeyboard : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        setAppBackendClient(&m_backend);
        m_navigator->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_navigator.get()));
    }
    void TearDown() override
    {
        setAppBackendClient(nullptr);
        ViewerFixture::TearDown();
    }

    // On a marking page: "make" of "Plants make sugar" selected by the arrows, commented through
    // the comment button, and the comment opened by Enter at carets in and beside it.
    void addAndOpenByKeys(QWidget *mark)
    {
        auto *answer = mark->findChild<richtext::Viewer *>(u"essayAnswer"_s);
        auto *commentButton = mark->findChild<QToolButton *>(u"commentButton"_s);
        ASSERT_NE(answer, nullptr);
        ASSERT_NE(commentButton, nullptr);
        mark->findChild<QLineEdit *>(u"scoreField"_s)->setFocus(Qt::TabFocusReason);
        // Both are stops that show the ring, the button first as the page reads.
        ASSERT_TRUE(tabTo(commentButton));
        ASSERT_TRUE(tabTo(answer));
        EXPECT_EQ(ringSidesMissing(commentButton, answer).join(u',').toStdString(), "");
        EXPECT_EQ(ringSidesMissing(answer, commentButton).join(u',').toStdString(), "");
        ASSERT_EQ(focused(), answer);

        press(Qt::Key_Home);
        press(Qt::Key_Right, Qt::NoModifier, 7);
        press(Qt::Key_Right, Qt::ShiftModifier, 4); // "make"
        ASSERT_TRUE(tabTo(commentButton, Qt::Key_Backtab));
        press(Qt::Key_Return);
        QWidget *dialog = openDialog(navigator(), u"addCommentDialog"_s);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(focused(), dialog->findChild<QPlainTextEdit *>(u"commentField"_s));
        QTest::keyClicks(focused(), u"Which verb?"_s);
        ASSERT_TRUE(tabTo(dialog->findChild<QPushButton *>(u"add"_s)));
        press(Qt::Key_Return);
        settle();
        EXPECT_EQ(openDialog(navigator(), u"addCommentDialog"_s), nullptr);
        richtext::Controller &controller = *answer->controller();
        EXPECT_EQ(commentRunAt(controller, 8), (richtext::TextRange{7, 11}));

        // Enter opens the comment with the caret on its first letter and just past its last, and
        // nothing beside it.
        ASSERT_TRUE(tabTo(answer));
        const struct
        {
            int caret;
            bool opens;
        } carets[] = {{7, true}, {9, true}, {11, true}, {6, false}, {12, false}};
        for (const auto &c : carets) {
            SCOPED_TRACE(c.caret);
            press(Qt::Key_Home);
            press(Qt::Key_Right, Qt::NoModifier, c.caret);
            press(Qt::Key_Return);
            QWidget *shown = openDialog(navigator(), u"commentDialog"_s);
            EXPECT_EQ(shown != nullptr, c.opens);
            if (shown) {
                EXPECT_EQ(shown->findChild<QLabel *>(u"commentText"_s)->text(), u"Which verb?"_s);
                ASSERT_EQ(focused(), shown->findChild<QPushButton *>(u"close"_s));
                press(Qt::Key_Return);
                settle();
                ASSERT_EQ(openDialog(navigator(), u"commentDialog"_s), nullptr);
                ASSERT_TRUE(tabTo(answer));
            }
        }
        EXPECT_EQ(commentRunAt(controller, 8), (richtext::TextRange{7, 11}));
    }

    const AppliedTheme m_theme;
    FakeBackendClient m_backend;
};

// Each control shows a whole ring while it holds the focus given by Tab: the slider of a mark,
// and the choices of the submissions list (Filter, Sort by and Rows per page).
TEST_F(MarkingKeyboard, TheChoicesAndTheScoreSliderShowTheFocusRing)
{
    auto *submissions = push(new ViewSubmissionsPage(u"exam-1"_s, u"Biology"_s));
    auto *mark = push(
        new MarkEssay(unmarked({answeredQuestion(essayQuestion(u"Q"_s, 10), doc(u"An answer"_s))}),
                      0, u"student-1"_s, u"exam-1"_s));
    auto *slider = mark->findChild<QSlider *>(u"scoreSlider"_s);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(ringSidesMissing(slider, mark->findChild<QLineEdit *>(u"scoreField"_s))
                  .join(u',')
                  .toStdString(),
              "");

    m_navigator->removeRoute(mark);
    settle();
    QWidget *search = submissions->findChild<QLineEdit *>();
    ASSERT_NE(search, nullptr);
    for (const char *name : {"filter", "sort", "rowsPerPage"}) {
        SCOPED_TRACE(name);
        auto *choice = submissions->findChild<QComboBox *>(QString::fromLatin1(name));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(ringSidesMissing(choice, search).join(u',').toStdString(), "");
    }
}

// The teacher selects part of the answer with Shift and the arrows, adds a comment to it through
// the comment button and Enter, and opens it again by Enter with the caret inside it: on the
// marking pages of exams and of assignments.
TEST_F(MarkingKeyboard, AHighlightCommentIsAddedAndOpenedByTheKeyboard)
{
    const QString answerText = doc(u"Plants make sugar"_s);
    const std::pair<const char *, std::function<QWidget *()>> pages[] = {
        {"exam",
         [&] {
             return new MarkEssay(
                 unmarked({answeredQuestion(essayQuestion(u"Q"_s, 10), answerText)}), 0,
                 u"student-1"_s, u"exam-1"_s);
         }},
        {"assignment",
         [&] {
             return new MarkAssignment(
                 unmarkedAssignment({assignmentAnswer(u"Q"_s, 10, answerText)}), 0, u"student-1"_s,
                 u"assignment-1"_s);
         }},
    };
    for (const auto &[kind, make] : pages) {
        SCOPED_TRACE(kind);
        QWidget *mark = push(make());
        ASSERT_NO_FATAL_FAILURE(addAndOpenByKeys(mark));
        m_navigator->removeRoute(mark);
        settle();
    }
}

} // namespace
