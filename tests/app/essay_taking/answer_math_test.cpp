// The math input of the answer editor: the arrow and bond rule after the four shorthand rules,
// live formatting and marking without the focus test, no shortcuts, the toolbar without Insert
// Image, Undo or Redo, one equation dialog at a time, the symbol panel and no run after close.

#include "essay_fixture.h"

#include "controls/editor_toolbar.h"
#include "providers/math_input_kit.h"
#include "richtext/controller.h"

#include <QLineEdit>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

class AnswerMath : public EssayTest
{
protected:
    TakeUnifiedEssayLarge *openAnswer()
    {
        storeAttempt(essayOnlyExam({{QStringLiteral("Write the reaction."), 4}}));
        openOverview();
        return openEditor(0);
    }
};

struct BondRow
{
    const char *name;
    const char *typed;
    const char *text;
    int caret;
};

class Bonds : public AnswerMath, public ::testing::WithParamInterface<BondRow>
{};

TEST_P(Bonds, TypedInputAfterThePause)
{
    TakeUnifiedEssayLarge *editor = openAnswer();
    ASSERT_NE(editor, nullptr);
    // Typed with the focus elsewhere: this editor does not test the focus.
    editor->controller()->replaceText(0, 0, QString::fromUtf8(GetParam().typed));
    m_format.advance(kFormatDelay - 1ms);
    EXPECT_EQ(editor->controller()->plainText(),
              QString::fromUtf8(GetParam().typed) + QLatin1Char('\n'));
    m_format.settle();
    EXPECT_EQ(editor->controller()->plainText(),
              QString::fromUtf8(GetParam().text) + QLatin1Char('\n'));
    EXPECT_EQ(editor->controller()->selection(), richtext::Selection::collapsed(GetParam().caret));
}

INSTANTIATE_TEST_SUITE_P(
    AnswerEditor, Bonds,
    ::testing::Values(BondRow{"TwoWayArrow", "A<->", "A↔", 2}, BondRow{"Arrow", "A->", "A→", 2},
                      BondRow{"HyphenThenArrow", "--> ", "--> ", 4},
                      BondRow{"HyphenBeforeArrow", "-->", "-→", 2},
                      BondRow{"SingleBond", "H-H", "H–H", 3},
                      BondRow{"DoubleSign", "C=C", "C≡C", 3}, BondRow{"HashSign", "C#N", "C≣N", 3},
                      BondRow{"SpaceBlocksTheBond", "a -b", "a -b", 4},
                      BondRow{"TooShort", "a-", "a-", 2},
                      BondRow{"SuperscriptComesFirst", "x^2 a->", "x2 a->", 2},
                      BondRow{"FractionStillWorks", "1/2 ", "\xef\xbf\xbc ", 1}),
    [](const ::testing::TestParamInfo<BondRow> &info) { return std::string(info.param.name); });

TEST_F(AnswerMath, NoShortcutsNoInsertImageAndUndoRedoGrey)
{
    TakeUnifiedEssayLarge *editor = openAnswer();
    ASSERT_NE(editor, nullptr);
    editor->editor()->setFocus();
    QTest::keyClick(editor->editor(), Qt::Key_Period, Qt::ControlModifier);
    EXPECT_FALSE(editor->kit()->superscriptMode());
    QTest::keyClick(editor->editor(), Qt::Key_Slash, Qt::ControlModifier);
    ManualTimers::settle();
    EXPECT_FALSE(m_navigator.isDialogOpen());
    CustomQuillToolbar *toolbar = editor->kit()->toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->button(QStringLiteral("Insert Image")), nullptr);
    ASSERT_NE(toolbar->button(QStringLiteral("Undo (Ctrl+Z)")), nullptr);
    EXPECT_FALSE(toolbar->button(QStringLiteral("Undo (Ctrl+Z)"))->isEnabled());
    EXPECT_FALSE(toolbar->button(QStringLiteral("Redo (Ctrl+Y)"))->isEnabled());
}

TEST_F(AnswerMath, OneEquationDialogAtATime)
{
    TakeUnifiedEssayLarge *editor = openAnswer();
    ASSERT_NE(editor, nullptr);
    CustomQuillToolbar *toolbar = editor->kit()->toolbar();
    toolbar->button(QStringLiteral("Fraction (Ctrl+/)"))->click();
    ManualTimers::settle();
    ASSERT_TRUE(m_navigator.isDialogOpen());
    const int depth = m_navigator.depth();
    toolbar->button(QStringLiteral("Fraction (Ctrl+/)"))->click();
    editor->kit()->openMatrixDialog();
    ManualTimers::settle();
    EXPECT_EQ(m_navigator.depth(), depth);
}

TEST_F(AnswerMath, TheSymbolPanelStartsHidden)
{
    TakeUnifiedEssayLarge *editor = openAnswer();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->symbolPanel()->isVisible());
    EXPECT_EQ(editor->symbolsButton()->toolTip(), QStringLiteral("Show symbols"));
    editor->symbolsButton()->click();
    EXPECT_TRUE(editor->symbolPanel()->isVisible());
    EXPECT_EQ(editor->symbolPanel()->width(), 300);
    EXPECT_EQ(editor->symbolsButton()->toolTip(), QStringLiteral("Hide symbols"));
}

TEST_F(AnswerMath, TextTypedInAModeIsMarkedAndNoRunComesAfterClose)
{
    TakeUnifiedEssayLarge *editor = openAnswer();
    ASSERT_NE(editor, nullptr);
    editor->kit()->toggleSuperscript();
    editor->controller()->replaceText(0, 0, QStringLiteral("2"));
    EXPECT_EQ(editor->controller()->attributesAt(0).value(QStringLiteral("sup")).toString(),
              QStringLiteral("sup"));
    editor->kit()->toggleSuperscript();

    editor->controller()->replaceText(1, 0, QStringLiteral(" a->"));
    ASSERT_TRUE(m_format.anyPending());
    editor->warning(); // unsaved: asks
    ManualTimers::settle();
    dialogButton(QStringLiteral("cancel"))->click();
    ManualTimers::settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(m_format.anyPending());
}

} // namespace
