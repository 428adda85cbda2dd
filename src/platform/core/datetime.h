#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <compare>
#include <functional>
#include <optional>

// A point in time with microsecond precision and a zone flag.
//
// The instant is kept as microseconds since 1970-01-01 00:00 UTC. `isUtc()` says how the value
// is shown: a UTC value shows UTC fields, a local value shows the same instant in the system's
// local time zone. Two values at the same instant compare equivalent under <, <=, ... but are
// equal (==) only when their zone flags match too.
//
// QDateTime (milliseconds only) is used at the edges: pickers, formatting, local-zone fields.
class DateTime
{
public:
    // Range of representable values: +-100,000,000 days around the epoch.
    static constexpr qint64 maxMSecsSinceEpoch = 8'640'000'000'000'000LL;
    static constexpr qint64 maxUSecsSinceEpoch = maxMSecsSinceEpoch * 1000;

    // The epoch, in UTC.
    constexpr DateTime() = default;

    static constexpr DateTime fromUSecsSinceEpoch(qint64 usecs, bool isUtc = false)
    {
        return DateTime(usecs, isUtc);
    }
    static constexpr DateTime fromMSecsSinceEpoch(qint64 msecs, bool isUtc = false)
    {
        return DateTime(msecs * 1000, isUtc);
    }
    // Checked forms: nothing when the value lies outside the representable range.
    static std::optional<DateTime> fromUSecsChecked(qint64 usecs, bool isUtc = false);
    static std::optional<DateTime> fromMSecsChecked(qint64 msecs, bool isUtc = false);

    // From calendar fields read in the local zone or in UTC. Fields must be valid
    // (month 1-12, day within the month, hour 0-23, ...); nothing otherwise.
    static std::optional<DateTime> fromLocal(int year, int month, int day, int hour = 0,
                                             int minute = 0, int second = 0, int msec = 0,
                                             int usec = 0);
    static std::optional<DateTime> fromUtc(int year, int month, int day, int hour = 0,
                                           int minute = 0, int second = 0, int msec = 0,
                                           int usec = 0);

    // The current time, as a local or a UTC value. Tests may replace the clock.
    static DateTime now();
    static DateTime nowUtc();
    // Replaces the clock behind now()/nowUtc() (microseconds since the epoch); an empty
    // function restores the system clock. For tests.
    static void setClockForTesting(std::function<qint64()> usecsSinceEpoch);

    // Edges: QDateTime keeps milliseconds only (the sub-millisecond part is dropped, rounding
    // down). A QDateTime in UTC or with an offset gives a UTC value; local time gives a local
    // value. An invalid QDateTime gives nothing.
    static std::optional<DateTime> fromQDateTime(const QDateTime &dateTime);
    QDateTime toQDateTime() const;

    constexpr qint64 usecsSinceEpoch() const { return m_usecs; }
    // Milliseconds since the epoch, rounded down (also before 1970).
    constexpr qint64 msecsSinceEpoch() const { return floorDiv(m_usecs, 1000); }
    constexpr bool isUtc() const { return m_isUtc; }
    constexpr bool isInRange() const
    {
        return m_usecs >= -maxUSecsSinceEpoch && m_usecs <= maxUSecsSinceEpoch;
    }

    constexpr DateTime toUtc() const { return DateTime(m_usecs, true); }
    constexpr DateTime toLocal() const { return DateTime(m_usecs, false); }

    constexpr DateTime addSecs(qint64 secs) const
    {
        return DateTime(m_usecs + secs * 1'000'000, m_isUtc);
    }
    constexpr DateTime addMSecs(qint64 msecs) const
    {
        return DateTime(m_usecs + msecs * 1000, m_isUtc);
    }
    constexpr DateTime addUSecs(qint64 usecs) const { return DateTime(m_usecs + usecs, m_isUtc); }
    // Signed distance from this value to other.
    constexpr qint64 usecsTo(const DateTime &other) const { return other.m_usecs - m_usecs; }
    constexpr qint64 msecsTo(const DateTime &other) const { return usecsTo(other) / 1000; }
    constexpr qint64 secsTo(const DateTime &other) const { return usecsTo(other) / 1'000'000; }

    // Fields in the value's own zone (UTC or the system's local zone).
    QDate date() const;
    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const; // 0..999
    int microsecond() const; // 0..999, the part below the millisecond
    // Local-zone offset in seconds at this instant (0 for UTC values).
    int offsetFromUtc() const;

    // ISO-8601 as records carry it: "yyyy-MM-ddTHH:mm:ss.mmm", three more digits when the
    // microseconds are not zero, and "Z" only for UTC values (a local value has no zone
    // designator). Years outside 0..9999 are written with a sign and six digits.
    QString toIso8601() const;

    // Parses ISO-8601: a date ("2024-05-01" or "20240501"), optionally followed by "T" or a
    // space and a time of hours with optional minutes, seconds and a fraction ('.' or ',', any
    // number of digits, read to microseconds), optionally followed by "Z" or an offset ("+hh",
    // "+hh:mm", "+hhmm"). With "Z" or an offset the result is that instant as a UTC value;
    // without a zone designator it is a local time. Nothing when the text does not parse.
    static std::optional<DateTime> parse(const QString &text);

    constexpr bool isAtSameMomentAs(const DateTime &other) const
    {
        return m_usecs == other.m_usecs;
    }
    friend constexpr bool operator==(const DateTime &a, const DateTime &b)
    {
        return a.m_usecs == b.m_usecs && a.m_isUtc == b.m_isUtc;
    }
    friend constexpr std::weak_ordering operator<=>(const DateTime &a, const DateTime &b)
    {
        return a.m_usecs <=> b.m_usecs;
    }

private:
    constexpr DateTime(qint64 usecs, bool isUtc)
        : m_usecs(usecs)
        , m_isUtc(isUtc)
    {}
    static constexpr qint64 floorDiv(qint64 a, qint64 b)
    {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
    }
    QDateTime fieldsDateTime() const;

    qint64 m_usecs = 0;
    bool m_isUtc = true;
};

QDebug operator<<(QDebug debug, const DateTime &dateTime);
