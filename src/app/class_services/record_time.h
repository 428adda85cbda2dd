#pragma once

#include "core/datetime.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Gives the current local time; screens and monitors take one so that tests can step time.
using LocalClock = std::function<DateTime()>;

// The system's local clock.
DateTime localNow();

// Date-times in the map form of records.
namespace RecordTime {

// ISO-8601 text of the time as held: three fraction digits (six when the microseconds are
// not zero), "Z" only for UTC.
QString isoText(const DateTime &time);

// The same text with the local time's UTC offset ("+02:00") in place of no zone designator, so
// that the instant is unambiguous to whoever reads it elsewhere (the backend checks claimed
// times against its own clock). UTC values keep their "Z".
QString isoTextWithOffset(const DateTime &time);

// Parses an ISO-8601 text without conversion (no zone designator gives a local time).
std::optional<DateTime> tryParseIso(const QString &text);

// A required ISO-8601 text: RecordTypeError when not a text, RecordFormatError when it does
// not parse. fromIso keeps the zone as written; localFromIso converts to local time.
DateTime fromIso(const QVariant &value, const QString &what);
DateTime localFromIso(const QVariant &value, const QString &what);

DateTime toLocal(const DateTime &time);
DateTime toUtc(const DateTime &time);

// Microseconds from `from` to `to` (negative when `to` is earlier), compared as instants.
qint64 microsecondsBetween(const DateTime &from, const DateTime &to);

} // namespace RecordTime
