#include "datetime.h"

#include <QDebug>
#include <QRegularExpression>

#include <chrono>

namespace {

std::function<qint64()> &testClock()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 currentUSecs()
{
    if (const auto &clock = testClock()) {
        return clock();
    }
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

QString padded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

QString yearText(int year)
{
    if (year >= 0 && year <= 9999) {
        return padded(year, 4);
    }
    if (year < 0 && year >= -9999) {
        return QLatin1Char('-') + padded(-qint64(year), 4);
    }
    return (year < 0 ? QLatin1Char('-') : QLatin1Char('+')) + padded(qAbs(qint64(year)), 6);
}

std::optional<qint64> fieldsToMSecs(int year, int month, int day, int hour, int minute, int second,
                                    int msec, bool utc)
{
    if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || msec < 0 || msec > 999) {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    if (!date.isValid()) {
        return std::nullopt;
    }
    const QDateTime dt(date, QTime(hour, minute, second, msec), utc ? Qt::UTC : Qt::LocalTime);
    if (!dt.isValid()) {
        return std::nullopt;
    }
    return dt.toMSecsSinceEpoch();
}

std::optional<DateTime> fromFields(int year, int month, int day, int hour, int minute, int second,
                                   int msec, int usec, bool utc)
{
    if (usec < 0 || usec > 999) {
        return std::nullopt;
    }
    const auto msecs = fieldsToMSecs(year, month, day, hour, minute, second, msec, utc);
    if (!msecs) {
        return std::nullopt;
    }
    return DateTime::fromUSecsChecked(*msecs * 1000 + usec, utc);
}

} // namespace

std::optional<DateTime> DateTime::fromUSecsChecked(qint64 usecs, bool isUtc)
{
    if (usecs < -maxUSecsSinceEpoch || usecs > maxUSecsSinceEpoch) {
        return std::nullopt;
    }
    return DateTime(usecs, isUtc);
}

std::optional<DateTime> DateTime::fromMSecsChecked(qint64 msecs, bool isUtc)
{
    if (msecs < -maxMSecsSinceEpoch || msecs > maxMSecsSinceEpoch) {
        return std::nullopt;
    }
    return DateTime(msecs * 1000, isUtc);
}

std::optional<DateTime> DateTime::fromLocal(int year, int month, int day, int hour, int minute,
                                            int second, int msec, int usec)
{
    return fromFields(year, month, day, hour, minute, second, msec, usec, false);
}

std::optional<DateTime> DateTime::fromUtc(int year, int month, int day, int hour, int minute,
                                          int second, int msec, int usec)
{
    return fromFields(year, month, day, hour, minute, second, msec, usec, true);
}

DateTime DateTime::now()
{
    return DateTime(currentUSecs(), false);
}

DateTime DateTime::nowUtc()
{
    return DateTime(currentUSecs(), true);
}

void DateTime::setClockForTesting(std::function<qint64()> usecsSinceEpoch)
{
    testClock() = std::move(usecsSinceEpoch);
}

std::optional<DateTime> DateTime::fromQDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid()) {
        return std::nullopt;
    }
    const bool utc = dateTime.timeSpec() != Qt::LocalTime;
    return fromMSecsChecked(dateTime.toMSecsSinceEpoch(), utc);
}

QDateTime DateTime::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch(), m_isUtc ? Qt::UTC : Qt::LocalTime);
}

QDateTime DateTime::fieldsDateTime() const
{
    return toQDateTime();
}

QDate DateTime::date() const
{
    return fieldsDateTime().date();
}

int DateTime::year() const
{
    return date().year();
}

int DateTime::month() const
{
    return date().month();
}

int DateTime::day() const
{
    return date().day();
}

int DateTime::hour() const
{
    return fieldsDateTime().time().hour();
}

int DateTime::minute() const
{
    return fieldsDateTime().time().minute();
}

int DateTime::second() const
{
    return fieldsDateTime().time().second();
}

int DateTime::millisecond() const
{
    return int(floorMod(msecsSinceEpoch(), 1000));
}

int DateTime::microsecond() const
{
    return int(floorMod(m_usecs, 1000));
}

int DateTime::offsetFromUtc() const
{
    return m_isUtc ? 0 : fieldsDateTime().offsetFromUtc();
}

QString DateTime::toIso8601() const
{
    const QDateTime dt = fieldsDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString text = yearText(d.year()) + QLatin1Char('-') + padded(d.month(), 2) + QLatin1Char('-') +
                   padded(d.day(), 2) + QLatin1Char('T') + padded(t.hour(), 2) + QLatin1Char(':') +
                   padded(t.minute(), 2) + QLatin1Char(':') + padded(t.second(), 2) +
                   QLatin1Char('.') + padded(millisecond(), 3);
    if (microsecond() != 0) {
        text += padded(microsecond(), 3);
    }
    if (m_isUtc) {
        text += QLatin1Char('Z');
    }
    return text;
}

std::optional<DateTime> DateTime::parse(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"                       // date
                       R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)" // time
                       R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));           // zone
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    auto number = [&m](int group) {
        const QString captured = m.captured(group);
        return captured.isEmpty() ? 0 : captured.toInt();
    };
    const int year = number(1);
    const int month = number(2);
    const int day = number(3);
    const int hour = number(4);
    const int minute = number(5);
    const int second = number(6);
    int fraction = 0; // microseconds, extra digits dropped
    const QString fractionText = m.captured(7);
    for (int i = 0; i < 6; ++i) {
        fraction *= 10;
        if (i < fractionText.size()) {
            fraction += fractionText.at(i).digitValue();
        }
    }
    const bool hasZone = !m.captured(8).isEmpty();
    int offsetMinutes = 0;
    if (!m.captured(9).isEmpty()) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetMinutes = hours * 60 + minutes;
        if (m.captured(9) == QLatin1String("-")) {
            offsetMinutes = -offsetMinutes;
        }
    }
    const auto msecs = fieldsToMSecs(year, month, day, hour, minute, second, 0, hasZone);
    if (!msecs) {
        return std::nullopt;
    }
    const qint64 usecs = (*msecs - qint64(offsetMinutes) * 60'000) * 1000 + fraction;
    return fromUSecsChecked(usecs, hasZone);
}

QDebug operator<<(QDebug debug, const DateTime &dateTime)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "DateTime(" << dateTime.toIso8601() << ')';
    return debug;
}
