/*
 * Checks DateTime, a microsecond instant paired with a flag that says whether it is viewed as UTC
 * or as local time. The tests cover ISO 8601 writing and parsing, comparison, arithmetic,
 * conversion to and from QDateTime, and the replaceable clock. They all build on DateTimeTest,
 * which pins the process's time zone for the length of a suite, because the expected local texts
 * and hours hold only at UTC+2. The two table-driven suites feed their rows through that same
 * fixture.
 */
#include "core/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Fixed local zone for the local-time cases: UTC+2 all year.
class DateTimeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_oldTz = qgetenv("TZ");
        // A POSIX TZ value counts hours west of Greenwich, so -2 means two hours east, that is
        // UTC+2. With no daylight-saving rule in the string the offset stays the same all year.
        qputenv("TZ", "XXX-2");
        // The C library keeps the zone it has already read, so tzset makes it take up the new
        // value.
        tzset();
    }
    static void TearDownTestSuite()
    {
        // qgetenv gives an empty array for an unset variable, so an empty value is put back by
        // unsetting TZ.
        if (s_oldTz.isEmpty()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", s_oldTz);
        }
        tzset();
    }
    static inline QByteArray s_oldTz;
};

struct IsoCase
{
    const char *name;
    qint64 usecs;
    bool utc;
    const char *text;
};

// Joining the fixture with WithParamInterface, in place of TestWithParam, gives the table rows the
// fixed zone of DateTimeTest.
class IsoFormat : public DateTimeTest, public ::testing::WithParamInterface<IsoCase>
{};

TEST_P(IsoFormat, WritesThreeFractionDigitsOrSixAndZOnlyForUtc)
{
    const IsoCase &c = GetParam();
    EXPECT_EQ(DateTime::fromUSecsSinceEpoch(c.usecs, c.utc).toIso8601().toStdString(), c.text);
    const auto back = DateTime::parse(QString::fromLatin1(c.text));
    ASSERT_TRUE(back.has_value());
    // Equality covers the UTC flag as well as the instant, so this also proves that the Z, or its
    // absence, survives the round trip.
    EXPECT_EQ(*back, DateTime::fromUSecsSinceEpoch(c.usecs, c.utc));
}

// A microsecond count that divides by 1000 gets three digits (123'000 gives .123), any other gets
// six (123'456 gives .123456). The local rows read two hours later than UTC, so 22:13:20 becomes
// 00:13:20 on the next day.
INSTANTIATE_TEST_SUITE_P(
    Records, IsoFormat,
    ::testing::Values(
        IsoCase{"UtcWholeMillis", 1'700'000'000'123'000, true, "2023-11-14T22:13:20.123Z"},
        IsoCase{"UtcMicros", 1'700'000'000'123'456, true, "2023-11-14T22:13:20.123456Z"},
        IsoCase{"LocalHasNoDesignator", 1'700'000'000'000'000, false, "2023-11-15T00:13:20.000"},
        IsoCase{"LocalMicros", 1'700'000'000'000'001, false, "2023-11-15T00:13:20.000001"},
        IsoCase{"BeforeTheEpoch", -1, true, "1969-12-31T23:59:59.999999Z"},
        IsoCase{"Epoch", 0, true, "1970-01-01T00:00:00.000Z"}),
    [](const auto &info) { return std::string(info.param.name); });

struct ParseCase
{
    const char *name;
    const char *text;
    qint64 usecs; // expected instant
    bool utc;
};

class IsoParse : public DateTimeTest, public ::testing::WithParamInterface<ParseCase>
{};

TEST_P(IsoParse, ReadsZonesOffsetsAndFractions)
{
    const ParseCase &c = GetParam();
    const auto parsed = DateTime::parse(QString::fromLatin1(c.text));
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->usecsSinceEpoch(), c.usecs);
    EXPECT_EQ(parsed->isUtc(), c.utc);
}

constexpr qint64 base = 1'700'000'000'000'000; // 2023-11-14T22:13:20Z

// An offset is subtracted to reach the instant: 03:43:20+05:30 is 22:13:20 UTC on the day before.
// Digits past the sixth are cut, not rounded, so .123456789 adds 123'456. The date-only row is
// local midnight, 13 min 20 s before base, which is 00:13:20 local.
INSTANTIATE_TEST_SUITE_P(
    Inputs, IsoParse,
    ::testing::Values(ParseCase{"Zulu", "2023-11-14T22:13:20Z", base, true},
                      ParseCase{"LowerZ", "2023-11-14T22:13:20z", base, true},
                      ParseCase{"ColonOffset", "2023-11-15T03:43:20+05:30", base, true},
                      ParseCase{"CompactOffset", "2023-11-14T20:13:20-0200", base, true},
                      ParseCase{"HourOffset", "2023-11-15T00:13:20+02", base, true},
                      ParseCase{"PostgresStyle", "2023-11-14 22:13:20.5+00", base + 500'000, true},
                      ParseCase{"OneFractionDigit", "2023-11-14T22:13:20.1Z", base + 100'000, true},
                      ParseCase{"NineFractionDigits", "2023-11-14T22:13:20.123456789Z",
                                base + 123'456, true},
                      ParseCase{"NoZoneIsLocal", "2023-11-15T00:13:20", base, false},
                      ParseCase{"DateOnlyIsLocalMidnight", "2023-11-15",
                                base - (13 * 60 + 20) * 1'000'000LL, false},
                      ParseCase{"Compact", "20231114T221320Z", base, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DateTimeTest, RejectsWhatIsNotAnIsoDate)
{
    for (const char *text :
         {"", "yesterday", "2023-13-01", "2023-02-30", "2023-11-14T25:00:00", "2023-11-14T22:61",
          "2023-11-14T22:13:20+25:00", "2023-11-14Tfoo", "99999999-01-01"}) {
        EXPECT_FALSE(DateTime::parse(QString::fromLatin1(text)).has_value()) << text;
    }
}

TEST_F(DateTimeTest, ZoneFlagChangesTheViewNotTheInstant)
{
    const DateTime utc = DateTime::fromMSecsSinceEpoch(0, true);
    const DateTime local = utc.toLocal();
    EXPECT_TRUE(utc.isAtSameMomentAs(local));
    // Operator == also compares the zone flag while <=> looks at the instant alone. Two values can
    // therefore be equivalent in order and still not be equal, hence the weak ordering.
    EXPECT_FALSE(utc == local);
    EXPECT_EQ(utc <=> local, std::weak_ordering::equivalent);
    EXPECT_EQ(utc.hour(), 0);
    EXPECT_EQ(local.hour(), 2);
    EXPECT_EQ(local.offsetFromUtc(), 7200);
    EXPECT_EQ(local.toUtc(), utc);
}

TEST_F(DateTimeTest, ArithmeticAndFieldsKeepMicroseconds)
{
    const DateTime t = DateTime::fromUSecsSinceEpoch(-1500, true);
    // Times before the epoch round down, not towards zero: -1500 us is -2 ms plus 500 us. The
    // fields then stay positive, as 998 ms and 500 us of the last second of 1969.
    EXPECT_EQ(t.msecsSinceEpoch(), -2);
    EXPECT_EQ(t.millisecond(), 998);
    EXPECT_EQ(t.microsecond(), 500);
    EXPECT_EQ(t.addSecs(1).addMSecs(1).addUSecs(1).usecsSinceEpoch(), 1'000'000 + 1000 + 1 - 1500);
    EXPECT_EQ(t.usecsTo(t.addSecs(3)), 3'000'000);
    EXPECT_LT(t, t.addUSecs(1));

    const auto local = DateTime::fromLocal(2024, 2, 29, 13, 5, 6, 7, 8);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->toIso8601(), QStringLiteral("2024-02-29T13:05:06.007008"));
    EXPECT_FALSE(DateTime::fromUtc(2023, 2, 29).has_value());
}

TEST_F(DateTimeTest, QDateTimeAtTheEdgesDropsMicroseconds)
{
    const DateTime t = DateTime::fromUSecsSinceEpoch(1'700'000'000'123'456, true);
    const QDateTime q = t.toQDateTime();
    EXPECT_EQ(q.timeSpec(), Qt::UTC);
    EXPECT_EQ(q.toMSecsSinceEpoch(), 1'700'000'000'123);
    // QDateTime holds whole milliseconds, so the trailing 456 us are gone after the round trip.
    EXPECT_EQ(*DateTime::fromQDateTime(q), DateTime::fromMSecsSinceEpoch(1'700'000'000'123, true));
    EXPECT_FALSE(DateTime::fromQDateTime(t.toLocal().toQDateTime())->isUtc());
    // A QDateTime with a fixed offset is neither UTC nor local; it comes back as a UTC value.
    EXPECT_TRUE(DateTime::fromQDateTime(QDateTime::fromMSecsSinceEpoch(0, Qt::OffsetFromUTC, 3600))
                    ->isUtc());
    EXPECT_FALSE(DateTime::fromQDateTime(QDateTime()).has_value());
}

TEST_F(DateTimeTest, ClockCanBeReplacedInTests)
{
    DateTime::setClockForTesting([] { return qint64(42'000'000); });
    EXPECT_EQ(DateTime::now().usecsSinceEpoch(), 42'000'000);
    EXPECT_FALSE(DateTime::now().isUtc());
    EXPECT_TRUE(DateTime::nowUtc().isUtc());
    // The clock is shared by the whole process, so it has to be reset or later tests would still
    // read 42 seconds after the epoch. An empty function brings the real time back, which the next
    // check confirms with a lower bound from November 2023.
    DateTime::setClockForTesting({});
    EXPECT_GT(DateTime::nowUtc().usecsSinceEpoch(), 1'700'000'000'000'000);
}

} // namespace
