#pragma once

#include "class_services/record_time.h"
#include "class_services/time_values.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// A point on a clock that only moves forward at a steady rate (any origin), for measuring spans
// that a change of the device clock must not stretch, shrink or erase.
using MonotonicClock = std::function<Duration()>;

// The system's monotonic clock, counting time spent suspended where the system can.
Duration monotonicNow();

// Records the focus losses ("blurs") of the exam window for the exam runner that owns it.
// The start of a loss is taken from the local clock (it is shown in the report); how long it
// lasted is measured on the monotonic clock, so setting the device clock back or forward while
// away changes neither the kept durations nor which losses are kept. Tests pass stepped clocks.
class BlurMonitor
{
public:
    // Losses shorter than this leave no trace, but for one that went on from before the record
    // began (the essay part's, taken over from the objective part at the hand-over).
    static constexpr Duration minimumLoss = std::chrono::milliseconds(250);

    explicit BlurMonitor(LocalClock clock = localNow, MonotonicClock monotonic = monotonicNow);
    // A monitor read back from its stored form: no loss in progress.
    BlurMonitor(QList<DateTime> startTimes, QList<Duration> durations, LocalClock clock = localNow,
                MonotonicClock monotonic = monotonicNow);

    // The window lost the focus; wentOn: it had lost it before, when another record kept its
    // losses, and the loss is kept whatever its length here.
    void onBlur(bool wentOn = false);
    // The window regained the focus; ends the loss in progress, if any.
    void onFocus();

    // Copies of the start times of the recorded losses and of the kept durations.
    QList<DateTime> blurTimestamps() const { return m_startTimes; }
    QList<Duration> blurDurations() const { return m_durations; }
    bool hasLossInProgress() const { return m_currentStart.has_value(); }
    // The loss in progress is kept however short it is.
    bool keepsLossInProgress() const { return m_currentStart && m_currentWentOn; }
    // How long the loss in progress has lasted so far, on the monotonic clock; none without one.
    std::optional<Duration> lossSoFar() const;

private:
    LocalClock m_clock;
    MonotonicClock m_monotonic;
    QList<DateTime> m_startTimes;
    QList<Duration> m_durations;
    // The loss in progress: its start as recorded, and the same moment on the monotonic clock.
    std::optional<DateTime> m_currentStart;
    Duration m_currentStartMonotonic{0};
    bool m_currentWentOn = false;
};

// The scored analysis of the focus losses of one part of an attempt. Its durations are whole
// seconds, as the teacher reads them and as peers read the submission: what it stores, the total
// shown and the reasons given agree.
struct SuspicionReport
{
    qint64 blurCount = 0;
    QList<DateTime> blurTimes;
    QList<Duration> blurDurations;
    double suspicionScore = 0.0;
    // "low", "medium" or "high".
    QString suspicionLevel = QStringLiteral("low");
    QStringList suspicionReasons;
    // "manual", "timeout" or "blur-timeout".
    QString exitReason = QStringLiteral("manual");

    // Scores the losses: times are their start times, durations their lengths as measured,
    // sessionStart the start of the part, now() the moment of the analysis. The report keeps
    // the durations in whole seconds (inWholeSeconds()), and the rules on the time away read
    // those.
    static SuspicionReport analyze(const QList<DateTime> &times, const QList<Duration> &durations,
                                   const DateTime &sessionStart, const LocalClock &now = localNow);

    // The lengths of the losses in whole seconds, each rounded down or up so that every running
    // total is the running total of the lengths rounded to the nearest second (halves upward):
    // however many losses there are, the total falls short of the time away by half a second at
    // most, and no loss is shortened by a second or more. Whole seconds stay as they are.
    static QList<Duration> inWholeSeconds(const QList<Duration> &durations);

    SuspicionReport copyWithExit(const QString &reason) const;

    // The reason that the report of a part gives when the application ended during the part
    // (a crash, a killed process): its losses are those kept up to then.
    static QString applicationClosedReason();
    Duration totalBlurDuration() const;

    // "blur_times" as ISO texts of the times as held; "blur_durations" in whole seconds
    // (inWholeSeconds()).
    QVariantMap toMap() const;
    // Every key has a default.
    static SuspicionReport fromMap(const QVariantMap &map);

    bool operator==(const SuspicionReport &) const = default;
};

// Face-absence findings; carried and stored, never produced by this application.
struct FaceSuspicionReport
{
    qint64 noFaceCount = 0;
    QList<DateTime> timestamps;
    double score = 0.0;
    QString level = QStringLiteral("low");
    QStringList reasons;

    QVariantMap toMap() const;
    static FaceSuspicionReport fromMap(const QVariantMap &map);

    bool operator==(const FaceSuspicionReport &) const = default;
};
