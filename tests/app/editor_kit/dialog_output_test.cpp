/*
 * Checks what the equation dialogs make of typed text, by calling their conversion functions
 * directly without opening a dialog. Fractions become TeX, roots a raw shorthand, matrices a flat
 * list of cells, and integrals a set of limits, integrand and variable. Most cases sit in tables
 * whose row name is traced, so a failure tells which input broke. One test goes further and
 * inserts the results into a controller, then reads them back from the embeds' JSON.
 */
#include "providers/embed_data.h"
#include "providers/fraction_dialog.h"
#include "providers/integral_dialog.h"
#include "providers/latex_conversion.h"
#include "providers/matrix_dialog.h"
#include "providers/root_dialog.h"
#include "richtext/controller.h"
#include "richtext/embed_builder.h"

#include <gtest/gtest.h>

namespace {

TEST(FractionDialogOutput, TexVariants)
{
    struct Row
    {
        const char *name;
        QString numerator, denominator, degree, exponent;
        QString tex;
    };
    // The root goes on first and the exponent around it: degree 3 with exponent 2 gives the cube
    // root in brackets, squared. Fields are trimmed, so "  2 " counts as 2 and drops its index,
    // but the degree is not compared as a number: "02" keeps its index.
    const std::vector<Row> rows = {
        {"plain", "1", "2", "", "", "\\frac{1}{2}"},
        {"degree 2 is a square root", "1", "2", "2", "", "\\sqrt{\\frac{1}{2}}"},
        {"degree 2 with spaces", "1", "2", "  2 ", "", "\\sqrt{\\frac{1}{2}}"},
        {"degree 3", "1", "2", "3", "", "\\sqrt[3]{\\frac{1}{2}}"},
        {"degree 02 keeps its index", "1", "2", "02", "", "\\sqrt[02]{\\frac{1}{2}}"},
        {"exponent", "1", "2", "", "2", "\\left(\\frac{1}{2}\\right)^{2}"},
        {"root inside the exponent", "1", "2", "3", "2",
         "\\left(\\sqrt[3]{\\frac{1}{2}}\\right)^{2}"},
        {"shorthand converted", "x^2", "y", "", "", "\\frac{x^{2}\\,}{y}"},
        {"blank root and exponent", " 1 ", " 2 ", "   ", "  ", "\\frac{1}{2}"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto tex = fractionLatex(row.numerator, row.denominator, row.degree, row.exponent);
        // Stops the test before an empty optional would be dereferenced.
        ASSERT_TRUE(tex.has_value());
        EXPECT_EQ(*tex, row.tex);
    }
}

TEST(FractionDialogOutput, MissingNumeratorOrDenominatorInsertsNothing)
{
    // An empty optional reads as false. A numerator or denominator that is empty or only spaces is
    // enough for that, even when a degree or an exponent was typed.
    EXPECT_FALSE(fractionLatex(QStringLiteral("1"), QString(), QStringLiteral("3"), {}));
    EXPECT_FALSE(fractionLatex(QStringLiteral("1"), QStringLiteral("   "), {}, {}));
    EXPECT_FALSE(fractionLatex(QString(), QStringLiteral("2"), {}, QStringLiteral("2")));
}

TEST(RootDialogOutput, RawShorthand)
{
    struct Row
    {
        const char *name;
        QString degree, radicand, raw;
    };
    // Roots follow other rules than fractions: a blank radicand is replaced by 1 instead of being
    // refused, and degree 2 is written out, so "2" and "9" give "2sqrt9". A space inside the
    // radicand is kept as "\\,", while a degree or radicand of spaces alone counts as empty.
    const std::vector<Row> rows = {
        {"square root", "", "2", "sqrt2"},
        {"cube root", "3", "27", "3sqrt27"},
        {"degree 2 stays an index", "2", "9", "2sqrt9"},
        {"both empty", "", "", "sqrt1"},
        {"both blank", "  ", "   ", "sqrt1"},
        {"fraction radicand", "3", "x/y", "3sqrtx/y"},
        {"space becomes a thin space", "", "x y", "sqrtx\\,y"},
        {"any other degree", "n", "9", "nsqrt9"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(rootRawShorthand(row.degree, row.radicand), row.raw);
    }
}

TEST(EquationEmbeds, LandAtTheSelectionBaseWithTheCaretBehind)
{
    richtext::Controller controller;
    // Sixteen letters, so that each offset below can be checked by counting.
    controller.replaceText(0, 0, QStringLiteral("abcdefghijklmnop"));
    controller.setCaret(7);
    insertFractionEmbed(controller, QStringLiteral("\\frac{1}{2}"));
    // An embed takes up one position, shown as U+FFFC in the plain text: inserted at 7, it leaves
    // the caret at 8.
    EXPECT_EQ(controller.selection(), richtext::Selection::collapsed(8));
    EXPECT_EQ(controller.plainText().at(7), QChar(0xFFFC));
    EXPECT_EQ(controller.plainText().left(7), QStringLiteral("abcdefg"));

    // A backward selection, with its base at 12 and its other end at 9. The embed has to land at
    // the base, not at the lower offset.
    controller.setSelection({12, 9});
    insertRootEmbed(controller, QStringLiteral("3sqrt27"));
    EXPECT_EQ(controller.selection(), richtext::Selection::collapsed(13));
    EXPECT_EQ(controller.plainText().at(12), QChar(0xFFFC));
    // Nothing selected was removed: 16 letters, 2 embeds and the one character that the text holds
    // beyond them make 19. Replacing the selection would have cost three letters.
    EXPECT_EQ(controller.plainText().length(), 19);

    const auto root = controller.embedContext(12);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->embed.type, kRootEmbed);
    EXPECT_EQ(RootData::fromJsonText(root->embed.dataText())->raw, QStringLiteral("3sqrt27"));
    // Still at 7, because the root went in behind it.
    const auto fraction = controller.embedContext(7);
    ASSERT_TRUE(fraction.has_value());
    EXPECT_EQ(fraction->embed.type, kFractionEmbed);
    EXPECT_EQ(FractionData::fromJsonText(fraction->embed.dataText())->latex,
              QStringLiteral("\\frac{1}{2}"));
}

TEST(MatrixDialogOutput, EmptyCellsBecomeZeroAndShorthandIsConverted)
{
    // An empty cell and one of spaces both become "0", so the entries still number rows times
    // columns, here 2 x 2 = 4.
    const MatrixData empty = matrixFromCells(2, 2, {QString(), QStringLiteral("   "), {}, {}});
    EXPECT_EQ(empty.rows, 2);
    EXPECT_EQ(empty.cols, 2);
    EXPECT_EQ(empty.entries, QStringList(4, QStringLiteral("0")));

    const MatrixData vector =
        matrixFromCells(1, 3, {QStringLiteral(" 1 "), QStringLiteral("x^2"), QString()});
    EXPECT_EQ(vector.rows, 1);
    EXPECT_EQ(vector.cols, 3);
    // The expected cell comes from convertToLatex itself: this pins that cells pass through the
    // conversion, not what the conversion yields. Cells are trimmed as well, " 1 " becoming "1".
    EXPECT_EQ(vector.entries,
              (QStringList{QStringLiteral("1"), convertToLatex(QStringLiteral("x^2")),
                           QStringLiteral("0")}));
    // Writing the matrix as JSON and reading it back must lose no entry.
    const auto stored = MatrixData::fromJsonText(vector.toJsonText());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->entries, vector.entries);
}

TEST(MatrixDialogOutput, ResizeKeepsExistingCells)
{
    const QStringList twoByTwo = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                  QStringLiteral("d")};
    // The arguments after the cells are the old column count, the new rows and the new columns.
    // Cells lie row by row, so new rows are simply added at the end.
    const QStringList threeByTwo = resizeMatrixCells(twoByTwo, 2, 3, 2);
    EXPECT_EQ(threeByTwo, (QStringList{QStringLiteral("a"),
                                       QStringLiteral("b"),
                                       QStringLiteral("c"),
                                       QStringLiteral("d"),
                                       {},
                                       {}}));
    const QStringList oneByTwo = resizeMatrixCells(twoByTwo, 2, 1, 2);
    EXPECT_EQ(oneByTwo, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Cells cut off by shrinking are gone: growing back to two rows gives empty cells, not "c" and
    // "d".
    EXPECT_EQ(resizeMatrixCells(oneByTwo, 2, 2, 2),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), {}, {}}));
    // Here the old column count matters. With a third column "c" moves from index 2 to index 3,
    // since each row is filled up with an empty cell of its own.
    EXPECT_EQ(resizeMatrixCells(twoByTwo, 2, 2, 3), (QStringList{QStringLiteral("a"),
                                                                 QStringLiteral("b"),
                                                                 {},
                                                                 QStringLiteral("c"),
                                                                 QStringLiteral("d"),
                                                                 {}}));
    // Zero rows and columns are raised to one each, which keeps the first cell.
    EXPECT_EQ(resizeMatrixCells(twoByTwo, 2, 0, 0), QStringList{QStringLiteral("a")});
}

TEST(IntegralDialogOutput, DefaultsAndButtonVersusEnter)
{
    struct Row
    {
        const char *name;
        QString lower, upper, integrand, variable;
        IntegralInsertMode mode;
        // No value means that the limit is absent, which differs from a limit of empty text.
        std::optional<QString> expectedLower, expectedUpper;
        QString expectedIntegrand, expectedVariable;
    };
    const QString x10 = QStringLiteral("x^10");
    // A blank integrand becomes "1" and a blank variable "x", while a blank limit is dropped. The
    // last two rows have the same input and differ only in the mode: Enter converts the integrand,
    // yet "a^2" stays as typed in the lower limit in both.
    const std::vector<Row> rows = {
        {"nothing typed",
         {},
         {},
         {},
         QStringLiteral("x"),
         IntegralInsertMode::Button,
         std::nullopt,
         std::nullopt,
         QStringLiteral("1"),
         QStringLiteral("x")},
        {"one limit", QStringLiteral(" 0 "), QStringLiteral("  "), QStringLiteral("t"),
         QStringLiteral(" t "), IntegralInsertMode::Button, QStringLiteral("0"), std::nullopt,
         QStringLiteral("t"), QStringLiteral("t")},
        {"blank variable",
         {},
         {},
         {},
         QStringLiteral("   "),
         IntegralInsertMode::Button,
         std::nullopt,
         std::nullopt,
         QStringLiteral("1"),
         QStringLiteral("x")},
        {"button keeps shorthand", QStringLiteral("a^2"), QStringLiteral("b"), x10,
         QStringLiteral("x"), IntegralInsertMode::Button, QStringLiteral("a^2"),
         QStringLiteral("b"), x10, QStringLiteral("x")},
        {"enter converts integrand only", QStringLiteral("a^2"), QStringLiteral("b"), x10,
         QStringLiteral("x"), IntegralInsertMode::EnterInVariable, QStringLiteral("a^2"),
         QStringLiteral("b"), convertToLatex(x10), QStringLiteral("x")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const IntegrationData data =
            integrationFromFields(row.lower, row.upper, row.integrand, row.variable, row.mode);
        EXPECT_EQ(data.lower, row.expectedLower);
        EXPECT_EQ(data.upper, row.expectedUpper);
        EXPECT_EQ(data.integrand, row.expectedIntegrand);
        EXPECT_EQ(data.dvar, row.expectedVariable);
    }
    // Guards the table above: if the conversion left "x^10" unchanged, its last two rows would
    // expect the same result and could not tell the modes apart.
    EXPECT_NE(convertToLatex(x10), x10);
    // Missing limits are written as null, in the fixed member order.
    const IntegrationData empty = integrationFromFields({}, {}, {}, {}, IntegralInsertMode::Button);
    EXPECT_EQ(empty.toJsonText(),
              QStringLiteral(R"({"lower":null,"upper":null,"integrand":"1","dvar":"x"})"));
}

} // namespace
