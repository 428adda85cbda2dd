/*
 * Checks the 12-hour text of a time of day against a table that sits on the points where the hour
 * or the suffix changes.
 */
#include "utils/time_of_day_x.h"

#include <gtest/gtest.h>

namespace {

struct Format12Case
{
    const char *name;
    TimeOfDay time;
    const char *expected;
};

class Format12Test : public ::testing::TestWithParam<Format12Case>
{};

TEST_P(Format12Test, TwelveHourText)
{
    // Converted to std::string so that the comparison with the C string goes by content.
    EXPECT_EQ(TimeOfDayX::format12(GetParam().time).toStdString(), GetParam().expected);
}

// Hours 0 and 12 both print as 12, told apart by the suffix. Hours above 12 lose 12, so 13:07
// gives 1:07 pm; the hour gets no leading zero, the minutes do.
INSTANTIATE_TEST_SUITE_P(Times, Format12Test,
                         ::testing::Values(Format12Case{"Midnight", {0, 0}, "12:00 am"},
                                           Format12Case{"AfterMidnight", {0, 5}, "12:05 am"},
                                           Format12Case{"Morning", {9, 30}, "9:30 am"},
                                           Format12Case{"BeforeNoon", {11, 59}, "11:59 am"},
                                           Format12Case{"Noon", {12, 0}, "12:00 pm"},
                                           Format12Case{"AfterNoon", {12, 1}, "12:01 pm"},
                                           Format12Case{"Afternoon", {13, 7}, "1:07 pm"},
                                           Format12Case{"LastMinute", {23, 59}, "11:59 pm"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
