/*
 * Checks how a table embedded in a rich text document becomes plain text, is laid out as a view
 * and is edited through the dialog. The first tests use the embed builder and the view on their
 * own. The fixture holds a short document with one table, taps it, answers the dialog and then
 * reads the controller's document and caret. The event loop has to run between these steps, since
 * the dialog and its result arrive asynchronously. An embed takes up one position in the text, and
 * the offsets used here rely on that.
 */
#include "providers/table_editor_dialog.h"
#include "providers/table_embed.h"

#include "richtext/controller.h"
#include "ui/navigator.h"

#include <QJsonDocument>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TableData makeTable(QList<QStringList> cells)
{
    TableData t;
    t.rows = int(cells.size());
    // The first row sets the column count, so callers pass rows of equal length; without rows it
    // is 0.
    t.cols = cells.isEmpty() ? 0 : int(cells.first().size());
    t.cells = cells;
    for (const QStringList &row : cells) {
        t.styles << QList<CellStyle>(row.size(), CellStyle{});
    }
    return t;
}

TEST(TableEmbed, PlainTextJoinsCellsByTabsAndRowsByLineFeeds)
{
    TableEmbedBuilder builder;
    const auto embed = makeTableEmbed(makeTable(
        {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}}));
    EXPECT_EQ(builder.toPlainText(embed), QStringLiteral("a\tb\nc\td"));
    const auto broken = makeTableEmbed(makeTable(
        {{QStringLiteral("two\nlines"), QStringLiteral("tab\there"), QStringLiteral("cr\rx")}}));
    // Line feeds, tabs and carriage returns inside a cell turn into spaces, so they cannot be
    // mistaken for the separators between cells and rows.
    EXPECT_EQ(builder.toPlainText(broken), QStringLiteral("two lines\ttab here\tcr x"));
    // Data that cannot be read as a table falls back to the embed's type in angle brackets.
    EXPECT_EQ(builder.toPlainText(richtext::Embed(QStringLiteral("table"), QStringLiteral("nope"))),
              QStringLiteral("<table>"));
}

TEST(TableEmbed, ViewSizesColumnsToTheirWidestCellAndRowsToTheirTallest)
{
    TableData data = makeTable({{QStringLiteral("x"), QStringLiteral("short")},
                                {QStringLiteral("a much longer cell"), QStringLiteral("1\n2")}});
    data.styles[0][1].fontSize = 28;
    StyledTableView view(data);
    EXPECT_DOUBLE_EQ(view.cellRect(0, 0).width(), view.cellRect(1, 0).width());
    // The long cell below x widens column 0. The factor 0.5 leaves room for "short", which is set
    // in the larger font size 28.
    EXPECT_GT(view.cellRect(0, 0).width(), view.cellRect(0, 1).width() * 0.5);
    EXPECT_DOUBLE_EQ(view.cellRect(0, 0).height(), view.cellRect(0, 1).height());
    EXPECT_GT(view.cellRect(0, 0).height(), 28); // the larger font sets the row's height
    // This cell has two lines of text; the factor 0.9 allows for small differences in font
    // metrics.
    EXPECT_GT(view.cellRect(1, 1).height(), 2 * QFontMetricsF(QFont()).height() * 0.9);
    EXPECT_EQ(view.cursorShape(), Qt::PointingHandCursor);
    EXPECT_GE(view.size().width(), view.cellRect(1, 1).right());
    EXPECT_GE(view.size().height(), view.cellRect(1, 1).bottom());

    // A grid shorter than its dimensions draws the missing cells empty.
    TableData shortGrid = data;
    // The row count still says 2 while only one row of cells and styles is left.
    shortGrid.cells.removeLast();
    shortGrid.styles.removeLast();
    StyledTableView partial(shortGrid);
    EXPECT_GT(partial.cellRect(1, 1).height(), 0);
}

class TableTapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_navigator.resize(1000, 700);
        m_page = new QWidget;
        m_navigator.setRoot(m_page);
        // The positions are a 0, b 1, the table 2, c 3, d 4 and the line break 5. As operations
        // they are text, embed and text, so the table is operation 1.
        richtext::Delta document;
        document.insert(QStringLiteral("ab"));
        document.insert(makeTableEmbed(makeTable({{QStringLiteral("old")}})));
        document.insert(QStringLiteral("cd\n"));
        // The page is the controller's parent, so a test can find the controller through the page
        // and delete it.
        m_controller = new richtext::Controller(document, m_page);
    }

    void tapTable()
    {
        // Built by hand to match the table in the document: operation 1, at position 2.
        richtext::EmbedContext context;
        context.embed = m_controller->document().ops().at(1).embed();
        context.position = 2;
        context.controller = m_controller;
        context.widget = m_page;
        auto view = TableEmbedBuilder().build(context);
        ASSERT_NE(std::dynamic_pointer_cast<StyledTableView>(view), nullptr);
        // The local view pointer ends with this helper, before the dialog is answered, so the edit
        // cannot count on the caller keeping the view.
        view->tap(context);
    }

    TableEditorDialog *openDialog()
    {
        // One turn of the event loop lets the dialog open. The cast gives null when another widget
        // is on top.
        QTest::qWait(0);
        return qobject_cast<TableEditorDialog *>(m_navigator.currentWidget());
    }

    Navigator m_navigator;
    QWidget *m_page = nullptr;
    richtext::Controller *m_controller = nullptr;
};

TEST_F(TableTapTest, OkReplacesTheTableInPlaceAndPutsTheCaretAfterIt)
{
    tapTable();
    TableEditorDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->cell(0, 0)->text(), QStringLiteral("old"));
    dialog->cell(0, 0)->textEdit()->setPlainText(QStringLiteral("new"));
    dialog->findChild<QPushButton *>(QStringLiteral("ok"))->click();
    // The click only finishes the dialog; the document is changed once the waiting code resumes in
    // the event loop.
    QTest::qWait(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_controller->plainText(),
              QStringLiteral("ab") + richtext::kObjectReplacementChar + QStringLiteral("cd\n"));
    const richtext::Op &op = m_controller->document().ops().at(1);
    ASSERT_TRUE(op.isEmbed());
    EXPECT_EQ(TableEmbedBuilder().toPlainText(op.embed()), QStringLiteral("new"));
    // The new table is still at position 2 and is one position long, so the caret after it is at
    // 3.
    EXPECT_EQ(m_controller->selection(), richtext::Selection::collapsed(3));
}

// The tables of the document, in order, by their plain text.
QStringList tablesIn(const richtext::Controller &controller)
{
    QStringList tables;
    for (const richtext::Op &op : controller.document().ops()) {
        if (op.isEmbed()) {
            tables << TableEmbedBuilder().toPlainText(op.embed());
        }
    }
    return tables;
}

TEST_F(TableTapTest, TextTypedBeforeTheTableWhileItIsEditedStillReplacesThatTable)
{
    // A second, equal table later on: the edit must land on the tapped one.
    m_controller->replaceText(5, 0, makeTableEmbed(makeTable({{QStringLiteral("old")}})));
    tapTable();
    TableEditorDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Meanwhile the document shifts: text typed at the start, a live-formatting replacement
    // just before the table.
    m_controller->replaceText(0, 0, QStringLiteral("x^2 "));
    // The first insertion moves the table from 2 to 6, and replacing three characters by one moves
    // it back to 4. The caret therefore ends at 5.
    m_controller->replaceText(0, 3, QStringLiteral("y"));
    dialog->cell(0, 0)->textEdit()->setPlainText(QStringLiteral("new"));
    dialog->findChild<QPushButton *>(QStringLiteral("ok"))->click();
    QTest::qWait(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_controller->plainText(),
              QStringLiteral("y ab") + richtext::kObjectReplacementChar + QStringLiteral("cd") +
                  richtext::kObjectReplacementChar + QStringLiteral("\n"));
    // Both tables held the same text, so only the order shows that the tapped one was replaced and
    // not its twin.
    EXPECT_EQ(tablesIn(*m_controller), (QStringList{QStringLiteral("new"), QStringLiteral("old")}));
    EXPECT_EQ(m_controller->selection(), richtext::Selection::collapsed(5));
}

TEST_F(TableTapTest, ATableDeletedMeanwhileComesBackAsANewTableAtTheCaret)
{
    tapTable();
    TableEditorDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    m_controller->replaceText(2, 1, QString()); // the tapped table is deleted
    // After the deletion the text is "abcd", so 4 is the end of the line; the new table goes there
    // and the caret moves to 5.
    m_controller->setCaret(4);
    dialog->cell(0, 0)->textEdit()->setPlainText(QStringLiteral("new"));
    dialog->findChild<QPushButton *>(QStringLiteral("ok"))->click();
    QTest::qWait(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_controller->plainText(),
              QStringLiteral("abcd") + richtext::kObjectReplacementChar + QStringLiteral("\n"));
    EXPECT_EQ(tablesIn(*m_controller), QStringList{QStringLiteral("new")});
    EXPECT_EQ(m_controller->selection(), richtext::Selection::collapsed(5));
}

TEST_F(TableTapTest, CancelLeavesTheDocumentUnchanged)
{
    const richtext::Delta before = m_controller->document();
    tapTable();
    TableEditorDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
    QTest::qWait(10);
    EXPECT_EQ(m_controller->document(), before);
}

TEST_F(TableTapTest, AScreenGoneBeforeTheResultChangesNothing)
{
    tapTable();
    TableEditorDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Turns null when the controller is deleted, whereas the fixture's raw pointer would dangle.
    QPointer<richtext::Controller> controller = m_controller;
    delete m_page->findChild<richtext::Controller *>(); // the document's screen goes away
    // OK is pressed with the controller already gone, so the code that takes the result must
    // notice this before it writes.
    dialog->findChild<QPushButton *>(QStringLiteral("ok"))->click();
    QTest::qWait(10);
    EXPECT_TRUE(controller.isNull());
}

} // namespace

namespace {

TEST_F(TableTapTest, InsertTableAddsTheDefaultTableAtTheSelectionBase)
{
    m_controller->setSelection(richtext::Selection{4, 1}); // base 4, a range back to 1
    // The task is kept while the dialog is open and waited on only after OK; waiting here would
    // block the test.
    auto task = insertTableWithDialog(m_page, m_controller);
    TableEditorDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton *>(QStringLiteral("ok"))->click();
    QCoro::waitFor(task);
    // Position 4 lies between c and d. The selected range from 1 to 4 stays in the text and is not
    // replaced by the table.
    EXPECT_EQ(m_controller->plainText(),
              QStringLiteral("ab") + richtext::kObjectReplacementChar + QStringLiteral("c") +
                  richtext::kObjectReplacementChar + QStringLiteral("d\n"));
    // The operations are now "ab", the old table, "c", the new table and "d" with the line break,
    // so the new one has index 3.
    const richtext::Op &op = m_controller->document().ops().at(3);
    ASSERT_TRUE(op.isEmbed());
    EXPECT_EQ(op.embed().type, QStringLiteral("table"));
    const auto table = TableData::fromJsonText(op.embed().dataText());
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->rows, 2);
    EXPECT_EQ(table->cols, 2);
    EXPECT_EQ(table->styles.at(1).at(1), CellStyle{});
    EXPECT_EQ(m_controller->selection(), richtext::Selection::collapsed(5));
}

} // namespace
