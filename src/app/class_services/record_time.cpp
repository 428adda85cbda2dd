#include "class_services/record_time.h"

#include "class_services/map_fields.h"

#include <cstdlib>

DateTime localNow()
{
    return DateTime::now();
}

namespace RecordTime {

QString isoText(const DateTime &time)
{
    return time.toIso8601();
}

QString isoTextWithOffset(const DateTime &time)
{
    if (time.isUtc()) {
        return time.toIso8601();
    }
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toIso8601() + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::optional<DateTime> tryParseIso(const QString &text)
{
    return DateTime::parse(text);
}

DateTime fromIso(const QVariant &value, const QString &what)
{
    const QString text = MapFields::asText(value, what);
    const auto parsed = DateTime::parse(text);
    if (!parsed) {
        throw RecordFormatError(
            QStringLiteral("Invalid ISO-8601 date-time for \"%1\": %2").arg(what, text));
    }
    return *parsed;
}

DateTime localFromIso(const QVariant &value, const QString &what)
{
    return fromIso(value, what).toLocal();
}

DateTime toLocal(const DateTime &time)
{
    return time.toLocal();
}

DateTime toUtc(const DateTime &time)
{
    return time.toUtc();
}

qint64 microsecondsBetween(const DateTime &from, const DateTime &to)
{
    return from.usecsTo(to);
}

} // namespace RecordTime
