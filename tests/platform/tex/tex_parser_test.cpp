/*
 * Checks which TeX sources the parser accepts, what node tree it builds and where it refuses
 * input. A table of named sources runs through one parameterised test, each row as a test of its
 * own, while the other tests call tex::parse directly. A result is expected to be ok or to carry a
 * non-empty error, and the tree is read only after ok has been asserted.
 */
#include "tex/tex_parser.h"

#include <gtest/gtest.h>

using tex::Node;

namespace {

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct ParseCase
{
    const char *name;
    const char *tex;
    bool ok;
};

// Adds nothing of its own; TEST_P needs a fixture class that fixes the parameter type.
class ParseTable : public testing::TestWithParam<ParseCase>
{};

TEST_P(ParseTable, AcceptsWhatTheEmbedsWriteAndRejectsBrokenTex)
{
    const ParseCase &c = GetParam();
    // The table holds characters such as α and ≤ as UTF-8 bytes. Decoding them as Latin-1 would
    // turn each one into several unrelated characters.
    const tex::ParseResult result = tex::parse(QString::fromUtf8(c.tex));
    EXPECT_EQ(result.ok, c.ok) << c.tex << " -> " << result.error.toStdString();
    if (!c.ok) {
        EXPECT_FALSE(result.error.isEmpty());
    }
}

// Blank input, empty matrix cells and empty limits are accepted, while an argument that is missing
// altogether is an error: \int_{}^{} passes and x^ fails.
const ParseCase parseCases[] = {
    {"Fraction", "\\frac{1}{2}", true},
    {"FractionOfConvertedShorthand", "\\frac{x^{2}\\,}{y}", true},
    {"NthRootOfFraction", "\\sqrt[3]{\\frac{27}{4}}", true},
    {"CoefficientRoot", "12\\sqrt{5}", true},
    {"ParenthesisedRootPower", "\\left(\\sqrt[3]{\\frac{1}{2}}\\right)^{2}", true},
    {"Pmatrix", "\\begin{pmatrix}1 & 0 \\\\ 0 & 1\\end{pmatrix}", true},
    {"PmatrixWithEmptyEntry", "\\begin{pmatrix} & 0 \\\\ 0 & \\end{pmatrix}", true},
    {"IntegralWithLimits", "\\int_{0}^{1} x^{2} \\, dx", true},
    {"IntegralWithoutLimits", "\\int x^{2} \\, dx", true},
    {"EmptyLimitsStillParse", "\\int_{}^{} 1 \\, dx", true},
    {"GreekAndPaletteSymbols", "\\alpha \\leq \\beta \\pm \\infty \\to \\partial", true},
    {"PaletteCharactersTypedDirectly", "α≤β±∞→∂ k_B (aq) μ₀ Iₙ d/dx [ ] | | ‰ …", true},
    {"RootShorthandLeftUnconverted", "nsqrt9", true},
    {"PrimeAndText", "f'(x) = \\text{slope of } f", true},
    {"Empty", "", true},
    {"OnlySpaces", "   ", true},
    {"UnknownCommand", "\\frac{1}{2} \\foo", false},
    {"MissingClosingBrace", "\\frac{1}{2", false},
    {"StrayClosingBrace", "x}", false},
    {"FracWithOneArgument", "\\frac{1}", false},
    {"LeftWithoutRight", "\\left( x", false},
    {"RightWithoutLeft", "x \\right)", false},
    {"DoubleSuperscript", "x^2^3", false},
    {"DoubleSubscript", "x_1_2", false},
    {"AmpersandOutsideMatrix", "a & b", false},
    {"MismatchedEnvironment", "\\begin{pmatrix}1\\end{bmatrix}", false},
    {"UnknownEnvironment", "\\begin{tabular}1\\end{tabular}", false},
    {"UnclosedEnvironment", "\\begin{pmatrix}1 & 2", false},
    {"UnclosedRootIndex", "\\sqrt[3{x}", false},
    {"LoneBackslash", "x\\", false},
    {"ScriptWithoutArgument", "x^", false},
};

INSTANTIATE_TEST_SUITE_P(Tex, ParseTable, testing::ValuesIn(parseCases),
                         [](const testing::TestParamInfo<ParseCase> &info) {
                             // Puts the row's name, such as Fraction, at the end of the test name
                             // in place of an index.
                             return std::string(info.param.name);
                         });

TEST(TexParser, BuildsTheStructureOfAMatrix)
{
    const auto result =
        tex::parse(QStringLiteral("\\begin{pmatrix}1 & 0 & 2 \\\\ 0 & 1\\\\\\end{pmatrix}"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_EQ(result.nodes.size(), 1u);
    const Node &m = result.nodes[0];
    EXPECT_EQ(m.kind, Node::Kind::Matrix);
    EXPECT_EQ(m.rows, 2); // the trailing \\ adds no row
    EXPECT_EQ(m.cols, 3); // the short row is padded
    EXPECT_EQ(m.children.size(), 6u);
    EXPECT_EQ(m.text, QStringLiteral("("));
    // 2 rows of 3 make 6 cells; the last one, index 5, is the cell missing from the short second
    // row.
    EXPECT_TRUE(m.children[5].empty());
}

TEST(TexParser, BoundsHostileInput)
{
    // Deep nesting, huge sources and oversized matrices are refused, not recursed or allocated.
    EXPECT_FALSE(tex::parse(QString(5000, QLatin1Char('{')) + QString(5000, QLatin1Char('}'))).ok);
    QString deepFrac;
    for (int i = 0; i < 200; ++i) {
        deepFrac += QStringLiteral("\\frac{1}{");
    }
    // One closing brace for each of the 200 left open, so the braces balance and the depth is what
    // gets refused.
    deepFrac += QString(200, QLatin1Char('}'));
    EXPECT_FALSE(tex::parse(deepFrac).ok);
    EXPECT_FALSE(tex::parse(QString(tex::maxSourceLength + 1, QLatin1Char('x'))).ok);

    QString wide = QStringLiteral("\\begin{matrix}");
    // The loop writes maxMatrixCols + 1 cells and the closing 1 adds another, so the row is two
    // over the cap.
    for (int c = 0; c <= tex::maxMatrixCols; ++c) {
        wide += QStringLiteral("1 & ");
    }
    wide += QStringLiteral("1\\end{matrix}");
    EXPECT_FALSE(tex::parse(wide).ok);

    QString tall = QStringLiteral("\\begin{matrix}");
    for (int r = 0; r <= tex::maxMatrixRows; ++r) {
        tall += QStringLiteral("1 \\\\ ");
    }
    tall += QStringLiteral("1\\end{matrix}");
    EXPECT_FALSE(tex::parse(tall).ok);

    // Just inside the caps is fine.
    QString largest = QStringLiteral("\\begin{matrix}");
    for (int r = 0; r < tex::maxMatrixRows; ++r) {
        for (int c = 0; c < tex::maxMatrixCols; ++c) {
            largest += c == 0 ? QStringLiteral("1") : QStringLiteral("&1");
        }
        // The last row ends in a row break too, which adds no further row, so the count stays
        // exactly at maxMatrixRows.
        largest += QStringLiteral("\\\\");
    }
    largest += QStringLiteral("\\end{matrix}");
    const auto result = tex::parse(largest);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.nodes[0].rows, tex::maxMatrixRows);
    EXPECT_EQ(result.nodes[0].cols, tex::maxMatrixCols);
}

TEST(TexParser, GarbageNeverCrashes)
{
    // A cheap sweep over every short string of TeX's special characters.
    const QString alphabet = QStringLiteral("\\{}^_&[]()x ");
    QString s;
    for (int a = 0; a < alphabet.size(); ++a) {
        for (int b = 0; b < alphabet.size(); ++b) {
            for (int c = 0; c < alphabet.size(); ++c) {
                for (int d = 0; d < alphabet.size(); ++d) {
                    // 12 characters in four places make 20,736 sources. The first one is made a
                    // QString so that + joins text.
                    s = QString(alphabet[a]) + alphabet[b] + alphabet[c] + alphabet[d];
                    const auto result = tex::parse(s);
                    EXPECT_TRUE(result.ok || !result.error.isEmpty());
                }
            }
        }
    }
}

} // namespace
