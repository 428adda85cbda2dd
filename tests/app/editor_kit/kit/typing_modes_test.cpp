/*
 * Exercises the superscript and subscript typing modes on a hosted editor, mostly by comparing
 * whole documents, so a stray or lost mark fails a test. A host loads an exam, the test toggles a
 * mode on its kit, and text then enters by key, paste, symbol or question change. The controller's
 * document shows the result, next to the toolbar highlights and the kit's mode flags. The last two
 * tests follow stored marks through saving and through the read-only viewer.
 */
#include "kit_fixture.h"

#include "controls/editor_toolbar.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "providers/embed_data.h"
#include "providers/math_input_kit.h"
#include "providers/super_sub_typing.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"
#include "richtext/viewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QJsonObject kSup{{QStringLiteral("sup"), QStringLiteral("sup")}};
const QJsonObject kSub{{QStringLiteral("sub"), QStringLiteral("sub")}};

// Builds an expected one-line document: the runs in order, then a newline without attributes. A
// mark that leaks from the last run onto the line end therefore makes the comparison fail.
richtext::Delta line(std::initializer_list<std::pair<const char *, QJsonObject>> runs)
{
    richtext::Delta delta;
    for (const auto &[text, attributes] : runs) {
        delta.insert(QString::fromUtf8(text), attributes);
    }
    delta.insert(QStringLiteral("\n"));
    return delta;
}

// A missing button counts as not highlighted, so a misspelt tooltip would pass an EXPECT_FALSE.
// The toggle test also expects both of its tooltips to be highlighted at some step, which rules
// that out.
bool highlighted(const CustomQuillToolbar *toolbar, const char *tooltip)
{
    const QToolButton *button = toolbar->button(QString::fromUtf8(tooltip));
    return button && CustomQuillToolbar::isHighlighted(button);
}

Exam twoQuestions()
{
    return essayExam(
        {{storedLine(QStringLiteral("first")), 2}, {storedLine(QStringLiteral("x2 second")), 3}});
}

TEST(TypingModes, TypedTextIsMarkedWhileAModeIsOn)
{
    EssayHost host(essayExam({{QString(), 0}}));
    host.type(QStringLiteral("x"));
    host.kit().toggleSuperscript();
    EXPECT_TRUE(host.editor()->hasFocus());
    host.type(QStringLiteral("2"));
    host.kit().toggleSuperscript();
    host.type(QStringLiteral("+"));
    host.kit().toggleSubscript();
    host.type(QStringLiteral("ab"));
    EXPECT_EQ(host.controller().document(), line({{"x", {}}, {"2", kSup}, {"+", {}}, {"ab", kSub}}))
        << documentJson(host.controller()).toStdString();
}

TEST(TypingModes, ToggleFormatsTheSelectionAndSwitchesTheOtherModeOff)
{
    EssayHost host(essayExam({{storedLine(QStringLiteral("abcdef")), 1}}));
    const CustomQuillToolbar *toolbar = host.toolbar();
    EXPECT_FALSE(highlighted(toolbar, "Superscript (Ctrl+.)"));
    EXPECT_FALSE(highlighted(toolbar, "Subscript (Ctrl+,)"));

    // Offsets 1 to 3, the letters bcd. The selection is not set again below, so the three toggles
    // act on the same letters.
    host.controller().setSelection({1, 4});
    host.kit().toggleSuperscript();
    EXPECT_EQ(host.controller().document(), line({{"a", {}}, {"bcd", kSup}, {"ef", {}}}));
    EXPECT_TRUE(highlighted(toolbar, "Superscript (Ctrl+.)"));

    // Changing modes must replace the mark: bcd ends with sub alone, and superscript goes off
    // without a toggle of its own.
    host.kit().toggleSubscript();
    EXPECT_FALSE(host.kit().superscriptMode());
    EXPECT_TRUE(host.kit().subscriptMode());
    EXPECT_EQ(host.controller().document(), line({{"a", {}}, {"bcd", kSub}, {"ef", {}}}));
    EXPECT_FALSE(highlighted(toolbar, "Superscript (Ctrl+.)"));
    EXPECT_TRUE(highlighted(toolbar, "Subscript (Ctrl+,)"));

    host.kit().toggleSubscript();
    EXPECT_FALSE(host.kit().subscriptMode());
    EXPECT_EQ(host.controller().document(), line({{"abcdef", {}}}));
    EXPECT_FALSE(highlighted(toolbar, "Subscript (Ctrl+,)"));
}

TEST(TypingModes, PastedTextIsMarkedButEmbedsAreNot)
{
    EssayHost host(essayExam({{QString(), 0}}));
    host.kit().toggleSuperscript();
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    host.editor()->paste();
    EXPECT_EQ(host.controller().document(), line({{"abc", kSup}}));

    // An equation, table or picture inserted at the caret carries no mark.
    const int caret = host.controller().selection().base;
    // An embed takes one position: with the caret at 3, after abc, it lands there and the caret
    // goes to 4. Superscript is still on, so the missing mark is not due to a mode that ended.
    host.controller().replaceText(
        caret, 0,
        CustomBlockEmbed::fromData(kRootEmbed, {{QStringLiteral("raw"), QStringLiteral("sqrt2")}}),
        richtext::Selection::collapsed(caret + 1));
    const QList<richtext::Op> ops = host.controller().document().ops();
    ASSERT_EQ(ops.size(), 3);
    EXPECT_TRUE(ops[1].isEmbed());
    EXPECT_TRUE(ops[1].attributes().isEmpty());
}

TEST(TypingModes, LoadedQuestionsAreNeverMarkedAndTheModeStays)
{
    EssayHost host(twoQuestions());
    host.kit().toggleSuperscript();
    // Loading a question replaces the text while superscript is on. This must not count as typing,
    // or x2 second would come back marked.
    host.screen->next();
    ASSERT_EQ(host.screen->currentIndex(), 1);
    EXPECT_EQ(host.controller().document(), line({{"x2 second", {}}}));
    EXPECT_TRUE(host.kit().superscriptMode());
    host.screen->previous();
    EXPECT_EQ(host.controller().document(), line({{"first", {}}}));
}

TEST(TypingModes, OnlyTheSingleFieldEditorMarksWithoutFocus)
{
    // The essay editor: a palette symbol inserted while the score field has the focus.
    EssayHost essay(essayExam({{QString(), 0}}));
    essay.kit().toggleSuperscript();
    essay.screen->scoreField()->setFocus();
    // Checks the premise: with the focus still in the editor, the marked symbol below would say
    // nothing about marking without it.
    ASSERT_FALSE(essay.screen->questionFocus()->hasFocus());
    essay.kit().insertSymbol(QStringLiteral("π"));
    EXPECT_EQ(essay.controller().document(), line({{"π", kSup}}))
        << documentJson(essay.controller()).toStdString();

    // A field of a several-field editor is marked only while it has the focus (the insert
    // goes away from the caret, where the toggle left no style for typed text).
    FieldHost field;
    field.controller->setDocument(line({{"xy", {}}}));
    field.controller->setCaret(2);
    field.kit->toggleSuperscript();
    field.elsewhere->setFocus();
    field.controller->replaceText(0, 0, QStringLiteral("a"), richtext::Selection::collapsed(1));
    EXPECT_EQ(field.controller->document(), line({{"axy", {}}}))
        << documentJson(*field.controller).toStdString();
    // The mode outlasted the loss of focus: b, typed at caret 1, lands between a and xy and is
    // marked.
    field.editor->setFocus();
    field.type(QStringLiteral("b"));
    EXPECT_EQ(field.controller->document(), line({{"a", {}}, {"b", kSup}, {"xy", {}}}))
        << documentJson(*field.controller).toStdString();
}

TEST(TypingModes, LiveFormattingWhileAModeIsOnGivesBothMarks)
{
    EssayHost host(essayExam({{QString(), 0}}));
    host.type(QStringLiteral("H_"));
    host.kit().toggleSuperscript();
    host.type(QStringLiteral("2"));
    // Until the timers run, the text is H_ and a superscript 2. The formatter then drops the
    // underscore and adds sub while sup stays, although toggling one mode by hand switches the
    // other off.
    host.timers.settle();
    EXPECT_EQ(host.controller().document(),
              line({{"H", {}},
                    {"2",
                     {{QStringLiteral("sub"), QStringLiteral("sub")},
                      {QStringLiteral("sup"), QStringLiteral("sup")}}}}))
        << documentJson(host.controller()).toStdString();
}

TEST(TypingModes, StoredMarksTravelWithTheQuestion)
{
    const QString stored = line({{"x", {}}, {"2", kSup}, {"H", {}}, {"2", kSub}}).toJson();
    EssayHost host(essayExam({{stored, 4}}));
    EXPECT_EQ(host.controller().document(), line({{"x", {}}, {"2", kSup}, {"H", {}}, {"2", kSub}}));
    ASSERT_TRUE(host.screen->save());
    // Compares the JSON text itself, so loading and saving an unedited question must reproduce the
    // string exactly.
    EXPECT_EQ(host.screen->exam().essay->questions.at(0).question, stored);
}

TEST(TypingModes, ReadOnlyViewerDrawsStoredMarksAsSuperscriptAndSubscript)
{
    richtext::Viewer viewer;
    viewer.setStyleHook(supSubStyle);
    viewer.showDocument(line({{"x", {}}, {"2", kSup}, {"H", {}}, {"2", kSub}}));
    auto alignmentAt = [&viewer](int position) {
        QTextCursor cursor(viewer.document());
        // QTextCursor::charFormat() describes the character before the cursor, so the cursor goes
        // one past the wanted one: alignmentAt(1) sets position 2 and reads the first 2 of x2H2.
        cursor.setPosition(position + 1);
        return cursor.charFormat().verticalAlignment();
    };
    EXPECT_EQ(alignmentAt(0), QTextCharFormat::AlignNormal);
    EXPECT_EQ(alignmentAt(1), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(alignmentAt(2), QTextCharFormat::AlignNormal);
    EXPECT_EQ(alignmentAt(3), QTextCharFormat::AlignSubScript);
}

} // namespace
