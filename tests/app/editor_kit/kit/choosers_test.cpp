#include "kit_fixture.h"

#include "controls/editor_toolbar.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "providers/embed_data.h"
#include "providers/math_input_kit.h"
#include "providers/table_editor_dialog.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

enum class Chooser { FontSize, Background, TextColor };

QCoro::Task<> open(MathInputKit &kit, Chooser chooser)
{
    switch (chooser) {
    case Chooser::FontSize:
        return kit.chooseFontSize();
    case Chooser::Background:
        return kit.chooseBackgroundColor();
    case Chooser::TextColor:
        return kit.chooseTextColor();
    }
    return kit.chooseFontSize();
}

QString titleOf(Chooser chooser)
{
    switch (chooser) {
    case Chooser::FontSize:
        return QStringLiteral("Select Font Size");
    case Chooser::Background:
        return QStringLiteral("Select Background Color");
    case Chooser::TextColor:
        return QStringLiteral("Select Text Color");
    }
    return {};
}

QAbstractButton *entry(QWidget *dialog, const QString &name)
{
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->text() == name || button->accessibleName() == name) {
            return button;
        }
    }
    return nullptr;
}

bool showsText(QWidget *dialog, const QString &text)
{
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

struct ChoiceRow
{
    const char *name;
    Chooser chooser;
    const char *entry;
    QJsonObject before;
    QJsonObject after;
};

class Choosers : public testing::TestWithParam<ChoiceRow>
{};

TEST_P(Choosers, ChoiceFormatsTheSelectionAndFocusesTheField)
{
    const ChoiceRow &row = GetParam();
    const QString stored = richtext::Delta()
                               .insert(QStringLiteral("word"), row.before)
                               .insert(QStringLiteral("\n"))
                               .toJson();
    EssayHost host(essayExam({{stored, 1}}));
    host.controller().setSelection({0, 4});
    host.screen->scoreField()->setFocus();

    QCoro::Task<> task = open(host.kit(), row.chooser);
    QWidget *dialog = host.navigator.currentWidget();
    ASSERT_TRUE(host.navigator.isDialogOpen());
    EXPECT_TRUE(showsText(dialog, titleOf(row.chooser)));
    QAbstractButton *button = entry(dialog, QString::fromUtf8(row.entry));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoro::waitFor(task);

    EXPECT_FALSE(host.navigator.isDialogOpen());
    EXPECT_EQ(
        host.controller().document(),
        richtext::Delta().insert(QStringLiteral("word"), row.after).insert(QStringLiteral("\n")))
        << documentJson(host.controller()).toStdString();
    EXPECT_TRUE(host.editor()->hasFocus());
}

QJsonObject attr(const char *key, const char *value)
{
    return {{QString::fromUtf8(key), QString::fromUtf8(value)}};
}

INSTANTIATE_TEST_SUITE_P(
    MathInputKit, Choosers,
    testing::Values(
        ChoiceRow{"NormalSizeRemovesSize", Chooser::FontSize, "normal", attr("size", "large"), {}},
        ChoiceRow{"HugeIsStored", Chooser::FontSize, "huge", {}, attr("size", "huge")},
        ChoiceRow{"SmallReplacesLarge", Chooser::FontSize, "small", attr("size", "large"),
                  attr("size", "small")},
        ChoiceRow{"TransparentRemovesBackground",
                  Chooser::Background,
                  "transparent",
                  attr("background", "#fff9c4"),
                  {}},
        ChoiceRow{"LightYellowBackground",
                  Chooser::Background,
                  "light yellow",
                  {},
                  attr("background", "#fff9c4")},
        ChoiceRow{"LightGreyBackground",
                  Chooser::Background,
                  "light grey",
                  {},
                  attr("background", "#e0e0e0")},
        ChoiceRow{"RedText", Chooser::TextColor, "red", {}, attr("color", "#f44336")},
        ChoiceRow{"BlackReplacesBlue", Chooser::TextColor, "black", attr("color", "#2196f3"),
                  attr("color", "#000000")}),
    [](const testing::TestParamInfo<ChoiceRow> &info) { return std::string(info.param.name); });

TEST(ChooserDialogs, OfferTheirEntriesInOrder)
{
    EXPECT_EQ(fontSizeChoices(), (QStringList{QStringLiteral("small"), QStringLiteral("normal"),
                                              QStringLiteral("large"), QStringLiteral("huge")}));
    QStringList backgrounds;
    for (const Swatch &swatch : backgroundSwatches()) {
        backgrounds.append(swatch.color.alpha() == 0 ? QStringLiteral("transparent")
                                                     : swatch.color.name());
    }
    EXPECT_EQ(backgrounds, (QStringList{QStringLiteral("transparent"), QStringLiteral("#fff9c4"),
                                        QStringLiteral("#bbdefb"), QStringLiteral("#c8e6c9"),
                                        QStringLiteral("#ffe0b2"), QStringLiteral("#f8bbd0"),
                                        QStringLiteral("#e0e0e0")}));
    QStringList texts;
    for (const Swatch &swatch : textColorSwatches()) {
        texts.append(swatch.color.name());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("#000000"), QStringLiteral("#f44336"),
                                  QStringLiteral("#2196f3"), QStringLiteral("#4caf50"),
                                  QStringLiteral("#ff9800"), QStringLiteral("#9c27b0"),
                                  QStringLiteral("#795548"), QStringLiteral("#9e9e9e")}));
}

TEST(ChooserDialogs, TapOutsideChangesNothingAndStillFocusesTheField)
{
    const QString stored = richtext::Delta()
                               .insert(QStringLiteral("word"), attr("size", "large"))
                               .insert(QStringLiteral("\n"))
                               .toJson();
    for (Chooser chooser : {Chooser::FontSize, Chooser::Background, Chooser::TextColor}) {
        SCOPED_TRACE(titleOf(chooser).toStdString());
        EssayHost host(essayExam({{stored, 1}}));
        const richtext::Delta before = host.controller().document();
        host.controller().setSelection({0, 4});
        host.screen->scoreField()->setFocus();
        QCoro::Task<> task = open(host.kit(), chooser);
        QWidget *dialog = host.navigator.currentWidget();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->parentWidget(), nullptr);
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        QCoro::waitFor(task);
        EXPECT_FALSE(host.navigator.isDialogOpen());
        EXPECT_EQ(host.controller().document(), before);
        EXPECT_TRUE(host.editor()->hasFocus());
    }
}

TEST(InsertTable, CancelChangesNothingAndOkPutsTheTableBehindTheCaret)
{
    EssayHost host(essayExam({{storedLine(QStringLiteral("ab")), 1}}));
    host.controller().setCaret(1);
    const richtext::Delta before = host.controller().document();

    QCoro::Task<> cancelled = host.kit().insertTable();
    auto *dialog = qobject_cast<TableEditorDialog *>(host.navigator.currentWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(entry(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    QCoro::waitFor(cancelled);
    EXPECT_EQ(host.controller().document(), before);
    EXPECT_EQ(host.controller().selection(), richtext::Selection::collapsed(1));

    QCoro::Task<> confirmed = host.kit().insertTable();
    dialog = qobject_cast<TableEditorDialog *>(host.navigator.currentWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(entry(dialog, QStringLiteral("OK")), Qt::LeftButton);
    QCoro::waitFor(confirmed);
    const QList<richtext::Op> ops = host.controller().document().ops();
    ASSERT_EQ(ops.size(), 3) << documentJson(host.controller()).toStdString();
    EXPECT_EQ(ops[0].text(), QStringLiteral("a"));
    ASSERT_TRUE(ops[1].isEmbed());
    EXPECT_EQ(ops[1].embed().type, kTableEmbed);
    const std::optional<TableData> table = TableData::fromJsonText(ops[1].embed().dataText());
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->rows, 2);
    EXPECT_EQ(host.controller().selection(), richtext::Selection::collapsed(2));
    EXPECT_TRUE(host.editor()->hasFocus());
}

TEST(InsertImage, PicturePutBehindTheCaretAndTheFocusGivenBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("graph.png"));
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));

    EssayHost host(essayExam({{storedLine(QStringLiteral("ab")), 1}}));
    const richtext::Delta before = host.controller().document();
    host.controller().setCaret(1);
    host.screen->scoreField()->setFocus();
    host.kit().setImagePicker([]() -> QCoro::Task<std::optional<QString>> { co_return {}; });
    QCoro::waitFor(host.kit().insertImage());
    EXPECT_EQ(host.controller().document(), before) << "nothing picked";
    EXPECT_TRUE(host.editor()->hasFocus());

    host.screen->scoreField()->setFocus();
    host.kit().setImagePicker([path]() -> QCoro::Task<std::optional<QString>> { co_return path; });
    QCoro::waitFor(host.kit().insertImage());
    const QList<richtext::Op> ops = host.controller().document().ops();
    ASSERT_EQ(ops.size(), 3) << documentJson(host.controller()).toStdString();
    ASSERT_TRUE(ops[1].isEmbed());
    EXPECT_EQ(ops[1].embed().type, kImageEmbed);
    EXPECT_EQ(host.controller().selection(), richtext::Selection::collapsed(2));
    EXPECT_TRUE(host.editor()->hasFocus());
}

TEST(KitToolbar, ChooserOpenedFromTheToolbarKeepsTheFocus)
{
    EssayHost host(essayExam({{storedLine(QStringLiteral("word")), 1}}));
    QTest::mouseClick(host.toolbar()->button(QStringLiteral("Font Size")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.navigator.isDialogOpen(); }, 2000));
    QWidget *dialog = host.navigator.currentWidget();
    QWidget *focus = QApplication::focusWidget();
    EXPECT_FALSE(host.editor()->hasFocus());
    EXPECT_TRUE(focus && (focus == dialog->parentWidget() || dialog->isAncestorOf(focus)));
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(host.navigator.isDialogOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.editor()->hasFocus(); }, 2000));
}

TEST(KitToolbar, StartsWithAutoFormatOnAndFollowsItsToggle)
{
    EssayHost host(essayExam({{QString(), 0}}));
    QToolButton *autoFormat = host.toolbar()->button(QStringLiteral("Auto-format ON"));
    ASSERT_NE(autoFormat, nullptr);
    EXPECT_TRUE(CustomQuillToolbar::isHighlighted(autoFormat));
    EXPECT_EQ(host.toolbar()->button(QStringLiteral("Undo (Ctrl+Z)"))->isEnabled(), false);

    QTest::mouseClick(autoFormat, Qt::LeftButton);
    EXPECT_FALSE(host.kit().autoFormat());
    QToolButton *off = host.toolbar()->button(QStringLiteral("Auto-format OFF"));
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(CustomQuillToolbar::isHighlighted(off));
    EXPECT_TRUE(host.editor()->hasFocus());

    QTest::mouseClick(host.toolbar()->button(QStringLiteral("Superscript (Ctrl+.)")),
                      Qt::LeftButton);
    EXPECT_TRUE(host.kit().superscriptMode());
    EXPECT_TRUE(CustomQuillToolbar::isHighlighted(
        host.toolbar()->button(QStringLiteral("Superscript (Ctrl+.)"))));
}

} // namespace
