/*
 * Tests how window focus losses are recorded, how they are scored into a suspicion report, and how
 * reports convert to and from maps. SteppedClock replaces real time, so a test sets the moment,
 * calls onBlur() or onFocus(), and knows the exact start and length to expect. The recorded starts
 * and lengths then go to SuspicionReport::analyze() together with the session start and the clock.
 * The table tests pin the limits of each rule and the kind of error that malformed map values
 * give.
 */
#include "map_case.h"

#include "class_services/suspicion.h"

#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const DateTime kSessionStart = DateTime::fromLocal(2026, 3, 6, 9, 0, 0).value();

// Turns seconds since the session start into a time, cut to whole microseconds: at(0.1) is
// 09:00:00.100000. Inputs and expected values both use it, so they are cut in the same way.
DateTime at(double seconds)
{
    return kSessionStart.addUSecs(qint64(seconds * 1'000'000));
}

// A local clock that tests move by hand, and the monotonic clock beside it: moving now forward
// moves both; setBack() turns only the local clock back, as a user changing the device clock.
struct SteppedClock
{
    // Tests assign this directly. It moves the monotonic reading as well, because that is computed
    // from it.
    DateTime now = kSessionStart;
    // The sum of the changes made by setBack(), added to the monotonic reading to cancel them.
    Duration shift{0};

    // The returned function refers to this object and reads now on each call, so later changes are
    // seen. The SteppedClock must stay in place for as long as the function is used.
    LocalClock clock()
    {
        return [this] {
            return now;
        };
    }
    MonotonicClock monotonic()
    {
        return [this] {
            return Duration(RecordTime::microsecondsBetween(kSessionStart, now)) + shift;
        };
    }
    // Example: at 30 s, setting back 10 minutes puts now at -570 s and shift at 600 s, so the
    // monotonic reading is still 30 s. A negative argument sets the local clock forward in the
    // same way.
    void setBack(Duration by)
    {
        now = now.addUSecs(-by.count());
        shift += by;
    }
};

// One row of the scoring table: the losses and the current time go in, the reasons, score and
// level come out. There may be fewer durations than starts, as with a loss that has not ended.
struct AnalyzeCase
{
    const char *name;
    std::vector<double> startSeconds;
    std::vector<Duration> durations;
    double nowSeconds;
    QStringList reasons;
    double score;
    const char *level;
};

// GoogleTest finds this overload by the argument type and prints the row's name instead of its raw
// bytes.
void PrintTo(const AnalyzeCase &c, std::ostream *os)
{
    *os << c.name;
}

// These texts are compared with the report literally, so a change of wording in the analysis has
// to be made here too.
const QString kCount = u"Blur count exceeded threshold (3)"_s;
const QString kRapid = u"Multiple blurs in <10 seconds"_s;
const QString kRegular = u"Blurs occurred at regular intervals"_s;
const QString kEarly = u"First blur occurred early in session"_s;
const QString kTotal = u"Total blur time exceeded 30 seconds"_s;

class AnalyzeTest : public testing::TestWithParam<AnalyzeCase>
{};

// Reasons are compared as an ordered list, so a rule that fires in the wrong place fails just like
// one that is missing.
TEST_P(AnalyzeTest, AppliesTheRulesInOrder)
{
    const auto &c = GetParam();
    QList<DateTime> times;
    for (double s : c.startSeconds) {
        times.append(at(s));
    }
    const QList<Duration> durations(c.durations.begin(), c.durations.end());
    SteppedClock clock;
    // The current time matters only for the share rule, which divides the blurred time by the time
    // since the session start.
    clock.now = at(c.nowSeconds);

    const auto report = SuspicionReport::analyze(times, durations, kSessionStart, clock.clock());

    EXPECT_EQ(report.suspicionReasons, c.reasons);
    // The order of addition shows in the last bit. Count, rapid, early and total add 0.3 + 0.3 +
    // 0.1 + 0.1, which gives 0.7999999999999999 and stays medium; count, rapid and regular add 0.3
    // + 0.3 + 0.2, which gives 0.8 and is high. Adding the same weights in another order could
    // change the level.
    EXPECT_EQ(report.suspicionScore, c.score); // exact: the sum is specified to the last bit
    EXPECT_EQ(report.suspicionLevel.toStdString(), c.level);
    EXPECT_EQ(report.blurCount, times.size());
    EXPECT_EQ(report.blurTimes, times);
    EXPECT_EQ(report.blurDurations, durations);
    EXPECT_EQ(report.exitReason, u"manual"_s);
}

// Rows come in pairs around a limit: three losses against four, a span of 10.9 s against 11 s, a
// first loss at 59.9 s against 60 s, a total of 30 s against 31 s. Large current times such as
// 10000 keep the share rule quiet while another rule is tested. ShareSkippedInFirstSecond has less
// than one whole second of session to divide by. AllSixClampedToOne adds 0.3 + 0.3 + 0.2 + 0.1 +
// 0.1 + 0.4 = 1.4 and expects 1.0.
INSTANTIATE_TEST_SUITE_P(
    Table, AnalyzeTest,
    testing::Values(
        AnalyzeCase{"NoLosses", {}, {}, 600, {}, 0.0, "low"},
        AnalyzeCase{"ThreeLossesNoCountReason", {100, 150, 400}, {1s, 1s, 1s}, 600, {}, 0.0, "low"},
        AnalyzeCase{
            "FourLossesCount", {100, 150, 400, 1000}, {1s, 1s, 1s, 1s}, 2000, {kCount}, 0.3, "low"},
        AnalyzeCase{"RapidAndRegular",
                    {100, 104, 108},
                    {1s, 1s, 1s},
                    600,
                    {kRapid, kRegular},
                    0.5,
                    "medium"},
        AnalyzeCase{"RapidAt10Point9Seconds", {100, 101, 110.9}, {}, 600, {kRapid}, 0.3, "low"},
        AnalyzeCase{"NoRapidAt11Seconds", {100, 101, 111.0}, {}, 600, {}, 0.0, "low"},
        AnalyzeCase{"EarlyBelowOneMinute", {59.9}, {1s}, 600, {kEarly}, 0.1, "low"},
        AnalyzeCase{"NotEarlyAtOneMinute", {60}, {1s}, 600, {}, 0.0, "low"},
        // The total is read in the whole seconds that the report keeps (the rounding of
        // lengths with fractions: lockdown_wm's report figures).
        AnalyzeCase{"Total30IsNotOverThirty", {100}, {30s}, 10000, {}, 0.0, "low"},
        AnalyzeCase{"Total31", {100}, {31s}, 10000, {kTotal}, 0.1, "low"},
        AnalyzeCase{"ShareOfExactly30Percent",
                    {70},
                    {30s},
                    100,
                    {u"Blurred for 30.0% of the session"_s},
                    0.4,
                    "low"},
        AnalyzeCase{"ShareSkippedInFirstSecond", {0.1}, {1s}, 0.9, {kEarly}, 0.1, "low"},
        AnalyzeCase{"CountRapidEarlyTotalStayMedium",
                    {10, 11, 12, 40},
                    {10s, 10s, 11s},
                    10000,
                    {kCount, kRapid, kEarly, kTotal},
                    0.7999999999999999,
                    "medium"},
        AnalyzeCase{"CountRapidRegularIsHigh",
                    {100, 101, 102, 103},
                    {1s, 1s, 1s, 1s},
                    10000,
                    {kCount, kRapid, kRegular},
                    0.8,
                    "high"},
        AnalyzeCase{
            "AllSixClampedToOne",
            {10, 11, 12, 13},
            {10s, 10s, 10s, 10s},
            100,
            {kCount, kRapid, kRegular, kEarly, kTotal, u"Blurred for 40.0% of the session"_s},
            1.0,
            "high"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SuspicionReport, ShareTextHasOneDecimal)
{
    // T = 31, E = 93: r = 0.33333..., shown as 33.3.
    SteppedClock clock;
    clock.now = at(93);
    const auto report = SuspicionReport::analyze({at(70)}, {31s}, kSessionStart, clock.clock());
    // Looks for this one reason, because 31 s of blur also brings in the reason for a total over
    // 30 seconds.
    EXPECT_TRUE(report.suspicionReasons.contains(u"Blurred for 33.3% of the session"_s));
}

TEST(SuspicionReport, CopyWithExitChangesOnlyTheExitReason)
{
    SteppedClock clock;
    clock.now = at(600);
    const auto report =
        SuspicionReport::analyze({at(100), at(104), at(108)}, {1s}, kSessionStart, clock.clock());
    const auto copy = report.copyWithExit(u"blur-timeout"_s);
    EXPECT_EQ(copy.exitReason, u"blur-timeout"_s);
    EXPECT_EQ(report.exitReason, u"manual"_s);
    auto back = copy;
    // Putting the original reason back lets a single comparison show that no other member changed.
    back.exitReason = u"manual"_s;
    EXPECT_TRUE(back == report);
    EXPECT_EQ(SuspicionReport().totalBlurDuration(), Duration(0));
    EXPECT_EQ(report.totalBlurDuration(), Duration(1s));
}

// Tests both sides of the limit: 249,999 microseconds leaves neither a start nor a length, exactly
// 250 ms leaves both. The start is noted at the blur and has to be removed again when the loss
// proves too short.
TEST(BlurMonitor, KeepsLossesOfAtLeast250Milliseconds)
{
    SteppedClock clock;
    BlurMonitor monitor(clock.clock(), clock.monotonic());

    clock.now = at(10);
    monitor.onBlur();
    clock.now = clock.now.addUSecs(249'999);
    monitor.onFocus();
    EXPECT_TRUE(monitor.blurTimestamps().isEmpty());
    EXPECT_TRUE(monitor.blurDurations().isEmpty());

    clock.now = at(20);
    monitor.onBlur();
    clock.now = clock.now.addMSecs(250);
    monitor.onFocus();
    EXPECT_EQ(monitor.blurTimestamps(), QList<DateTime>{at(20)});
    EXPECT_EQ(monitor.blurDurations(), QList<Duration>{250ms});
    EXPECT_FALSE(monitor.hasLossInProgress());
}

// The monitor has to cope with events that do not come in pairs. A focus with no blur before it
// records nothing.
TEST(BlurMonitor, FocusWithoutBlurAndRepeatedBlurs)
{
    SteppedClock clock;
    BlurMonitor monitor(clock.clock(), clock.monotonic());
    monitor.onFocus();
    EXPECT_TRUE(monitor.blurTimestamps().isEmpty());
    EXPECT_TRUE(monitor.blurDurations().isEmpty());

    // A second blur without focus keeps both starts; only the later one gets a duration.
    clock.now = at(5);
    monitor.onBlur();
    clock.now = at(6);
    monitor.onBlur();
    clock.now = at(9);
    monitor.onFocus();
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(monitor.blurTimestamps(), (QList<DateTime>{at(5), at(6)}));
    // Measured from the later blur: 9 - 6 = 3 s. There are now two starts and one length, so the
    // lists cannot be paired by index.
    EXPECT_EQ(monitor.blurDurations(), QList<Duration>{3s});

    // A short second loss removes only its own start.
    clock.now = at(20);
    monitor.onBlur();
    clock.now = at(20.1);
    monitor.onFocus();
    EXPECT_EQ(monitor.blurTimestamps().size(), 2);
}

// The start comes from the local clock and the length from the monotonic one. In the first case
// the local clock goes from 30 s to -570 s and then to -567 s, a difference of -597 s, while the
// monotonic clock goes from 30 s to 33 s and gives the true 3 s. In the last case the local clock
// alone would show more than 10 minutes and keep a loss of 200 ms.
TEST(BlurMonitor, ChangingTheDeviceClockWhileAwayKeepsTheLossAndItsLength)
{
    struct Case
    {
        const char *name;
        Duration away;
        Duration clockChange; // positive: set back by this much while away
    };
    const Case cases[] = {
        {"set back 10 minutes during a 3 s loss", 3s, 10min},
        {"set back 10 minutes during a 200 ms loss", 200ms, 10min},
        {"set forward 10 minutes during a 200 ms loss", 200ms, -10min},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SteppedClock clock;
        BlurMonitor monitor(clock.clock(), clock.monotonic());
        clock.now = at(30);
        monitor.onBlur();
        // The change comes between blur and focus, so the two local readings lie on different
        // sides of it.
        clock.setBack(c.clockChange);
        clock.now = clock.now.addUSecs(c.away.count());
        monitor.onFocus();
        // Whether the loss is kept depends on the real time away alone, whatever the clock change
        // was.
        if (c.away >= BlurMonitor::minimumLoss) {
            EXPECT_EQ(monitor.blurTimestamps(), QList<DateTime>{at(30)});
            EXPECT_EQ(monitor.blurDurations(), QList<Duration>{c.away});
        } else {
            EXPECT_TRUE(monitor.blurTimestamps().isEmpty());
            EXPECT_TRUE(monitor.blurDurations().isEmpty());
        }
    }
}

// Two losses of 0.5 s are completed and a third is left open, which gives three starts and two
// lengths. The open loss still counts for the rules on starts: 10, 11 and 12 s are close together,
// evenly spaced and early.
TEST(BlurMonitor, LossInProgressCountsButAddsNoTime)
{
    SteppedClock clock;
    BlurMonitor monitor(clock.clock(), clock.monotonic());
    for (double s : {10.0, 11.0}) {
        clock.now = at(s);
        monitor.onBlur();
        clock.now = at(s + 0.5);
        monitor.onFocus();
    }
    clock.now = at(12);
    monitor.onBlur(); // still away when the part ends
    clock.now = at(600);
    const auto report = SuspicionReport::analyze(monitor.blurTimestamps(), monitor.blurDurations(),
                                                 kSessionStart, clock.clock());
    EXPECT_EQ(report.blurCount, 3);
    EXPECT_EQ(report.blurDurations.size(), 2);
    EXPECT_EQ(report.suspicionReasons, (QStringList{kRapid, kRegular, kEarly}));
    // The report is a snapshot: later losses do not change it.
    clock.now = at(601);
    // Ends the open loss, which gives the monitor a third length while the report keeps two.
    monitor.onFocus();
    EXPECT_EQ(report.blurDurations.size(), 2);
}

// Writing to a map loses the fraction of a length: 2900 ms becomes 3. Times keep their
// microseconds, and a local time is written without a zone mark.
TEST(SuspicionReportMap, ToMapWritesWholeSecondsAndLocalTimes)
{
    SuspicionReport report;
    report.blurCount = 1;
    report.blurTimes = {DateTime::fromLocal(2026, 3, 6, 9, 5, 7, 12, 345).value()};
    report.blurDurations = {2900ms};
    report.suspicionScore = 0.1;
    report.suspicionReasons = {kEarly};
    const QVariantMap map = report.toMap();
    // Rounded to the nearest second, as the report's own analysis keeps them.
    EXPECT_EQ(map.value(u"blur_durations"_s).toList(), QVariantList{qint64(3)});
    EXPECT_EQ(map.value(u"blur_times"_s).toList(), QVariantList{u"2026-03-06T09:05:07.012345"_s});
    EXPECT_EQ(map.value(u"blur_count"_s).toLongLong(), 1);
    EXPECT_EQ(map.value(u"suspicion_score"_s).typeId(), QMetaType::Double);

    // The round trip cannot return the original 2900 ms, so the expected report holds the rounded
    // 3 s and is otherwise unchanged.
    auto expected = report;
    expected.blurDurations = {3s};
    EXPECT_TRUE(SuspicionReport::fromMap(map) == expected);
}

// Missing and null entries both give the default. A value of the wrong type is a TypeError, while
// text that cannot be read as a time is a FormatError. Numbers are accepted in one direction only:
// the integer 1 is a valid score, but 1.5 is not a valid duration.
TEST(SuspicionReportMap, FromMapTable)
{
    SuspicionReport full;
    full.blurCount = 2;
    full.blurTimes = {DateTime::fromLocal(2026, 1, 2, 3, 4, 5).value(),
                      DateTime::fromUtc(2026, 1, 2, 3, 4, 9).value()};
    // A whole number of seconds, so that the round trip through the map is exact.
    full.blurDurations = {3s};
    full.suspicionScore = 0.5;
    full.suspicionLevel = u"medium"_s;
    full.suspicionReasons = {kRapid, kRegular};
    full.exitReason = u"timeout"_s;
    const QVariantMap fullMap = full.toMap();
    SuspicionReport wholeScore;
    wholeScore.suspicionScore = 1.0;

    runMapCases<SuspicionReport>(
        {
            {"EmptyMapGivesDefaults", {}, Outcome::Ok, SuspicionReport()},
            {"NullsGiveDefaults",
             M({{"blur_count", nullValue()},
                {"suspicion_level", nullValue()},
                {"blur_times", nullValue()},
                {"exit_reason", nullValue()}}),
             Outcome::Ok, SuspicionReport()},
            {"RoundTripKeepsUtcAndLocal", fullMap, Outcome::Ok, full},
            {"IntegerScoreReadAsDouble", M({{"suspicion_score", 1}}), Outcome::Ok, wholeScore},
            {"TimeNotTextFails", M({{"blur_times", QVariantList{5}}}), Outcome::TypeError},
            {"TimeNotIsoFails", M({{"blur_times", QVariantList{u"yesterday"_s}}}),
             Outcome::FormatError},
            {"DurationNotIntegerFails", M({{"blur_durations", QVariantList{1.5}}}),
             Outcome::TypeError},
            {"CountAsTextFails", M({{"blur_count", u"3"_s}}), Outcome::TypeError},
            {"ReasonNotTextFails", M({{"suspicion_reasons", QVariantList{true}}}),
             Outcome::TypeError},
        },
        SuspicionReport::fromMap);
}

// Follows the same rules as the table above: defaults for an empty map, FormatError for an
// unreadable time and TypeError for a level that is not text.
TEST(FaceSuspicionReportMap, FromMapTable)
{
    FaceSuspicionReport full;
    full.noFaceCount = 3;
    full.timestamps = {DateTime::fromLocal(2026, 1, 2, 3, 4, 5).value()};
    full.score = 0.25;
    full.level = u"medium"_s;
    full.reasons = {u"No face"_s};
    runMapCases<FaceSuspicionReport>(
        {
            {"EmptyMapGivesDefaults", {}, Outcome::Ok, FaceSuspicionReport()},
            {"RoundTrip", full.toMap(), Outcome::Ok, full},
            {"BadTimestampFails", M({{"timestamps", QVariantList{u"x"_s}}}), Outcome::FormatError},
            {"LevelNotTextFails", M({{"level", 1}}), Outcome::TypeError},
        },
        FaceSuspicionReport::fromMap);
}

} // namespace
