#include "kit_fixture.h"

#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "providers/embed_data.h"
#include "providers/equation_dialog_frame.h"
#include "providers/keyboard_intents.h"
#include "providers/math_input_kit.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

const QList<Intent> kAllIntents = {
    Intent::IntegrationIntent,
    Intent::MatricIntent,
    Intent::RootInsertIntent,
    Intent::ToggleInsertFractionIntent,
    Intent::ToggleSubscriptIntent,
    Intent::ToggleSuperscriptIntent,
    Intent::ToggleNumberedListIntent,
    Intent::ToggleBulletListIntent,
    Intent::ToggleUnderlineIntent,
    Intent::ToggleItalicIntent,
    Intent::ToggleBoldIntent,
    Intent::RedoIntent,
    Intent::UndoIntent,
    Intent::PreviousQuestionIntent,
    Intent::NextQuestionIntent,
};

// A screen with a text field and a button, every intent bound to a recorder, and a widget
// outside the screen (as an in-window dialog is).
struct RecordingScreen
{
    QWidget window;
    QWidget *screen = nullptr;
    richtext::Editor *editor = nullptr;
    QPushButton *button = nullptr;
    QLineEdit *outside = nullptr;
    KeyMap *keyMap = nullptr;
    QList<Intent> fired;

    RecordingScreen()
    {
        auto *layout = new QVBoxLayout(&window);
        screen = new QWidget(&window);
        auto *screenLayout = new QVBoxLayout(screen);
        editor = new richtext::Editor(screen);
        button = new QPushButton(QStringLiteral("NEXT"), screen);
        screenLayout->addWidget(editor);
        screenLayout->addWidget(button);
        outside = new QLineEdit(&window);
        layout->addWidget(screen);
        layout->addWidget(outside);
        keyMap = new KeyMap(screen);
        for (Intent intent : kAllIntents) {
            keyMap->bind(intent, [this, intent] { fired.append(intent); });
        }
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        editor->setFocus();
    }
};

struct KeyRow
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::optional<Intent> intent;
};

class ShortcutTable : public testing::TestWithParam<KeyRow>
{};

TEST_P(ShortcutTable, CombinationRunsExactlyItsIntent)
{
    const KeyRow &row = GetParam();
    RecordingScreen host;
    QTest::keyClick(host.editor, row.key, row.modifiers);
    if (row.intent) {
        EXPECT_EQ(host.fired, QList<Intent>{*row.intent});
    } else {
        EXPECT_TRUE(host.fired.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    KeyMap, ShortcutTable,
    testing::Values(
        KeyRow{"CtrlPeriod", Qt::Key_Period, kCtrl, Intent::ToggleSuperscriptIntent},
        KeyRow{"CtrlComma", Qt::Key_Comma, kCtrl, Intent::ToggleSubscriptIntent},
        KeyRow{"CtrlSlash", Qt::Key_Slash, kCtrl, Intent::ToggleInsertFractionIntent},
        KeyRow{"CtrlShiftQuestion", Qt::Key_Question, kCtrlShift, Intent::RootInsertIntent},
        KeyRow{"CtrlM", Qt::Key_M, kCtrl, Intent::MatricIntent},
        KeyRow{"CtrlShiftI", Qt::Key_I, kCtrlShift, Intent::IntegrationIntent},
        KeyRow{"CtrlI", Qt::Key_I, kCtrl, Intent::ToggleItalicIntent},
        KeyRow{"CtrlB", Qt::Key_B, kCtrl, Intent::ToggleBoldIntent},
        KeyRow{"CtrlU", Qt::Key_U, kCtrl, Intent::ToggleUnderlineIntent},
        KeyRow{"CtrlZ", Qt::Key_Z, kCtrl, Intent::UndoIntent},
        KeyRow{"CtrlY", Qt::Key_Y, kCtrl, Intent::RedoIntent},
        // Unexpected modifiers and near misses do nothing.
        KeyRow{"CtrlAltPeriod", Qt::Key_Period, kCtrl | Qt::AltModifier, std::nullopt},
        KeyRow{"CtrlShiftPeriod", Qt::Key_Period, kCtrlShift, std::nullopt},
        KeyRow{"MetaPeriod", Qt::Key_Period, Qt::MetaModifier, std::nullopt},
        KeyRow{"CtrlMetaPeriod", Qt::Key_Period, kCtrl | Qt::MetaModifier, std::nullopt},
        KeyRow{"PlainPeriod", Qt::Key_Period, Qt::NoModifier, std::nullopt},
        KeyRow{"CtrlQuestionWithoutShift", Qt::Key_Question, kCtrl, std::nullopt},
        KeyRow{"CtrlShiftSlash", Qt::Key_Slash, kCtrlShift, std::nullopt},
        KeyRow{"CtrlAltI", Qt::Key_I, kCtrl | Qt::AltModifier, std::nullopt},
        KeyRow{"CtrlShiftM", Qt::Key_M, kCtrlShift, std::nullopt},
        KeyRow{"CtrlShiftZ", Qt::Key_Z, kCtrlShift, std::nullopt},
        // The arrow keys belong to the focused text field.
        KeyRow{"LeftInTextField", Qt::Key_Left, Qt::NoModifier, std::nullopt},
        KeyRow{"RightInTextField", Qt::Key_Right, Qt::NoModifier, std::nullopt}),
    [](const testing::TestParamInfo<KeyRow> &info) { return std::string(info.param.name); });

TEST(KeyMap, ArrowsMoveOnlyWhenNoTextFieldHasTheFocus)
{
    RecordingScreen host;
    host.button->setFocus();
    QTest::keyClick(host.button, Qt::Key_Right);
    QTest::keyClick(host.button, Qt::Key_Left);
    QTest::keyClick(host.button, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(host.button, Qt::Key_Left, Qt::KeypadModifier);
    EXPECT_EQ(host.fired, (QList<Intent>{Intent::NextQuestionIntent, Intent::PreviousQuestionIntent,
                                         Intent::PreviousQuestionIntent}));
}

TEST(KeyMap, KeysOutsideTheScreenAndUnboundIntentsDoNothing)
{
    RecordingScreen host;
    host.outside->setFocus();
    QTest::keyClick(host.outside, Qt::Key_Period, kCtrl);
    QTest::keyClick(host.outside, Qt::Key_M, kCtrl);
    EXPECT_TRUE(host.fired.isEmpty());

    QWidget screen;
    auto *field = new QLineEdit(&screen);
    KeyMap keyMap(&screen);
    bool ran = false;
    keyMap.bind(Intent::ToggleSuperscriptIntent, [&ran] { ran = true; });
    screen.show();
    QTest::keyClick(field, Qt::Key_Slash, kCtrl);
    EXPECT_FALSE(ran);
    QTest::keyClick(field, Qt::Key_Period, kCtrl);
    EXPECT_TRUE(ran);
}

TEST(KeyMap, FormattingShortcutsActOnTheActiveField)
{
    FieldHost host;
    KeyMap keyMap(&host.window);
    host.kit->bindShortcuts(keyMap);
    host.kit->bindFormattingShortcuts(keyMap);

    // Undo with nothing to undo leaves the focus where it is.
    host.elsewhere->setFocus();
    QTest::keyClick(host.elsewhere, Qt::Key_Z, kCtrl);
    EXPECT_TRUE(host.elsewhere->hasFocus());

    host.editor->setFocus();
    host.type(QStringLiteral("word"));
    host.controller->setSelection({0, 4});
    QTest::keyClick(host.editor, Qt::Key_I, kCtrlShift);
    EXPECT_FALSE(host.controller->selectionStyle().contains(QStringLiteral("italic")));
    QTest::keyClick(host.editor, Qt::Key_I, kCtrl);
    EXPECT_EQ(host.controller->selectionStyle().value(QStringLiteral("italic")), QJsonValue(true));
    QTest::keyClick(host.editor, Qt::Key_I, kCtrl);
    EXPECT_FALSE(host.controller->selectionStyle().contains(QStringLiteral("italic")));
    QTest::keyClick(host.editor, Qt::Key_B, kCtrl);
    QTest::keyClick(host.editor, Qt::Key_U, kCtrl);
    EXPECT_EQ(host.controller->selectionStyle(),
              (QJsonObject{{QStringLiteral("bold"), true}, {QStringLiteral("underline"), true}}));

    const QJsonObject bold{{QStringLiteral("bold"), true}};
    const QJsonObject boldUnderlined{{QStringLiteral("bold"), true},
                                     {QStringLiteral("underline"), true}};
    host.elsewhere->setFocus();
    QTest::keyClick(host.elsewhere, Qt::Key_Z, kCtrl);
    EXPECT_TRUE(host.editor->hasFocus()) << "a step undone gives the field the focus";
    EXPECT_EQ(host.controller->document(),
              richtext::Delta().insert(QStringLiteral("word"), bold).insert(QStringLiteral("\n")));
    QTest::keyClick(host.editor, Qt::Key_Y, kCtrl);
    EXPECT_EQ(host.controller->document(), richtext::Delta()
                                               .insert(QStringLiteral("word"), boldUnderlined)
                                               .insert(QStringLiteral("\n")));
}

TEST(EssayEditorShortcuts, TypingModeKeysToggleAndTypeNothing)
{
    EssayHost host(essayExam({{QString(), 0}}));
    QTest::keyClick(host.editor(), Qt::Key_Period, kCtrl);
    EXPECT_TRUE(host.kit().superscriptMode());
    QTest::keyClick(host.editor(), Qt::Key_Comma, kCtrl);
    EXPECT_FALSE(host.kit().superscriptMode());
    EXPECT_TRUE(host.kit().subscriptMode());
    QTest::keyClick(host.editor(), Qt::Key_Comma, kCtrl);
    EXPECT_FALSE(host.kit().subscriptMode());
    EXPECT_EQ(host.controller().plainText(), QStringLiteral("\n"));
    QTest::keyClick(host.editor(), Qt::Key_Period, kCtrl | Qt::MetaModifier);
    EXPECT_FALSE(host.kit().superscriptMode());
}

TEST(EssayEditorShortcuts, ArrowKeysMoveBetweenQuestionsOnlyOutsideTheFields)
{
    EssayHost host(essayExam(
        {{storedLine(QStringLiteral("first")), 2}, {storedLine(QStringLiteral("second")), 3}}));
    QTest::keyClick(host.editor(), Qt::Key_Left);
    EXPECT_EQ(host.screen->currentIndex(), 0);
    EXPECT_EQ(host.controller().selection(), richtext::Selection::collapsed(4));

    host.screen->setFocus();
    QTest::keyClick(host.screen, Qt::Key_Right);
    EXPECT_EQ(host.screen->currentIndex(), 1);
    EXPECT_EQ(host.controller().plainText(), QStringLiteral("second\n"));

    host.screen->scoreField()->setFocus();
    QTest::keyClick(host.screen->scoreField(), Qt::Key_Left);
    EXPECT_EQ(host.screen->currentIndex(), 1);

    host.screen->setFocus();
    QTest::keyClick(host.screen, Qt::Key_Left);
    EXPECT_EQ(host.screen->currentIndex(), 0);
}

TEST(EssayEditorShortcuts, KeysInsideADialogDoNotReachTheEditor)
{
    EssayHost host(essayExam({{QString(), 0}}));
    auto chooser = host.kit().chooseFontSize();
    QWidget *dialog = host.navigator.currentWidget();
    ASSERT_TRUE(host.navigator.isDialogOpen());
    QTest::keyClick(dialog, Qt::Key_Period, kCtrl);
    EXPECT_FALSE(host.kit().superscriptMode());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCoro::waitFor(chooser);
    EXPECT_FALSE(host.navigator.isDialogOpen());
}

// The title of the equation dialog on top, or nothing.
QString openDialogTitle(const Navigator &navigator)
{
    auto *dialog = qobject_cast<EquationDialog *>(navigator.currentWidget());
    if (!dialog) {
        return {};
    }
    const auto *title = dialog->findChild<QLabel *>(QStringLiteral("title"));
    return title ? title->text() : QString();
}

void cancelDialog(const Navigator &navigator)
{
    QWidget *dialog = navigator.currentWidget();
    ASSERT_NE(dialog, nullptr);
    auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("cancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
}

TEST(EssayEditorShortcuts, EquationDialogKeysOpenTheirDialogs)
{
    struct Row
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *title;
    };
    const QList<Row> rows = {
        {Qt::Key_Slash, kCtrl, "Insert Fraction"},
        {Qt::Key_Question, kCtrlShift, "Insert Root"},
        {Qt::Key_M, kCtrl, "Insert Matrix/Vector"},
        {Qt::Key_I, kCtrlShift, "Insert Integral"},
    };
    EssayHost host(essayExam({{QString(), 0}}));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title);
        host.editor()->setFocus();
        QTest::keyClick(host.editor(), row.key, row.modifiers);
        EXPECT_EQ(openDialogTitle(host.navigator), QString::fromUtf8(row.title));
        EXPECT_TRUE(host.kit().dialogOpen());
        cancelDialog(host.navigator);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !host.kit().dialogOpen(); }, 2000));
        EXPECT_FALSE(host.navigator.isDialogOpen());
    }
    // Ctrl+I is no integral in this editor, and types nothing either.
    QTest::keyClick(host.editor(), Qt::Key_I, kCtrl);
    EXPECT_FALSE(host.navigator.isDialogOpen());
}

TEST(EssayEditorShortcuts, OneEquationDialogAtATime)
{
    EssayHost host(essayExam({{QString(), 0}}));
    QTest::keyClick(host.editor(), Qt::Key_M, kCtrl);
    ASSERT_EQ(openDialogTitle(host.navigator), QStringLiteral("Insert Matrix/Vector"));
    const int depth = host.navigator.depth();

    // Neither the key pressed in the dialog nor a request from elsewhere opens a second one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Slash, kCtrl);
    host.kit().openFractionDialog();
    QTest::mouseClick(host.toolbar()->button(QStringLiteral("Root (Ctrl+Shift+?)")),
                      Qt::LeftButton);
    QTest::qWait(1);
    EXPECT_EQ(host.navigator.depth(), depth);
    EXPECT_EQ(openDialogTitle(host.navigator), QStringLiteral("Insert Matrix/Vector"));

    cancelDialog(host.navigator);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.kit().dialogOpen(); }, 2000));
    host.editor()->setFocus();
    QTest::keyClick(host.editor(), Qt::Key_Slash, kCtrl);
    EXPECT_EQ(openDialogTitle(host.navigator), QStringLiteral("Insert Fraction"));
}

TEST(EssayEditorShortcuts, ToolbarDialogInsertsIntoTheQuestionField)
{
    EssayHost host(essayExam({{storedLine(QStringLiteral("ab")), 1}}));
    host.controller().setCaret(1);
    QTest::mouseClick(host.toolbar()->button(QStringLiteral("Fraction (Ctrl+/)")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.navigator.isDialogOpen(); }, 2000));
    QWidget *dialog = host.navigator.currentWidget();
    auto *numerator = dialog->findChild<QLineEdit *>(QStringLiteral("numerator"));
    auto *denominator = dialog->findChild<QLineEdit *>(QStringLiteral("denominator"));
    ASSERT_TRUE(numerator && denominator);
    EXPECT_TRUE(numerator->hasFocus()) << "typing goes into the dialog, not the field beneath";
    QTest::keyClicks(numerator, QStringLiteral("1"));
    denominator->setText(QStringLiteral("2"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("insert")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.kit().dialogOpen(); }, 2000));

    const QList<richtext::Op> ops = host.controller().document().ops();
    ASSERT_EQ(ops.size(), 3) << documentJson(host.controller()).toStdString();
    ASSERT_TRUE(ops[1].isEmbed());
    EXPECT_EQ(ops[1].embed().type, kFractionEmbed);
    EXPECT_EQ(host.controller().selection(), richtext::Selection::collapsed(2));
    EXPECT_EQ(host.screen->exam().essay->questions.at(0).question, storedLine(QStringLiteral("ab")))
        << "nothing is stored before the question is saved";
}

TEST(KeyMap, ListShortcutsToggleTheLineLikeTheToolbar)
{
    FieldHost host;
    KeyMap keyMap(&host.window);
    host.kit->bindFormattingShortcuts(keyMap);
    host.type(QStringLiteral("item"));
    const QString list = QStringLiteral("list");
    // Shift+8 as a US keyboard reports it, then as the digit key.
    QTest::keyClick(host.editor, Qt::Key_Asterisk, kCtrlShift);
    EXPECT_EQ(host.controller->selectionStyle().value(list), QJsonValue(QStringLiteral("bullet")));
    QTest::keyClick(host.editor, Qt::Key_8, kCtrlShift);
    EXPECT_FALSE(host.controller->selectionStyle().contains(list));
    QTest::keyClick(host.editor, Qt::Key_Ampersand, kCtrlShift);
    EXPECT_EQ(host.controller->selectionStyle().value(list), QJsonValue(QStringLiteral("ordered")));
    EXPECT_EQ(host.controller->plainText(), QStringLiteral("item\n"));
}

TEST(KeyMap, AnswerEditorBindsOnlyTheTypingModes)
{
    Navigator navigator;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *controller = new richtext::Controller(page);
    auto *focusNode = new richtext::FocusNode(page);
    auto *editor = new richtext::Editor(page);
    editor->setController(controller);
    focusNode->attach(editor);
    layout->addWidget(editor);
    auto *kit = new MathInputKit(page);
    kit->registerQuillController(controller, focusNode);
    auto *keyMap = new KeyMap(page);
    kit->bindTypingModeShortcuts(*keyMap);
    navigator.setRoot(page);
    navigator.show();
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    editor->setFocus();

    QTest::keyClick(editor, Qt::Key_Slash, kCtrl);
    QTest::keyClick(editor, Qt::Key_M, kCtrl);
    EXPECT_FALSE(navigator.isDialogOpen());
    QTest::keyClick(editor, Qt::Key_Period, kCtrl);
    EXPECT_TRUE(kit->superscriptMode());
    QTest::keyClick(editor, Qt::Key_Comma, kCtrl);
    EXPECT_TRUE(kit->subscriptMode());
}

} // namespace
