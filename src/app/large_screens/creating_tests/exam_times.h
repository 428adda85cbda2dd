#pragma once

// The times of a new exam: the days its pickers offer, the arithmetic of days and times of day
// in local time, the pickers as the authoring screens open them, and the texts that show them.

#include "class_services/time_values.h"
#include "core/datetime.h"

#include <QDate>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QWidget;

// The days the exam-date pickers offer: from the date 24 hours from now to 1 January 2102.
QDate firstPickableDay();
QDate lastPickableDay();

TimeOfDay timeOfDay(const DateTime &time);
// The local time on date at time; a time the clocks skip that day lies as far past the start of
// the day.
DateTime localAt(QDate date, TimeOfDay time);
// The local time on date at time's hour and minute (seconds and below dropped).
DateTime onDay(const DateTime &time, QDate date);
// The local time on day's date at the given hour and minute.
DateTime atTimeOfDay(const DateTime &day, TimeOfDay time);
// Whole minutes of a duration, the remainder dropped.
qint64 wholeMinutes(std::chrono::microseconds duration);

// The shell's pickers on the navigator that holds context, as the authoring screens use them:
// dates within the pickable days, times always in the 12-hour form and not dismissed by a click
// beside them, durations in whole minutes. None when cancelled (or context has no navigator).
QCoro::Task<std::optional<QDate>> pickDay(QWidget *context, QDate initial);
QCoro::Task<std::optional<TimeOfDay>> pickTimeOfDay(QWidget *context, TimeOfDay initial);
QCoro::Task<std::optional<std::chrono::minutes>> pickMinutes(QWidget *context,
                                                             std::chrono::minutes initial);

// The day of an exam as its forms and summaries show it: "Tuesday, May 6, 2031".
QString examDayText(const DateTime &time);
// "Students will be able to start the exam any time between 9:05 am and 9:10 am"
QString startWindowText(const DateTime &start, const DateTime &latest);
// "120 minutes"
QString minutesText(qint64 minutes);
