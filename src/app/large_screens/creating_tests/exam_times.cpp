/*
 * Converts between points in time and the local day and clock time that the exam forms work with,
 * opens the pickers and words the results. Changing only the day or only the clock time goes
 * through localAt(), which drops seconds. The pick functions return nothing both on a cancelled
 * dialog and when no navigator is found, so callers can treat the two alike.
 */
#include "large_screens/creating_tests/exam_times.h"

#include "controls/clock_widget.h"
#include "large_screens/creating_tests/authoring_texts.h"

#include "core/date_format.h"
#include "ui/navigator.h"
#include "ui/pickers.h"

#include <QDateTime>

// Today is excluded: at 15:00 on 3 May the result is 4 May.
QDate firstPickableDay()
{
    return DateTime::now().toLocal().addSecs(24 * 60 * 60).date();
}

QDate lastPickableDay()
{
    return QDate(2102, 1, 1);
}

TimeOfDay timeOfDay(const DateTime &time)
{
    const DateTime local = time.toLocal();
    return TimeOfDay{local.hour(), local.minute()};
}

DateTime localAt(QDate date, TimeOfDay time)
{
    if (std::optional<DateTime> exact =
            DateTime::fromLocal(date.year(), date.month(), date.day(), time.hour, time.minute)) {
        return *exact;
    }
    // Reached when the date and time give no exact local moment. Counting elapsed seconds from the
    // start of the day still yields one: where clocks jump from 02:00 to 03:00, 02:30 is 9000
    // seconds and becomes 03:30. If even that cannot be converted, the current time is used.
    const QDateTime moved = date.startOfDay().addSecs(time.hour * 3600 + time.minute * 60);
    return DateTime::fromQDateTime(moved).value_or(DateTime::now()).toLocal();
}

// The day is read after conversion to local time, because the date can differ between zones: 23:30
// UTC on 3 May is already 4 May at UTC+2.
DateTime atTimeOfDay(const DateTime &day, TimeOfDay time)
{
    return localAt(day.toLocal().date(), time);
}

DateTime onDay(const DateTime &time, QDate date)
{
    // The hour and minute of time's own clock face, whichever zone time is held in.
    const DateTime local = time.toLocal();
    return localAt(date, TimeOfDay{local.hour(), local.minute()});
}

// Integer division drops the remainder towards zero, so 119 seconds give 1 and 59 seconds give 0.
qint64 wholeMinutes(std::chrono::microseconds duration)
{
    return duration.count() / 60'000'000;
}

QCoro::Task<std::optional<QDate>> pickDay(QWidget *context, QDate initial)
{
    // Navigator::of() is not called for a null context.
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return std::nullopt;
    }
    std::optional<QDate> picked =
        co_await showDatePicker(navigator, initial, firstPickableDay(), lastPickableDay());
    co_return picked;
}

QCoro::Task<std::optional<TimeOfDay>> pickTimeOfDay(QWidget *context, TimeOfDay initial)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return std::nullopt;
    }
    const std::optional<QTime> picked =
        co_await showTimePicker(navigator, QTime(initial.hour, initial.minute), false);
    if (!picked) {
        co_return std::nullopt;
    }
    co_return TimeOfDay{picked->hour(), picked->minute()};
}

QCoro::Task<std::optional<std::chrono::minutes>> pickMinutes(QWidget *context,
                                                             std::chrono::minutes initial)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return std::nullopt;
    }
    std::optional<std::chrono::minutes> picked = co_await showDurationPicker(navigator, initial);
    co_return picked;
}

QString examDayText(const DateTime &time)
{
    return DateFormat::format(time.toLocal(), u"EEEE, MMMM d, y");
}

QString startWindowText(const DateTime &start, const DateTime &latest)
{
    return AuthoringTexts::windowNote + format12Hour(start.toLocal().toQDateTime()) +
           QStringLiteral(" and ") + format12Hour(latest.toLocal().toQDateTime());
}

QString minutesText(qint64 minutes)
{
    return QString::number(minutes) + QStringLiteral(" minutes");
}
