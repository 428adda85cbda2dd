// The figures of a suspicion report agree from the losses measured to what the teacher reads:
// the durations stored in the submission (whole seconds, which other readers of the row take as
// they are), the "Total Blur Time" that the report dialog shows, and the reasons, which read the
// same seconds. Each row plays the losses of one part on stepped clocks, ends the part as the
// exam pages do, sends the report's map form in a submission row, and opens the report dialog
// of that row.

#include "report_dialog_lines.h"

#include "class_services/suspicion.h"
#include "services/attempt_keeper.h"

#include "ui/navigator.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const DateTime kPartStart = DateTime::fromLocal(2026, 3, 6, 9, 0, 0).value();

// The device's local clock and the monotonic clock beside it; the local clock can be set back.
struct Clocks
{
    Duration elapsed{0}; // monotonic, since the part began
    Duration setBack{0}; // how far the device clock was turned back

    LocalClock local()
    {
        return [this] {
            return kPartStart.addUSecs((elapsed - setBack).count());
        };
    }
    MonotonicClock monotonic()
    {
        return [this] {
            return elapsed;
        };
    }
};

struct Loss
{
    double startSecond;
    Duration length;
};

struct FiguresRow
{
    const char *name;
    std::vector<Loss> losses;
    // A loss still going when the part ends (ended by the grace countdown), and how far the
    // device clock is set back while it goes on.
    std::optional<Loss> endingLoss;
    Duration clockSetBack{0};
    double partEndSecond;
    // What the row stores, what the teacher reads as the total, and the reasons given.
    QVariantList storedSeconds;
    qint64 shownTotal;
    QStringList reasons;
};

void PrintTo(const FiguresRow &row, std::ostream *os)
{
    *os << row.name;
}

const QString kCount = u"Blur count exceeded threshold (3)"_s;
const QString kRegular = u"Blurs occurred at regular intervals"_s;
const QString kTotal = u"Total blur time exceeded 30 seconds"_s;

Duration at(double second)
{
    return Duration(qint64(second * 1'000'000));
}

class ReportFigures : public ::testing::TestWithParam<FiguresRow>
{
protected:
    // The report as the part's end records it.
    SuspicionReport play(const FiguresRow &row)
    {
        BlurMonitor monitor(m_clocks.local(), m_clocks.monotonic());
        for (const Loss &loss : row.losses) {
            m_clocks.elapsed = at(loss.startSecond);
            monitor.onBlur();
            m_clocks.elapsed += loss.length;
            monitor.onFocus();
        }
        if (row.endingLoss) {
            m_clocks.elapsed = at(row.endingLoss->startSecond);
            monitor.onBlur();
            m_clocks.setBack = row.clockSetBack;
            m_clocks.elapsed += row.endingLoss->length;
        } else {
            m_clocks.elapsed = at(row.partEndSecond);
        }
        return AttemptKeeper::endingReport(monitor, kPartStart, m_clocks.local(), u"manual"_s);
    }

    // The lines of the report dialog that the teacher opens on the submission row.
    QStringList reportLines(const QVariantMap &row)
    {
        return reportDialogLines(m_navigator, row, u"Physics"_s);
    }

    Clocks m_clocks;
    Navigator m_navigator;
};

TEST_P(ReportFigures, StoredShownAndReasonedAlike)
{
    const FiguresRow &row = GetParam();
    const SuspicionReport report = play(row);
    const QVariantMap sent = report.toMap();
    const QVariantList stored = sent.value(u"blur_durations"_s).toList();
    EXPECT_EQ(stored, row.storedSeconds);
    qint64 storedTotal = 0;
    for (const QVariant &seconds : stored) {
        storedTotal += seconds.toLongLong();
    }
    EXPECT_EQ(storedTotal, row.shownTotal);
    EXPECT_EQ(report.suspicionReasons, row.reasons);
    // The report kept with the attempt holds the seconds that are sent.
    EXPECT_EQ(SuspicionReport::fromMap(sent).blurDurations, report.blurDurations);

    const QStringList lines = reportLines({{u"exam_id"_s, u"exam-1"_s},
                                           {u"student_id"_s, u"S1"_s},
                                           {u"student_name"_s, u"Ada"_s},
                                           {u"submitted_by"_s, u"user-1"_s},
                                           {u"obj_suspicion"_s, sent}});
    EXPECT_TRUE(lines.contains(u"Total Blur Time: %1s"_s.arg(row.shownTotal)))
        << lines.join(u" | "_s).toStdString();
    for (const QString &reason : row.reasons) {
        EXPECT_TRUE(lines.contains(u"• "_s + reason)) << reason.toStdString();
    }
    // The reasons on the time away say what the total shown says.
    EXPECT_EQ(lines.contains(u"• "_s + kTotal), row.shownTotal > 30);
}

// Losses of the walk: 1.9 s and 1.5 s in turn, twenty seconds apart.
std::vector<Loss> nineteenShortLosses()
{
    std::vector<Loss> losses;
    for (int i = 0; i < 19; ++i) {
        losses.push_back({100.0 + 20 * i, i % 2 == 0 ? Duration(1900ms) : Duration(1500ms)});
    }
    return losses;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportFigures,
    ::testing::Values(
        // 32.5 s away in all: cut to whole seconds each they made 19 s beside a reason that
        // said more than 30.
        FiguresRow{"NineteenShortLossesAddUp",
                   nineteenShortLosses(),
                   std::nullopt,
                   0s,
                   1000,
                   {2, 1, 2, 2, 2, 1, 2, 2, 2, 1, 2, 1, 2, 2, 2, 1, 2, 2, 2},
                   33,
                   {kCount, kRegular, kTotal}},
        // Five losses of 0.4 s: two seconds away, not none.
        FiguresRow{"ShortLossesAreNotLost",
                   {{100, 400ms}, {200, 400ms}, {300, 400ms}, {400, 400ms}, {500, 400ms}},
                   std::nullopt,
                   0s,
                   1000,
                   {0, 1, 0, 1, 0},
                   2,
                   {kCount, kRegular}},
        // The loss that the grace countdown ends, a moment short of 7 s when the part ends.
        FiguresRow{"LossEndedByTheCountdown", {}, Loss{100, 6999ms}, 0s, 0, {7}, 7, {}},
        // The essay part takes over the objective part's loss a moment before its own start
        // is set, and the countdown ends the part: the loss lasts the whole part, not more.
        FiguresRow{
            "LossTakenOverAsThePartStarts",
            {},
            Loss{-0.055, 6999ms},
            0s,
            0,
            {7},
            7,
            {u"First blur occurred early in session"_s, u"Blurred for 100.0% of the session"_s}},
        // The device clock turned back an hour during that loss changes nothing.
        FiguresRow{"DeviceClockSetBackDuringTheLastLoss", {}, Loss{100, 7200ms}, 1h, 0, {7}, 7, {}},
        // Half a second over 30 is 31 shown, and the reason says so.
        FiguresRow{
            "HalfASecondOverThirty", {{100, 30500ms}}, std::nullopt, 0s, 1000, {31}, 31, {kTotal}},
        FiguresRow{"JustUnderHalfASecondOverThirty",
                   {{100, 30499ms}},
                   std::nullopt,
                   0s,
                   1000,
                   {30},
                   30,
                   {}},
        // The share of the part away is the total shown over the part's length: 29 of 90 s.
        FiguresRow{"ShareOfThePartFromTheTotalShown",
                   {{61, 14600ms}, {76, 14600ms}},
                   std::nullopt,
                   0s,
                   90,
                   {15, 14},
                   29,
                   {u"Blurred for 32.2% of the session"_s}}),
    [](const ::testing::TestParamInfo<FiguresRow> &info) { return std::string(info.param.name); });

} // namespace
