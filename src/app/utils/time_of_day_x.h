#pragma once

#include "class_services/time_values.h"

#include <QString>

namespace TimeOfDayX {

// The 12-hour text of a time of day, lower case and without a leading zero on the hour:
// 00:05 gives "12:05 am", 09:30 "9:30 am", 12:00 "12:00 pm", 23:59 "11:59 pm".
QString format12(const TimeOfDay &time);

} // namespace TimeOfDayX
