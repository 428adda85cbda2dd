/*
 * Checks the text that DateFormat::format builds from a date-time value and a pattern. A table of
 * PatternCase rows runs through PatternTest, which compares the result with the expected English
 * text. A separate test passes UTC and local values, as QDateTime and as DateTime, and expects the
 * fields to be written just as the value holds them.
 */
#include "core/date_format.h"

#include <gtest/gtest.h>

namespace {

struct PatternCase
{
    const char *name;
    QDateTime when;
    const char16_t *pattern;
    const char *text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// the raw bytes of the struct.
void PrintTo(const PatternCase &c, std::ostream *os)
{
    *os << c.name;
}

// Left-out time parts are zero, so a row with only a date stands for local midnight.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

class PatternTest : public testing::TestWithParam<PatternCase>
{};

TEST_P(PatternTest, FormatsWithEnglishNames)
{
    const auto &c = GetParam();
    EXPECT_EQ(DateFormat::format(c.when, c.pattern).toStdString(), c.text);
}

// The rows pin the edges of the fields: hour 0 reads 12 AM and hour 12 reads 12 PM, yy cuts 2009
// to 09, and yyyy pads 987 to 0987 while y leaves it alone. Inside quotes a doubled quote stands
// for one quote character.
INSTANTIATE_TEST_SUITE_P(
    Table, PatternTest,
    testing::Values(
        PatternCase{"FullDate", local(2025, 3, 3), u"EEEE, MMMM d, y", "Monday, March 3, 2025"},
        PatternCase{"FullDateDecember", local(2026, 12, 13), u"EEEE, MMMM d, y",
                    "Sunday, December 13, 2026"},
        PatternCase{"ShortDate", local(2026, 3, 6), u"EEE, MMM d, y", "Fri, Mar 6, 2026"},
        PatternCase{"ShortWithTimeAfternoon", local(2026, 9, 21, 15, 7), u"MMM d, y h:mm a",
                    "Sep 21, 2026 3:07 PM"},
        PatternCase{"Midnight", local(2026, 1, 1, 0, 5), u"h:mm a", "12:05 AM"},
        PatternCase{"Noon", local(2026, 1, 1, 12, 0), u"h:mm a", "12:00 PM"},
        PatternCase{"FullWeekdayShortMonth", local(2024, 2, 29), u"EEEE, MMM d, yyyy",
                    "Thursday, Feb 29, 2024"},
        PatternCase{"FullWithTime", local(2025, 5, 4, 9, 30), u"EEEE, MMMM d, y h:mm a",
                    "Sunday, May 4, 2025 9:30 AM"},
        PatternCase{"Numeric", local(2025, 5, 4, 9, 3), u"yyyy-MM-dd HH:mm", "2025-05-04 09:03"},
        PatternCase{"ShortYearAndSeconds", local(2009, 7, 8, 23, 4, 5), u"dd/MM/yy HH:mm:ss",
                    "08/07/09 23:04:05"},
        PatternCase{"PaddedYear", local(987, 6, 1), u"yyyy y", "0987 987"},
        PatternCase{"QuotedText", local(2025, 5, 4, 9, 3), u"'at' h 'o''clock' ''",
                    "at 9 o'clock '"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DateFormat, UsesTheFieldsAsHeldWithoutZoneConversion)
{
    const QDateTime utc(QDate(2026, 3, 6), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(DateFormat::format(utc, u"EEE HH:mm").toStdString(), "Fri 23:30");

    const DateTime utcValue = DateTime::fromUtc(2026, 3, 6, 23, 30).value();
    EXPECT_EQ(DateFormat::format(utcValue, u"EEE HH:mm").toStdString(), "Fri 23:30");
    const DateTime localValue = DateTime::fromLocal(2026, 3, 6, 8, 5).value();
    EXPECT_EQ(DateFormat::format(localValue, u"MMM d, y h:mm a").toStdString(),
              "Mar 6, 2026 8:05 AM");
    // The UTC text depends on the machine's zone, so no fixed text is possible here; the two
    // conversion routes are compared with each other.
    EXPECT_EQ(DateFormat::format(localValue.toUtc(), u"MMM d, y h:mm a"),
              DateFormat::format(localValue.toQDateTime().toUTC(), u"MMM d, y h:mm a"));
}

} // namespace
