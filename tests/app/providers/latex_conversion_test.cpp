/*
 * Pins down two converters from typed math shorthand to LaTeX. convertToLatex rewrites powers,
 * roots and blanks wherever they stand in the text, while rootShorthandToLatex reads the whole
 * text as one root or gives it back unchanged. Both tables share one row type and compare the
 * output exactly; further tests give convertToLatex very long and very deep inputs and pass its
 * output to the TeX parser.
 */
#include "providers/latex_conversion.h"

#include "tex/tex_parser.h"

#include <gtest/gtest.h>

namespace {

struct Conversion
{
    const char *name;
    const char *input;
    const char *output;
};

class ConvertToLatexTable : public testing::TestWithParam<Conversion>
{};

TEST_P(ConvertToLatexTable, ConvertsTypedShorthand)
{
    const Conversion &c = GetParam();
    EXPECT_EQ(convertToLatex(QString::fromUtf8(c.input)), QString::fromUtf8(c.output));
}

// A converted power or root ends with a thin space, and a blank becomes one too, so "x^ y" gives
// x^{} followed by two of them and y. In "a^(b^(c)d)e" the first closing parenthesis ends the
// inner group, which leaves d inside the outer braces and e after them.
const Conversion conversions[] = {
    {"Power", "x^2", "x^{2}\\,"},
    {"GroupedPower", "x^(n+1)", "x^{n+1}\\,"},
    {"NestedPower", "e^(x^2)", "e^{x^{2}\\,}\\,"},
    {"UnclosedGroupTakesTheRest", "x^(a", "x^{a}\\,"},
    {"EmptyExponentThenBlank", "x^ y", "x^{}\\,\\,y"},
    {"RootWithFactor", "2rt3", "2\\sqrt{3}\\,"},
    {"RootWithoutFactor", "rt7", "\\sqrt{7}\\,"},
    {"SquareRoot", "sqrt16", "\\sqrt{16}\\,"},
    {"DigitsBeforeSqrtStayInFront", "3sqrt9", "3\\sqrt{9}\\,"},
    {"SqrtWithParenthesesIsLeftAlone", "sqrt(x)", "sqrt(x)"},
    {"Blank", "a b", "a\\,b"},
    {"RootInsideAWord", "parts", "pa\\sqrt{s}\\,"},
    {"Empty", "", ""},
    {"NothingToConvert", "a+b=c", "a+b=c"},
    {"PaletteSymbolsPassThrough", "α≤β", "α≤β"},
    {"WordCharsIncludeUnderscore", "sqrtk_B", "\\sqrt{k_B}\\,"},
    {"UnbalancedCloseIsKept", "x)^2", "x)^{2}\\,"},
    {"GroupContentIsConvertedWithRoots", "x^(sqrt2 y)", "x^{\\sqrt{2}\\,\\,y}\\,"},
    {"InnerGroupClosesFirst", "a^(b^(c)d)e", "a^{b^{c}\\,d}\\,e"},
};

INSTANTIATE_TEST_SUITE_P(Providers, ConvertToLatexTable, testing::ValuesIn(conversions),
                         [](const testing::TestParamInfo<Conversion> &info) {
                             return std::string(info.param.name);
                         });

TEST(ConvertToLatex, LongInputsTakeLinearTime)
{
    // Long runs of digits and of unclosed groups used to be rescanned at every position.
    const QString digits(300000, QLatin1Char('7'));
    // No time is asserted: rescanning the rest of the run at every digit would take about 300000 x
    // 300000 / 2, or 45 billion, steps and show as a stalled test.
    EXPECT_EQ(convertToLatex(digits), digits);
    const QString rt = digits + QStringLiteral("rt2");
    EXPECT_EQ(convertToLatex(rt), digits + QStringLiteral("\\sqrt{2}\\,"));
}

TEST(ConvertToLatex, DeeplyNestedGroupsDoNotExhaustTheStack)
{
    QString text;
    for (int i = 0; i < 200000; ++i) {
        text += QStringLiteral("^(");
    }
    const QString out = convertToLatex(text);
    // The input closes no group, so the converter supplies all 200000 closing braces itself, by
    // the rule that turns "x^(a" into x^{a}.
    EXPECT_EQ(out.count(QStringLiteral("^{")), 200000);
    EXPECT_EQ(out.count(QLatin1Char('}')), 200000);
}

TEST(ConvertToLatex, OutputOfTypicalInputsParses)
{
    for (const char *input : {"x^2+1", "e^(x^2)", "2rt3 + sqrt5", "a b c", "x^(a"}) {
        const auto parsed = tex::parse(convertToLatex(QString::fromUtf8(input)));
        EXPECT_TRUE(parsed.ok) << input << ": " << parsed.error.toStdString();
    }
}

class RootShorthandTable : public testing::TestWithParam<Conversion>
{};

TEST_P(RootShorthandTable, PicksTheFirstMatchingForm)
{
    const Conversion &c = GetParam();
    EXPECT_EQ(rootShorthandToLatex(QString::fromUtf8(c.input)), QString::fromUtf8(c.output));
}

// Digits before sqrt are the degree here, so "3sqrt8" gives \sqrt[3]{8}, while convertToLatex
// keeps them in front as a factor; digits before rt are a factor in both. A slash must win over
// the plain forms, or "sqrt2/3" would come out without its \frac. No thin space is added.
const Conversion roots[] = {
    {"NthRootOfFraction", "3sqrt27/4", "\\sqrt[3]{\\frac{27}{4}}"},
    {"SqrtOfFraction", "sqrt2/3", "\\sqrt{\\frac{2}{3}}"},
    {"SplitsAtTheLastSlash", "sqrt1/2/3", "\\sqrt{\\frac{1/2}{3}}"},
    {"CoefficientRootOfFraction", "2rt3/5", "2\\sqrt{\\frac{3}{5}}"},
    {"NthRoot", "3sqrt8", "\\sqrt[3]{8}"},
    {"DegreeTwoStaysVisible", "2sqrt9", "\\sqrt[2]{9}"},
    {"CoefficientRoot", "5rt2", "5\\sqrt{2}"},
    {"MultiDigitCoefficient", "12rt5", "12\\sqrt{5}"},
    {"EmptyCoefficient", "rt7", "\\sqrt{7}"},
    {"SquareRoot", "sqrt16", "\\sqrt{16}"},
    {"DialogThinSpaceKept", "sqrtx\\,y", "\\sqrt{x\\,y}"},
    {"NoMatchIsUnchanged", "x+1", "x+1"},
    {"LetterDegreeIsUnchanged", "nsqrt9", "nsqrt9"},
    {"CaseSensitive", "SQRT4", "SQRT4"},
    {"TrailingNewlineIsNoMatch", "sqrt2\n", "sqrt2\n"},
};

INSTANTIATE_TEST_SUITE_P(Providers, RootShorthandTable, testing::ValuesIn(roots),
                         [](const testing::TestParamInfo<Conversion> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
