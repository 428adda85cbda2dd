/*
 * Checks how NumberFormat turns doubles into text in three ways. shortest gives the fewest digits
 * that read back as the same double, total hides the rounding noise of a sum, and fixed writes a
 * set number of decimals. Each way has its own parameterised suite; the first two share
 * ShortestCase, since both need only a value and its text.
 */
#include "core/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct ShortestCase
{
    const char *name;
    double value;
    const char *text;
};

// Lets GoogleTest name the failing row instead of dumping its bytes.
void PrintTo(const ShortestCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShortestTest : public testing::TestWithParam<ShortestCase>
{};

TEST_P(ShortestTest, WritesTheShortestRoundTripText)
{
    const auto &c = GetParam();
    EXPECT_EQ(NumberFormat::shortest(c.value).toStdString(), c.text);
}

// Whole numbers keep a .0, and zero keeps its sign. Plain notation covers 0.000001 up to 1e20 in
// these rows, while 1e-7 and 1e21 switch to an exponent without padding zeros. 0.1 + 0.2 needs all
// 17 digits, because the sum is a different double from 0.3.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortestTest,
    testing::Values(ShortestCase{"Zero", 0.0, "0.0"}, ShortestCase{"NegativeZero", -0.0, "-0.0"},
                    ShortestCase{"Whole", 20.0, "20.0"}, ShortestCase{"Half", 17.5, "17.5"},
                    ShortestCase{"Tenth", 0.1, "0.1"},
                    ShortestCase{"SumOfTenths", 0.1 + 0.2, "0.30000000000000004"},
                    ShortestCase{"Negative", -2.5, "-2.5"},
                    ShortestCase{"LargeWhole", 123456789012.0, "123456789012.0"},
                    ShortestCase{"BelowExponentLimit", 1e20, "100000000000000000000.0"},
                    ShortestCase{"ExponentAbove", 1e21, "1e+21"},
                    ShortestCase{"ExponentWithDigits", 1.5e22, "1.5e+22"},
                    ShortestCase{"SmallPlain", 0.000001, "0.000001"},
                    ShortestCase{"SmallExponent", 1e-7, "1e-7"},
                    ShortestCase{"SmallWithDigits", 1.25e-7, "1.25e-7"},
                    ShortestCase{"MaxDouble", std::numeric_limits<double>::max(),
                                 "1.7976931348623157e+308"},
                    ShortestCase{"NaN", std::nan(""), "NaN"},
                    ShortestCase{"Infinity", std::numeric_limits<double>::infinity(), "Infinity"}),
    [](const auto &info) { return std::string(info.param.name); });

class TotalTest : public testing::TestWithParam<ShortestCase>
{};

TEST_P(TotalTest, WritesASumOfMarksWithoutTheNoiseOfTheAddition)
{
    const auto &c = GetParam();
    EXPECT_EQ(NumberFormat::total(c.value).toStdString(), c.text);
}

// In binary, 1.1 + 2.2 comes out slightly above 3.3, and shortest would show those extra digits;
// total must drop them yet keep real decimals such as 3.75. The sums are written out so that the
// noise really arises in the argument.
INSTANTIATE_TEST_SUITE_P(
    Table, TotalTest,
    testing::Values(ShortestCase{"OnePointOnePlusTwoPointTwo", 1.1 + 2.2, "3.3"},
                    ShortestCase{"SumOfTenths", 0.1 + 0.2, "0.3"},
                    ShortestCase{"Whole", 10.0 + 10.0 + 10.0, "30.0"},
                    ShortestCase{"Half", 10.0 + 5.5, "15.5"},
                    ShortestCase{"Hundredths", 1.25 + 2.5, "3.75"},
                    ShortestCase{"ManyTenths", 0.1 * 3 + 0.7 + 1.1 + 2.2 + 3.3, "7.6"},
                    ShortestCase{"Zero", 0.0, "0.0"}, ShortestCase{"Negative", -1.1 - 2.2, "-3.3"},
                    ShortestCase{"Huge", 1e21, "1e+21"},
                    ShortestCase{"Infinity", std::numeric_limits<double>::infinity(), "Infinity"}),
    [](const auto &info) { return std::string(info.param.name); });

struct FixedCase
{
    const char *name;
    double value;
    int decimals;
    const char *text;
};

void PrintTo(const FixedCase &c, std::ostream *os)
{
    *os << c.name;
}

class FixedTest : public testing::TestWithParam<FixedCase>
{};

// Rounding looks at the value the double really holds, not at the decimal text in the source. Only
// a true half goes away from zero, in either direction.
TEST_P(FixedTest, RoundsTheExactValueHalvesAwayFromZero)
{
    const auto &c = GetParam();
    EXPECT_EQ(NumberFormat::fixed(c.value, c.decimals).toStdString(), c.text);
}

// A carry may lengthen the number: 9.996 to two places becomes 10.00. The sign outlives rounding
// to zero, as -0.001 gives -0.00, and at 1e21 the exponent form is used and the requested decimals
// are ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, FixedTest,
    testing::Values(
        FixedCase{"PadsZeros", 7.5, 2, "7.50"}, FixedCase{"Zero", 0.0, 2, "0.00"},
        // 0.125 and 0.5 are exact halves: they round up (printf would give 0.12, 0).
        FixedCase{"ExactHalfUp", 0.125, 2, "0.13"}, FixedCase{"ExactHalfToWhole", 0.5, 0, "1"},
        FixedCase{"ExactHalfTwoFive", 2.5, 0, "3"},
        FixedCase{"NegativeHalfAwayFromZero", -0.125, 2, "-0.13"},
        // 2.675 is held as 2.67499999..., so it rounds down.
        FixedCase{"HeldBelowHalf", 2.675, 2, "2.67"},
        FixedCase{"CarryIntoInteger", 9.996, 2, "10.00"},
        FixedCase{"CarryAllNines", 99.95, 1, "100.0"},
        FixedCase{"SharePercent", 0.3 * 100, 1, "30.0"},
        FixedCase{"ShareThird", 1.0 / 3.0 * 100, 1, "33.3"}, FixedCase{"NoDecimals", 12.4, 0, "12"},
        FixedCase{"NegativeTiny", -0.001, 2, "-0.00"}, FixedCase{"Huge", 1e21, 2, "1e+21"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
