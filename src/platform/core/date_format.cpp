#include "date_format.h"

#include <array>

namespace DateFormat {

namespace {

constexpr std::array<const char *, 12> kMonths = {"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};
constexpr std::array<const char *, 7> kWeekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};

QString padded(int value, qsizetype width)
{
    QString text = QString::number(value < 0 ? -value : value);
    if (text.size() < width) {
        text.prepend(QString(width - text.size(), QLatin1Char('0')));
    }
    if (value < 0) {
        text.prepend(QLatin1Char('-'));
    }
    return text;
}

QString field(QChar letter, qsizetype count, const QDate &date, const QTime &time)
{
    switch (letter.unicode()) {
    case 'y':
        if (count == 2) {
            return padded(date.year() % 100, 2);
        }
        return padded(date.year(), count);
    case 'M':
        if (count >= 4) {
            return QString::fromLatin1(kMonths[date.month() - 1]);
        }
        if (count == 3) {
            return QString::fromLatin1(kMonths[date.month() - 1]).left(3);
        }
        return padded(date.month(), count);
    case 'd':
        return padded(date.day(), count);
    case 'E':
        if (count >= 4) {
            return QString::fromLatin1(kWeekdays[date.dayOfWeek() - 1]);
        }
        return QString::fromLatin1(kWeekdays[date.dayOfWeek() - 1]).left(3);
    case 'h': {
        const int hour = time.hour() % 12;
        return padded(hour == 0 ? 12 : hour, count);
    }
    case 'H':
        return padded(time.hour(), count);
    case 'm':
        return padded(time.minute(), count);
    case 's':
        return padded(time.second(), count);
    case 'a':
        return time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    default:
        return QString(count, letter);
    }
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

} // namespace

QString format(const QDateTime &dateTime, QStringView pattern)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            ++i;
            while (i < pattern.size()) {
                if (pattern[i] == QLatin1Char('\'')) {
                    if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i];
                ++i;
            }
            continue;
        }
        if (!isAsciiLetter(c)) {
            out += c;
            ++i;
            continue;
        }
        qsizetype count = 1;
        while (i + count < pattern.size() && pattern[i + count] == c) {
            ++count;
        }
        out += field(c, count, date, time);
        i += count;
    }
    return out;
}

QString format(const DateTime &dateTime, QStringView pattern)
{
    return format(dateTime.toQDateTime(), pattern);
}

} // namespace DateFormat
