#pragma once

#include "core/datetime.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

// Date patterns with English names, as the screens use them ("EEEE, MMMM d, y",
// "EEE, MMM d, y", "MMM d, y h:mm a", "yyyy-MM-dd HH:mm").
//
// Fields: y (year, no padding), yy (last two digits), yyyy (at least four digits),
// M / MM (month number), MMM / MMMM (short / full month name), d / dd (day), E / EE / EEE
// (short weekday), EEEE (full weekday), h / hh (hour 1..12), H / HH (hour 0..23), m / mm,
// s / ss, a (AM or PM). Text in single quotes is copied ('' is one quote); other characters
// that are not letters are copied as they are; unknown letters are copied too.
namespace DateFormat {

// Formats the calendar fields of dateTime as it is held: no conversion of time zone.
QString format(const QDateTime &dateTime, QStringView pattern);
// The fields of a DateTime in its own zone: UTC fields for a UTC value, local ones otherwise.
QString format(const DateTime &dateTime, QStringView pattern);

} // namespace DateFormat
