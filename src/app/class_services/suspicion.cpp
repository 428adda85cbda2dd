#include "class_services/suspicion.h"

#include "class_services/map_fields.h"

#include "core/number_format.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

using namespace MapFields;

namespace {

// Whole seconds of a span, truncated toward zero.
qint64 wholeSeconds(qint64 microseconds)
{
    return microseconds / 1'000'000;
}

qint64 wholeSecondsBetween(const DateTime &from, const DateTime &to)
{
    return wholeSeconds(RecordTime::microsecondsBetween(from, to));
}

// Three losses within ten whole seconds (first to third start).
bool hasRapidFireBlurs(const QList<DateTime> &times)
{
    for (qsizetype i = 0; i + 2 < times.size(); ++i) {
        if (wholeSecondsBetween(times[i], times[i + 2]) <= 10) {
            return true;
        }
    }
    return false;
}

// Every interval between consecutive starts lies within two seconds of their mean.
bool hasUniformIntervals(const QList<DateTime> &times)
{
    if (times.size() < 3) {
        return false;
    }
    QList<qint64> intervals;
    qint64 sum = 0;
    for (qsizetype i = 0; i + 1 < times.size(); ++i) {
        intervals.append(wholeSecondsBetween(times[i], times[i + 1]));
        sum += intervals.last();
    }
    const double mean = static_cast<double>(sum) / static_cast<double>(intervals.size());
    for (qint64 interval : intervals) {
        if (std::fabs(static_cast<double>(interval) - mean) > 2.0) {
            return false;
        }
    }
    return true;
}

QVariantList isoTexts(const QList<DateTime> &times)
{
    QVariantList out;
    for (const DateTime &t : times) {
        out.append(RecordTime::isoText(t));
    }
    return out;
}

QList<DateTime> timesFromIsoTexts(const QVariantList &list, const QString &key)
{
    QList<DateTime> out;
    for (const QVariant &element : list) {
        out.append(RecordTime::fromIso(element, key));
    }
    return out;
}

} // namespace

Duration monotonicNow()
{
#ifdef CLOCK_BOOTTIME
    // Unlike CLOCK_MONOTONIC (and steady_clock), it keeps counting while the computer sleeps:
    // closing the lid neither stops an exam's time limit nor shortens a loss of focus.
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
        return std::chrono::seconds(now.tv_sec) +
               std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(now.tv_nsec));
    }
#endif
    return std::chrono::duration_cast<Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
}

BlurMonitor::BlurMonitor(LocalClock clock, MonotonicClock monotonic)
    : m_clock(std::move(clock))
    , m_monotonic(std::move(monotonic))
{}

BlurMonitor::BlurMonitor(QList<DateTime> startTimes, QList<Duration> durations, LocalClock clock,
                         MonotonicClock monotonic)
    : m_clock(std::move(clock))
    , m_monotonic(std::move(monotonic))
    , m_startTimes(std::move(startTimes))
    , m_durations(std::move(durations))
{}

void BlurMonitor::onBlur(bool wentOn)
{
    const DateTime now = m_clock();
    m_currentStart = now;
    m_currentWentOn = wentOn;
    m_currentStartMonotonic = m_monotonic();
    m_startTimes.append(now);
}

std::optional<Duration> BlurMonitor::lossSoFar() const
{
    if (!m_currentStart) {
        return std::nullopt;
    }
    return m_monotonic() - m_currentStartMonotonic;
}

void BlurMonitor::onFocus()
{
    if (!m_currentStart) {
        return;
    }
    const Duration span = m_monotonic() - m_currentStartMonotonic;
    if (span < minimumLoss && !m_currentWentOn) {
        if (!m_startTimes.isEmpty() && m_startTimes.last() == *m_currentStart) {
            m_startTimes.removeLast();
        }
    } else {
        m_durations.append(span);
    }
    m_currentStart.reset();
}

SuspicionReport SuspicionReport::analyze(const QList<DateTime> &times,
                                         const QList<Duration> &durations,
                                         const DateTime &sessionStart, const LocalClock &now)
{
    const auto n = times.size();
    QStringList reasons;
    double score = 0.0;

    if (n > 3) {
        reasons.append(QStringLiteral("Blur count exceeded threshold (3)"));
        score = 0.3;
    }
    if (hasRapidFireBlurs(times)) {
        reasons.append(QStringLiteral("Multiple blurs in <10 seconds"));
        score += 0.3;
    }
    if (hasUniformIntervals(times)) {
        reasons.append(QStringLiteral("Blurs occurred at regular intervals"));
        score += 0.2;
    }
    if (n >= 1 && wholeSecondsBetween(sessionStart, times.first()) < 60) {
        reasons.append(QStringLiteral("First blur occurred early in session"));
        score += 0.1;
    }
    // The rules on the time away read the seconds that the report stores and shows.
    const QList<Duration> stored = inWholeSeconds(durations);
    qint64 totalSeconds = 0;
    for (const Duration &d : stored) {
        totalSeconds += wholeSeconds(d.count());
    }
    if (totalSeconds > 30) {
        reasons.append(QStringLiteral("Total blur time exceeded 30 seconds"));
        score += 0.1;
    }
    const qint64 elapsedSeconds = wholeSecondsBetween(sessionStart, now());
    if (elapsedSeconds > 0) {
        // A loss the part took over at its start began a moment before it, and a loss's
        // seconds are rounded where the session's are cut: the time away is at most the
        // whole session.
        const double share = static_cast<double>(std::min(totalSeconds, elapsedSeconds)) /
                             static_cast<double>(elapsedSeconds);
        if (share >= 0.3) {
            reasons.append(QStringLiteral("Blurred for ") + NumberFormat::fixed(share * 100, 1) +
                           QStringLiteral("% of the session"));
            score += 0.4;
        }
    }
    score = std::clamp(score, 0.0, 1.0);

    SuspicionReport report;
    report.blurCount = n;
    report.blurTimes = times;
    report.blurDurations = stored;
    report.suspicionScore = score;
    report.suspicionLevel = score >= 0.8   ? QStringLiteral("high")
                            : score >= 0.5 ? QStringLiteral("medium")
                                           : QStringLiteral("low");
    report.suspicionReasons = reasons;
    report.exitReason = QStringLiteral("manual");
    return report;
}

QList<Duration> SuspicionReport::inWholeSeconds(const QList<Duration> &durations)
{
    constexpr qint64 second = 1'000'000;
    // Nearest whole seconds of a span, halves upward.
    const auto rounded = [](qint64 microseconds) {
        return (microseconds + second / 2) / second;
    };
    QList<Duration> seconds;
    seconds.reserve(durations.size());
    qint64 measured = 0; // the running total, in microseconds
    qint64 given = 0;    // the whole seconds given so far
    for (const Duration &d : durations) {
        measured += std::max<qint64>(d.count(), 0);
        const qint64 total = rounded(measured);
        seconds.append(std::chrono::seconds(total - given));
        given = total;
    }
    return seconds;
}

QString SuspicionReport::applicationClosedReason()
{
    return QStringLiteral("Application closed during the session");
}

SuspicionReport SuspicionReport::copyWithExit(const QString &reason) const
{
    SuspicionReport copy = *this;
    copy.exitReason = reason;
    return copy;
}

Duration SuspicionReport::totalBlurDuration() const
{
    Duration total(0);
    for (const Duration &d : blurDurations) {
        total += d;
    }
    return total;
}

QVariantMap SuspicionReport::toMap() const
{
    QVariantList seconds;
    for (const Duration &d : inWholeSeconds(blurDurations)) {
        seconds.append(static_cast<qint64>(wholeSeconds(d.count())));
    }
    return {{QStringLiteral("blur_count"), blurCount},
            {QStringLiteral("suspicion_score"), suspicionScore},
            {QStringLiteral("suspicion_level"), suspicionLevel},
            {QStringLiteral("suspicion_reasons"), texts(suspicionReasons)},
            {QStringLiteral("blur_times"), isoTexts(blurTimes)},
            {QStringLiteral("blur_durations"), seconds},
            {QStringLiteral("exit_reason"), exitReason}};
}

SuspicionReport SuspicionReport::fromMap(const QVariantMap &map)
{
    SuspicionReport r;
    r.blurCount = optionalInteger(map, QStringLiteral("blur_count")).value_or(0);
    r.suspicionScore = optionalNumber(map, QStringLiteral("suspicion_score")).value_or(0.0);
    r.suspicionLevel =
        optionalText(map, QStringLiteral("suspicion_level")).value_or(QStringLiteral("low"));
    const QString reasonsKey = QStringLiteral("suspicion_reasons");
    r.suspicionReasons =
        textList(optionalList(map, reasonsKey).value_or(QVariantList()), reasonsKey);
    const QString timesKey = QStringLiteral("blur_times");
    r.blurTimes = timesFromIsoTexts(optionalList(map, timesKey).value_or(QVariantList()), timesKey);
    const QString durationsKey = QStringLiteral("blur_durations");
    for (const QVariant &seconds : optionalList(map, durationsKey).value_or(QVariantList())) {
        r.blurDurations.append(std::chrono::seconds(asInteger(seconds, durationsKey)));
    }
    r.exitReason =
        optionalText(map, QStringLiteral("exit_reason")).value_or(QStringLiteral("manual"));
    return r;
}

QVariantMap FaceSuspicionReport::toMap() const
{
    return {{QStringLiteral("no_face_count"), noFaceCount},
            {QStringLiteral("timestamps"), isoTexts(timestamps)},
            {QStringLiteral("score"), score},
            {QStringLiteral("level"), level},
            {QStringLiteral("reasons"), texts(reasons)}};
}

FaceSuspicionReport FaceSuspicionReport::fromMap(const QVariantMap &map)
{
    FaceSuspicionReport r;
    r.noFaceCount = optionalInteger(map, QStringLiteral("no_face_count")).value_or(0);
    const QString timesKey = QStringLiteral("timestamps");
    r.timestamps =
        timesFromIsoTexts(optionalList(map, timesKey).value_or(QVariantList()), timesKey);
    r.score = optionalNumber(map, QStringLiteral("score")).value_or(0.0);
    r.level = optionalText(map, QStringLiteral("level")).value_or(QStringLiteral("low"));
    const QString reasonsKey = QStringLiteral("reasons");
    r.reasons = textList(optionalList(map, reasonsKey).value_or(QVariantList()), reasonsKey);
    return r;
}
