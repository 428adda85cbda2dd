/*
 * Checks the symbol table and the ways a chosen symbol reaches text. The palette shows the table's
 * groups as tiles, and a tapped tile reports its symbol through a signal; insertion is a separate
 * step. insertSymbol writes to a richtext controller and gives the editor the focus back, while
 * DialogSymbolTarget writes to the watched line edit that had the focus last and leaves the focus
 * alone. The fixtures open real windows because these results depend on the focus.
 */
#include "providers/symbol_palette.h"
#include "providers/symbol_table.h"
#include "richtext/controller.h"
#include "richtext/focus_node.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Writes each symbol as its UTF-16 units in four upper-case hex digits, joined by spaces: π gives
// 03C0 and lim gives 006C 0069 006D. Symbols that look the same in a font then still differ.
QStringList codePoints(const QStringList &symbols)
{
    QStringList out;
    for (const QString &symbol : symbols) {
        QStringList units;
        for (const QChar c : symbol) {
            units.append(QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper());
        }
        out.append(units.join(QLatin1Char(' ')));
    }
    return out;
}

TEST(SymbolTable, GroupsInOrderWithExactCodePoints)
{
    struct Expected
    {
        const char *name;
        QStringList codes;
    };
    // The code points, spelled out so that a look-alike (hyphen-minus, micro sign, ohm sign,
    // apostrophe...) in the table fails here.
    const std::vector<Expected> expected = {
        {"Greek", {"03B1", "03B2", "03B3", "03B4", "03B5", "03B6", "03B7", "03B8", "03B9",
                   "03BA", "03BB", "03BC", "03BD", "03BE", "03BF", "03C0", "03C1", "03C3",
                   "03C4", "03C5", "03C6", "03C7", "03C8", "03C9", "03A9"}},
        {"Operators",
         {"002B", "2212", "00D7", "00F7", "003D", "2260", "00B1", "2213", "2217", "2219", "221A",
          "221B", "221C", "0021"}},
        {"Relations", {"003C", "003E", "2264", "2265", "2248", "2261", "223C", "221D"}},
        {"Logic & Sets",
         {"00AC", "2227", "2228", "2295", "21D2", "21D4", "2200", "2203", "2208", "2209", "2282",
          "2283", "2286", "2287", "222A", "2229", "2205"}},
        {"Calculus",
         {"2202", "2207", "222B", "222C", "222D", "2211", "220F", "221E", "006C 0069 006D",
          "0064 002F 0064 0078"}},
        {"Geometry", {"2220", "25B3", "22A5", "2225", "00B0", "2032", "2033", "22BF"}},
        {"Matrices",
         {"005B 0020 005D", "007C 0020 007C", "0064 0065 0074", "0054 0072", "0049 2099"}},
        {"Chemistry",
         {"2192", "2261", "003D", "2013", "21CC", "0028 0061 0071 0029", "0028 0073 0029",
          "0028 006C 0029", "0028 0067 0029", "0394", "00B0", "2021"}},
        {"Physics",
         {"0127", "0063", "0047", "03BC 2080", "03B5 2080", "006B 005F 0042", "004E 005F 0041",
          "0046", "0052", "0054", "004A", "0057", "0050 0061", "006D 006F 006C", "0073", "0041",
          "004B"}},
        {"Arrows & Misc",
         {"2191", "2193", "2190", "2192", "2194", "21D1", "21D3", "21D0", "21D2", "21D4", "2022",
          "2026", "2030", "2032", "2033"}},
    };
    const auto &groups = symbolGroups();
    // The loop indexes expected by positions in groups, so a size mismatch must stop the test
    // here; an EXPECT would let it read past the end.
    ASSERT_EQ(groups.size(), expected.size());
    int total = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(groups[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(codePoints(groups[i].symbols), expected[i].codes);
        total += int(groups[i].symbols.size());
    }
    // 25 + 14 + 8 + 17 + 10 + 8 + 5 + 12 + 17 + 15 = 131. A symbol in two groups, such as 2192 in
    // Chemistry and in Arrows & Misc, counts twice.
    EXPECT_EQ(total, 131);
}

// ---- editor palette ----

struct EditorTarget
{
    richtext::Controller controller;
    richtext::FocusNode focusNode;
    QWidget window;
    QLineEdit *field = nullptr;
    QPushButton *other = nullptr;

    // field stands in for the editor's widget and is reached through focusNode, while the text
    // lives in controller. The focus starts on other, so a test can tell that an insert moved it.
    EditorTarget()
    {
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        other = new QPushButton(QStringLiteral("other"), &window);
        layout->addWidget(field);
        layout->addWidget(other);
        focusNode.attach(field);
        window.show();
        window.activateWindow();
        controller.replaceText(0, 0, QStringLiteral("abcdefghijklmnop"));
        other->setFocus();
    }
};

TEST(EditorPalette, InsertsAtCaretAndReturnsFocus)
{
    EditorTarget target;
    target.controller.setCaret(5);
    insertSymbol(target.controller, &target.focusNode, QStringLiteral("lim"));
    // 16 letters plus lim make 19, so left(19) cuts off the closing newline. The caret moves from
    // 5 to 5 + 3 = 8.
    EXPECT_EQ(target.controller.plainText().left(19), QStringLiteral("abcdelimfghijklmnop"));
    EXPECT_EQ(target.controller.selection(), richtext::Selection::collapsed(8));
    QApplication::processEvents();
    EXPECT_TRUE(target.field->hasFocus());
}

TEST(EditorPalette, RangeStaysAndSymbolGoesAtBase)
{
    EditorTarget target;
    // A backward selection, with base 10 and extent 4. The symbol goes in at the base, between j
    // and k, not at the lower end; the selected e to j stay, and the caret ends at 11.
    target.controller.setSelection({10, 4});
    insertSymbol(target.controller, &target.focusNode, QStringLiteral("π"));
    EXPECT_EQ(target.controller.plainText().left(17), QStringLiteral("abcdefghijπklmnop"));
    EXPECT_EQ(target.controller.selection(), richtext::Selection::collapsed(11));
}

TEST(EditorPalette, TilesStartClosedAndTapReportsTheSymbol)
{
    SymbolPalette palette;
    palette.resize(300, 600);
    // Without show() the bodies would be invisible whatever their state, and the checks for closed
    // groups would prove nothing.
    palette.show();
    const auto headers = palette.findChildren<QToolButton *>(QStringLiteral("symbolGroupHeader"));
    const auto bodies = palette.findChildren<QWidget *>(QStringLiteral("symbolGroupBody"));
    ASSERT_EQ(headers.size(), 10);
    ASSERT_EQ(bodies.size(), 10);
    for (QWidget *body : bodies) {
        EXPECT_FALSE(body->isVisible());
    }
    // Headers and bodies are paired by position, in table order: 6 is Matrices, whose five symbols
    // start with [ ], and 1 is Operators. Opening the second group must not close the first.
    QTest::mouseClick(headers[6], Qt::LeftButton);
    QTest::mouseClick(headers[1], Qt::LeftButton);
    EXPECT_TRUE(bodies[6]->isVisible());
    EXPECT_TRUE(bodies[1]->isVisible());
    EXPECT_FALSE(bodies[0]->isVisible());

    QStringList tapped;
    QObject::connect(&palette, &SymbolPalette::symbolTapped, &palette,
                     [&tapped](const QString &symbol) { tapped.append(symbol); });
    const auto tiles = bodies[6]->findChildren<QToolButton *>(QStringLiteral("symbolTile"));
    ASSERT_EQ(tiles.size(), 5);
    QTest::mouseClick(tiles[0], Qt::LeftButton);
    EXPECT_EQ(tapped, QStringList{QStringLiteral("[ ]")});

    QTest::mouseClick(headers[6], Qt::LeftButton);
    EXPECT_FALSE(bodies[6]->isVisible());
    EXPECT_TRUE(bodies[1]->isVisible());
}

// ---- dialog grid ----

struct DialogFields
{
    QWidget window;
    QLineEdit *first = nullptr;
    QLineEdit *second = nullptr;
    QPushButton *button = nullptr;
    // Declared last, so it is destroyed before the window and the fields it watches.
    DialogSymbolTarget target;

    DialogFields()
    {
        auto *layout = new QVBoxLayout(&window);
        first = new QLineEdit(&window);
        second = new QLineEdit(&window);
        button = new QPushButton(QStringLiteral("Reset"), &window);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(button);
        target.watch(first);
        target.watch(second);
        window.show();
        window.activateWindow();
        button->setFocus();
        QApplication::processEvents();
    }
};

TEST(DialogGrid, ReplacesSelectionOrInsertsAtCaret)
{
    struct Row
    {
        const char *name;
        QString text;
        int selStart;
        int selLength; // 0: caret at selStart
        QString symbol;
        QString expected;
        int caret;
    };
    const std::vector<Row> rows = {
        {"both selected", "ab", 0, 2, "√", "√", 1},
        {"token at caret", "ab", 1, 0, "k_B", "ak_Bb", 4},
        {"four-character token", "", 0, 0, "(aq)", "(aq)", 4},
        {"brackets with space", "x", 1, 0, "[ ]", "x[ ]", 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DialogFields dialog;
        dialog.first->setFocus();
        QApplication::processEvents();
        // setText() moves the cursor to the end and clears the selection, so the row's caret or
        // selection must be set after it.
        dialog.first->setText(row.text);
        if (row.selLength > 0) {
            dialog.first->setSelection(row.selStart, row.selLength);
        } else {
            dialog.first->setCursorPosition(row.selStart);
        }
        dialog.target.insertSym(row.symbol);
        EXPECT_EQ(dialog.first->text(), row.expected);
        // The caret ends behind the symbol, at selStart plus its length: k_B at 1 in ab gives
        // ak_Bb and caret 1 + 3 = 4.
        EXPECT_EQ(dialog.first->cursorPosition(), row.caret);
        EXPECT_FALSE(dialog.first->hasSelectedText());
    }
}

TEST(DialogGrid, FollowsTheLastFocusedFieldOnly)
{
    DialogFields dialog;
    // No field has had the focus yet, so there is no target and the symbol is dropped.
    dialog.target.insertSym(QStringLiteral("π"));
    EXPECT_TRUE(dialog.first->text().isEmpty());
    EXPECT_TRUE(dialog.second->text().isEmpty());

    dialog.first->setFocus();
    QApplication::processEvents();
    dialog.second->setFocus();
    QApplication::processEvents();
    // Focus on an unwatched widget must not clear the target: second keeps it, and the insert
    // leaves the focus on the button.
    dialog.button->setFocus();
    QApplication::processEvents();
    dialog.target.insertSym(QStringLiteral("π"));
    EXPECT_TRUE(dialog.first->text().isEmpty());
    EXPECT_EQ(dialog.second->text(), QStringLiteral("π"));
    EXPECT_TRUE(dialog.button->hasFocus());
}

} // namespace
