#include "utils/time_of_day_x.h"

namespace TimeOfDayX {

QString format12(const TimeOfDay &time)
{
    const int hour = time.hour % 12 == 0 ? 12 : time.hour % 12;
    return QString::number(hour) + QLatin1Char(':') +
           QStringLiteral("%1").arg(time.minute, 2, 10, QLatin1Char('0')) +
           (time.hour < 12 ? QStringLiteral(" am") : QStringLiteral(" pm"));
}

} // namespace TimeOfDayX
