/*
 * Checks that text helpers and regular expressions built on Qt behave as ECMAScript defines them,
 * where Qt and PCRE2 differ. TrimTest runs each row through ecmaTrim and ecmaTrimStart.
 * EcmaMatchTest has ecmaRegExp turn an ECMAScript pattern into a QRegularExpression and compares
 * whether it matches a subject. Two further tests cover named groups and the patterns that must
 * come back invalid.
 */
#include "core/ecma_pattern.h"

#include <gtest/gtest.h>

namespace {

struct TrimCase
{
    const char *name;
    QString text;
    QString trimmed;
    QString trimmedStart;
};

// GoogleTest picks this up to print a failing row by its name.
void PrintTo(const TrimCase &c, std::ostream *os)
{
    *os << c.name;
}

class TrimTest : public testing::TestWithParam<TrimCase>
{};

TEST_P(TrimTest, RemovesUnicodeWhiteSpaceAndTheByteOrderMark)
{
    const TrimCase &c = GetParam();
    EXPECT_EQ(ecmaTrim(c.text), c.trimmed);
    EXPECT_EQ(ecmaTrimStart(c.text), c.trimmedStart);
}

// Each row gives the text, then the result trimmed at both ends, then the result trimmed at the
// start only. U+0085 is trimmed here although \s does not match it in the pattern table below, so
// the two sets of white space are not interchangeable. For the row with nothing but space a null
// QString is enough, since it compares equal to an empty one.
INSTANTIATE_TEST_SUITE_P(
    Table, TrimTest,
    testing::Values(
        TrimCase{"Plain", u" a b \t"_qs, u"a b"_qs, u"a b \t"_qs},
        // QString::trimmed keeps U+FEFF; a BOM at the start of a Word run must go.
        TrimCase{"ByteOrderMark", u"\uFEFFQ1) x\uFEFF"_qs, u"Q1) x"_qs, u"Q1) x\uFEFF"_qs},
        TrimCase{"NoBreakAndIdeographicSpaces", u"\u00A0\u3000x\u2007\u202F"_qs, u"x"_qs,
                 u"x\u2007\u202F"_qs},
        TrimCase{"LineSeparatorsAndNextLine", u"\u2028\r\n\u0085x\u2029"_qs, u"x"_qs,
                 u"x\u2029"_qs},
        TrimCase{"InnerSpaceKept", u" a\u00A0b "_qs, u"a\u00A0b"_qs, u"a\u00A0b "_qs},
        TrimCase{"ZeroWidthSpaceIsNotWhiteSpace", u"\u200Bx"_qs, u"\u200Bx"_qs, u"\u200Bx"_qs},
        TrimCase{"OnlySpace", u" \uFEFF\u00A0 "_qs, QString(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

struct MatchCase
{
    const char *name;
    const char16_t *pattern;
    EcmaCase sensitivity;
    QString subject;
    bool matches;
};

void PrintTo(const MatchCase &c, std::ostream *os)
{
    *os << c.name;
}

class EcmaMatchTest : public testing::TestWithParam<MatchCase>
{};

TEST_P(EcmaMatchTest, MatchesAsECMAScriptDoes)
{
    const MatchCase &c = GetParam();
    const QRegularExpression re = ecmaRegExp(c.pattern, c.sensitivity);
    // An invalid expression matches nothing, so without this stop a row that expects no match
    // would pass for the wrong reason. The message shows the translated pattern, not the one in
    // the row.
    ASSERT_TRUE(re.isValid()) << re.errorString().toStdString() << " in "
                              << re.pattern().toStdString();
    EXPECT_EQ(re.match(c.subject).hasMatch(), c.matches) << re.pattern().toStdString();
}

constexpr auto S = EcmaCase::Sensitive;
constexpr auto I = EcmaCase::Insensitive;

// Every pattern is an ECMAScript source in a C++ literal, so a doubled backslash reaches
// ecmaRegExp as one. In the Alternation row, ANS. : matches through the second branch: Ans in any
// case, the optional dot, then \s* takes the space before the colon. The Kelvin sign and the long
// s are the characters that Unicode case folding would equate with k and s. An empty class [] can
// match no character, while [^] matches any, line breaks included.
INSTANTIATE_TEST_SUITE_P(
    Table, EcmaMatchTest,
    testing::Values(
        // \s holds every ECMAScript white space and line terminator, PCRE2's does not.
        MatchCase{"SpaceIsNoBreakSpace", u"^A\\sB$", S, u"A\u00A0B"_qs, true},
        MatchCase{"SpaceIsByteOrderMark", u"^A\\sB$", S, u"A\uFEFFB"_qs, true},
        MatchCase{"SpaceIsFigureSpace", u"^A\\sB$", S, u"A\u2007B"_qs, true},
        MatchCase{"SpaceIsIdeographicSpace", u"^A\\sB$", S, u"A\u3000B"_qs, true},
        MatchCase{"SpaceIsLineSeparator", u"^A\\sB$", S, u"A\u2028B"_qs, true},
        MatchCase{"SpaceIsNotNextLine", u"^A\\sB$", S, u"A\u0085B"_qs, false},
        MatchCase{"SpaceIsNotZeroWidthSpace", u"^A\\sB$", S, u"A\u200BB"_qs, false},
        MatchCase{"NotSpace", u"^\\S$", S, u"\u00A0"_qs, false},
        MatchCase{"SpaceInsideClass", u"^Q[\\s\\u00A0]1$", S, u"Q\uFEFF1"_qs, true},
        // \d is ASCII only.
        MatchCase{"DigitAscii", u"^\\d+\\)$", S, u"12)"_qs, true},
        MatchCase{"DigitNotArabicIndic", u"^\\d\\)$", S, u"\u0661)"_qs, false},
        // $ is the very end only; PCRE2's also matches before a final line break.
        MatchCase{"DollarAtEnd", u"^abc$", S, u"abc"_qs, true},
        MatchCase{"DollarNotBeforeFinalBreak", u"^abc$", S, u"abc\n"_qs, false},
        MatchCase{"DotNotCarriageReturn", u"^a.b$", S, u"a\rb"_qs, false},
        MatchCase{"DotNotLineSeparator", u"^a.b$", S, u"a\u2028b"_qs, false},
        MatchCase{"DotAnyOther", u"^a.b$", S, u"a\u00A0b"_qs, true},
        MatchCase{"UnicodeEscape", u"^\\u2013$", S, u"\u2013"_qs, true},
        MatchCase{"LiteralDash", u"^[\\-–—]$", S, u"—"_qs, true},
        // Ignoring case: ASCII letters match both cases and nothing else.
        MatchCase{"IgnoreCaseWord", u"^Key$", I, u"kEY"_qs, true},
        MatchCase{"IgnoreCaseNotKelvinSign", u"^Key$", I, u"\u212Aey"_qs, false},
        MatchCase{"IgnoreCaseNotLongS", u"^Ans$", I, u"An\u017F"_qs, false},
        MatchCase{"IgnoreCaseRange", u"^[a-c]$", I, u"B"_qs, true},
        MatchCase{"IgnoreCaseRangeBounds", u"^[a-c]$", I, u"D"_qs, false},
        MatchCase{"CaseSensitive", u"^Key$", S, u"key"_qs, false},
        MatchCase{"NegatedClassIgnoringCase", u"^[^a]$", I, u"A"_qs, false},
        MatchCase{"Alternation", u"^(?:Answer|Ans\\.?)\\s*:", I, u"ANS. :"_qs, true},
        MatchCase{"LookBehind", u"(?<=[A-Za-z0-9])\\^x", S, u"a^x"_qs, true},
        MatchCase{"EmptyClassNeverMatches", u"a[]", S, u"a"_qs, false},
        MatchCase{"NegatedEmptyClassMatchesAny", u"^a[^]$", S, u"a\n"_qs, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EcmaPatternTest, NamedGroupsKeepTheirNameIgnoringCase)
{
    const QRegularExpression re = ecmaRegExp(u"^(?<letter>[a-e])\\)", EcmaCase::Insensitive);
    ASSERT_TRUE(re.isValid());
    // Ignoring case must affect what the group matches but not its name: [a-e] accepts the capital
    // C, the capture keeps the subject's own case, and the lookup by letter still works.
    EXPECT_EQ(re.match(u"C) x"_qs).captured(u"letter"), u"C"_qs);
}

// Failure is reported through isValid() on the returned expression. [\S] is legal ECMAScript but
// is refused; the others are an unclosed class, a range that runs backwards and a backslash with
// nothing after it.
TEST(EcmaPatternTest, UnsupportedAndMalformedPatternsAreInvalid)
{
    EXPECT_FALSE(ecmaRegExp(u"[\\S]").isValid());
    EXPECT_FALSE(ecmaRegExp(u"[abc").isValid());
    EXPECT_FALSE(ecmaRegExp(u"[z-a]").isValid());
    EXPECT_FALSE(ecmaRegExp(u"abc\\").isValid());
}

} // namespace
