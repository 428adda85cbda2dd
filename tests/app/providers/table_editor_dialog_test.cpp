/*
 * Drives the table editor dialog through its child widgets, looked up by object name, and checks
 * the grid, the validity state and the table it returns. Small helpers build a 2x2 table, press a
 * button or replace a field's text, so a test reads as a series of user steps. Two tests open the
 * dialog through a Navigator and wait on the returned task; the others construct the dialog
 * directly and read its result. The copied table lives outside the dialogs, so the fixture empties
 * that slot before and after each test.
 */
#include "providers/copied_table.h"
#include "providers/grid_limits.h"
#include "providers/table_editor_dialog.h"

#include "ui/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// Styles have the same 2x2 shape as the cells and start as defaults, so a later comparison with
// CellStyle{} reveals a changed style.
TableData table2x2(const QString &a, const QString &b, const QString &c, const QString &d)
{
    TableData t;
    t.rows = 2;
    t.cols = 2;
    t.cells = {QStringList{a, b}, QStringList{c, d}};
    t.styles = {QList<CellStyle>{CellStyle{}, CellStyle{}},
                QList<CellStyle>{CellStyle{}, CellStyle{}}};
    return t;
}

// The expectation records a missing widget but does not stop the test, so a null still reaches the
// caller; click and typeInto assert on it before use.
template<typename T> T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Looking for QAbstractButton covers push buttons and tool buttons alike. The enabled check
// matters because click() on a disabled button silently does nothing. A failed assertion returns
// from this helper only, not from the calling test.
void click(QWidget *parent, const char *name)
{
    auto *button = child<QAbstractButton>(parent, name);
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
}

void typeInto(QWidget *parent, const char *name, const QString &text)
{
    auto *field = child<QLineEdit>(parent, name);
    ASSERT_TRUE(field);
    // The old text is removed and the new one typed as key events, so the field's own input rules
    // apply. An empty text sends no keys and leaves the field empty.
    field->selectAll();
    field->del();
    QTest::keyClicks(field, text);
}

// Gives null when the current page is not a label, which lets a test check that a hint is in
// front.
QLabel *visibleHint(TableEditorDialog &dialog)
{
    auto *stack = dialog.findChild<QStackedWidget *>();
    return qobject_cast<QLabel *>(stack->currentWidget());
}

class TableEditorTest : public testing::Test
{
protected:
    void SetUp() override { copiedTable().reset(); }
    void TearDown() override { copiedTable().reset(); }
};

TEST_F(TableEditorTest, OkWithoutChangesGivesTheDefaultTableThroughTheNavigator)
{
    Navigator navigator;
    navigator.resize(1200, 800);
    auto *page = new QWidget;
    navigator.setRoot(page);
    navigator.show();

    auto task = showTableEditorDialog(page);
    // The dialog is already the current widget here, before anything has waited on the task.
    auto *dialog = qobject_cast<TableEditorDialog *>(navigator.currentWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(navigator.isDialogOpen());
    click(dialog, "ok");
    // The click comes first, because waiting before it would leave nobody to press the button.
    const std::optional<TableData> result = QCoro::waitFor(task);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->rows, 2);
    EXPECT_EQ(result->cols, 2);
    EXPECT_EQ(result->cells, (QList<QStringList>{{QString(), QString()}, {QString(), QString()}}));
    for (const auto &row : result->styles) {
        for (const CellStyle &style : row) {
            EXPECT_EQ(style, CellStyle{});
        }
    }
    EXPECT_FALSE(navigator.isDialogOpen());
}

TEST_F(TableEditorTest, CancelGivesNoResultAndLeavesTheGivenTableAlone)
{
    Navigator navigator;
    auto *page = new QWidget;
    navigator.setRoot(page);
    const TableData given = table2x2(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                     QStringLiteral("d"));
    auto task = showTableEditorDialog(page, given);
    auto *dialog = qobject_cast<TableEditorDialog *>(navigator.currentWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->cell(1, 0)->text(), QStringLiteral("c"));
    // One cell is edited before cancelling, so a dialog that wrote through to its caller's table
    // would be noticed below.
    dialog->cell(1, 0)->textEdit()->setPlainText(QStringLiteral("changed"));
    click(dialog, "cancel");
    EXPECT_FALSE(QCoro::waitFor(task).has_value());
    EXPECT_EQ(given.cells.at(1).at(0), QStringLiteral("c"));
}

TEST_F(TableEditorTest, DimensionControlsFollowTheTypedTexts)
{
    TableEditorDialog dialog(table2x2({}, {}, {}, {}));
    typeInto(&dialog, "rowsField", QStringLiteral("1"));
    EXPECT_FALSE(child<QToolButton>(&dialog, "rowsMinus")->isEnabled());
    EXPECT_EQ(dialog.gridRows(), 1);

    typeInto(&dialog, "rowsField", QString());
    EXPECT_FALSE(dialog.isValid());
    ASSERT_NE(visibleHint(dialog), nullptr);
    EXPECT_TRUE(visibleHint(dialog)->text().startsWith(
        QStringLiteral("Enter a valid number of rows & columns")));
    EXPECT_FALSE(child<QPushButton>(&dialog, "ok")->isEnabled());
    EXPECT_EQ(dialog.gridRows(), 1); // the grid keeps its cells

    // Plus on an empty field gives 1, as if it counted from 0, and makes the dialog valid again.
    click(&dialog, "rowsPlus");
    EXPECT_EQ(child<QLineEdit>(&dialog, "rowsField")->text(), QStringLiteral("1"));
    EXPECT_TRUE(dialog.isValid());

    typeInto(&dialog, "colsField", QStringLiteral("0"));
    EXPECT_FALSE(dialog.isValid());
    // Zero is refused, so the grid stays at its last valid width of 2.
    EXPECT_EQ(dialog.gridCols(), 2);

    // Only digits are taken.
    typeInto(&dialog, "colsField", QStringLiteral("3x"));
    // The x key is dropped and the 3 stays, so the field is valid and the grid grows from 2 to 3
    // columns.
    EXPECT_EQ(child<QLineEdit>(&dialog, "colsField")->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog.gridCols(), 3);
}

TEST_F(TableEditorTest, RowsAndColumnsAreCappedAndTheHintNamesTheCap)
{
    TableEditorDialog dialog(table2x2(QStringLiteral("keep"), {}, {}, {}));
    typeInto(&dialog, "rowsField", QString::number(maxGridRows));
    EXPECT_TRUE(dialog.isValid());
    EXPECT_EQ(dialog.gridRows(), maxGridRows);
    EXPECT_FALSE(child<QToolButton>(&dialog, "rowsPlus")->isEnabled());

    typeInto(&dialog, "rowsField", QString::number(maxGridRows + 1));
    EXPECT_FALSE(dialog.isValid());
    // Keys arrive one at a time, so the grid may have followed a shorter valid number on the way;
    // hence an upper bound and not an exact count.
    EXPECT_LE(dialog.gridRows(), maxGridRows); // nothing allocated beyond the cap
    const QString hint = visibleHint(dialog)->text();
    EXPECT_TRUE(hint.contains(QString::number(maxGridRows)));
    EXPECT_TRUE(hint.contains(QString::number(maxGridCols)));
    EXPECT_FALSE(child<QPushButton>(&dialog, "ok")->isEnabled());

    typeInto(&dialog, "rowsField", QStringLiteral("2"));
    typeInto(&dialog, "colsField", QString::number(maxGridCols + 1));
    EXPECT_FALSE(dialog.isValid());
    EXPECT_EQ(dialog.gridCols(), 2);
    // The top left cell is part of every valid grid size, so its text survives each resize above.
    EXPECT_EQ(dialog.cell(0, 0)->text(), QStringLiteral("keep"));

    // A copy with too large dimensions does nothing.
    click(&dialog, "copyTable");
    // click has asserted that the button is enabled, so it is the copy itself that refuses, and
    // the slot is still empty from SetUp.
    EXPECT_FALSE(copiedTable().has_value());
}

TEST_F(TableEditorTest, RegridKeepsStayingCellsAndForgetsRemovedOnes)
{
    TableEditorDialog dialog(table2x2(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                      QStringLiteral("d")));
    CellStyle bold;
    bold.bold = true;
    // Only d gets a style, so the test can follow both text and style of one cell through the
    // resize.
    dialog.cell(1, 1)->setStyle(bold);
    click(&dialog, "rowsPlus");
    click(&dialog, "colsPlus");
    ASSERT_EQ(dialog.gridRows(), 3);
    ASSERT_EQ(dialog.gridCols(), 3);
    EXPECT_EQ(dialog.cell(0, 0)->text(), QStringLiteral("a"));
    EXPECT_EQ(dialog.cell(1, 1)->text(), QStringLiteral("d"));
    EXPECT_TRUE(dialog.cell(1, 1)->style().bold);
    int fresh = 0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (r < 2 && c < 2) {
                continue;
            }
            EXPECT_TRUE(dialog.cell(r, c)->text().isEmpty());
            EXPECT_EQ(dialog.cell(r, c)->style(), CellStyle{});
            ++fresh;
        }
    }
    // A 3x3 grid has 9 cells and 4 of them were there before, which leaves 5 new ones.
    EXPECT_EQ(fresh, 5);
    dialog.cell(2, 2)->textEdit()->setPlainText(QStringLiteral("gone"));

    // Shrinking to 2x2 removes cell (2, 2) and growing back creates it anew. If the dialog merely
    // hid removed cells, "gone" would show up again.
    click(&dialog, "rowsMinus");
    click(&dialog, "colsMinus");
    click(&dialog, "rowsPlus");
    click(&dialog, "colsPlus");
    EXPECT_TRUE(dialog.cell(2, 2)->text().isEmpty());
    EXPECT_EQ(dialog.cell(0, 1)->text(), QStringLiteral("b"));
}

TEST_F(TableEditorTest, StyleRowChangesOnlyItsField)
{
    TableEditorDialog dialog(table2x2({}, {}, {}, {}));
    TableCellEditor *cell = dialog.cell(0, 1);
    // The buttons are searched below this cell and not below the dialog, so the click lands in the
    // style row of cell (0, 1).
    click(cell, "italic");
    click(cell, "alignCenter");
    auto *size = child<QToolButton>(cell, "fontSize");
    // The sizes are actions in the button's menu and can be triggered without opening it.
    QAction *size20 = size->menu()->findChild<QAction *>(QStringLiteral("fontSize20"));
    ASSERT_NE(size20, nullptr);
    size20->trigger();
    EXPECT_TRUE(cell->style().italic);
    EXPECT_FALSE(cell->style().bold);
    EXPECT_EQ(cell->style().align, TextAlign::Center);
    EXPECT_EQ(cell->style().fontSize, 20.0);
    EXPECT_TRUE(child<QToolButton>(cell, "italic")->property("active").toBool());
    EXPECT_TRUE(child<QToolButton>(cell, "alignCenter")->property("active").toBool());
    EXPECT_FALSE(child<QToolButton>(cell, "alignLeft")->property("active").toBool());
    click(cell, "italic");
    EXPECT_FALSE(cell->style().italic);
    EXPECT_EQ(dialog.cell(0, 0)->style(), CellStyle{});

    click(&dialog, "ok");
    ASSERT_TRUE(dialog.result().has_value());
    EXPECT_EQ(dialog.result()->styles.at(0).at(1).align, TextAlign::Center);
}

TEST_F(TableEditorTest, CopyKeepsTheMomentOfCopyingAndPasteReturnsIt)
{
    TableEditorDialog empty(table2x2({}, {}, {}, {}));
    click(&empty, "pasteTable"); // nothing copied: nothing happens
    EXPECT_FALSE(empty.result().has_value());
    EXPECT_TRUE(empty.isVisible() || !empty.result());

    TableEditorDialog first(table2x2(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                     QStringLiteral("4")));
    click(&first, "copyTable");
    ASSERT_TRUE(copiedTable().has_value());
    // Both changes come after the copy; neither may reach the slot, which has to hold values from
    // the moment of copying.
    click(first.cell(0, 0), "bold");
    first.cell(0, 0)->textEdit()->setPlainText(QStringLiteral("later"));

    // The second round shows that the first paste neither used up nor altered the copy.
    for (int i = 0; i < 2; ++i) {
        TableEditorDialog other(table2x2({}, {}, {}, {}));
        bool finished = false;
        QObject::connect(&other, &TableEditorDialog::finished, &other, [&] { finished = true; });
        click(&other, "pasteTable");
        // Paste finishes the dialog by itself, without OK, and its result is the copied table
        // instead of the dialog's own empty cells.
        EXPECT_TRUE(finished);
        ASSERT_TRUE(other.result().has_value());
        EXPECT_EQ(other.result()->cells.at(0).at(0), QStringLiteral("1"));
        EXPECT_FALSE(other.result()->styles.at(0).at(0).bold);
    }
    EXPECT_TRUE(copiedTable().has_value()); // pasting keeps the copy
}

TEST_F(TableEditorTest, TabCyclesThroughCellsAndEnterBreaksTheLine)
{
    TableEditorDialog dialog(table2x2({}, {}, {}, {}));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Focus is only reported for widgets in the active window, so the checks below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QApplication::processEvents(); // the first frame: the first cell takes the focus
    EXPECT_TRUE(dialog.cell(0, 0)->textEdit()->hasFocus());

    QTest::keyClick(dialog.cell(0, 0)->textEdit(), Qt::Key_Tab);
    EXPECT_TRUE(dialog.cell(0, 1)->textEdit()->hasFocus());
    EXPECT_TRUE(dialog.cell(0, 0)->text().isEmpty()); // no tab character typed
    dialog.cell(1, 1)->textEdit()->setFocus();
    // Tab in the last cell wraps round to the first.
    QTest::keyClick(dialog.cell(1, 1)->textEdit(), Qt::Key_Tab);
    EXPECT_TRUE(dialog.cell(0, 0)->textEdit()->hasFocus());

    bool finished = false;
    // Connected before the typing, so a Return that closed the dialog would be seen.
    QObject::connect(&dialog, &TableEditorDialog::finished, &dialog, [&] { finished = true; });
    QTest::keyClicks(dialog.cell(0, 0)->textEdit(), QStringLiteral("ab"));
    QTest::keyClick(dialog.cell(0, 0)->textEdit(), Qt::Key_Return);
    QTest::keyClicks(dialog.cell(0, 0)->textEdit(), QStringLiteral("c"));
    EXPECT_EQ(dialog.cell(0, 0)->text(), QStringLiteral("ab\nc"));
    EXPECT_FALSE(finished);
}

} // namespace
