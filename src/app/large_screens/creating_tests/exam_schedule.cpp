/*
 * Builds the four picker rows of an exam's start form and runs the dialogs behind them. Pressing a
 * row starts a coroutine that awaits its dialog, writes the answer into the public value fields
 * and ends in picked(), which refreshes the rows before telling the owner. The constructor puts no
 * values into the rows, so showValues() must run once before they show any.
 */
#include "large_screens/creating_tests/exam_schedule.h"

#include "controls/form_rows.h"
#include "large_screens/creating_tests/exam_times.h"
#include "utils/time_of_day_x.h"

#include <QPointer>

ExamSchedule::ExamSchedule(const ScheduleCaptions &captions, DateTime start, DateTime latest,
                           QWidget *box, std::function<void()> changed)
    : QObject(box)
    , start(std::move(start))
    , latest(std::move(latest))
    , m_box(box)
    , m_changed(std::move(changed))
{
    m_dayRow = new PickerRow(
        captions.day, IconKind::Calendar, captions.dayTip, [this] { selectStartDay(); }, box);
    m_startRow = new PickerRow(
        captions.start, IconKind::Clock, captions.startTip, [this] { selectStartTime(); }, box);
    m_latestRow = new PickerRow(
        captions.latest, IconKind::Clock, captions.latestTip, [this] { selectLatestTime(); }, box);
    m_durationRow = new PickerRow(
        QStringLiteral("Duration: "), IconKind::Clock, QStringLiteral("Select duration"),
        [this] { selectDuration(); }, box);
}

void ExamSchedule::showValues()
{
    m_dayRow->setValue(examDayText(start));
    m_startRow->setValue(TimeOfDayX::format12(timeOfDay(start)));
    m_latestRow->setValue(TimeOfDayX::format12(timeOfDay(latest)));
    m_durationRow->setValue(minutesText(duration.count()));
}

void ExamSchedule::picked()
{
    showValues();
    // The callback may be empty, and calling an empty std::function throws.
    if (m_changed) {
        m_changed();
    }
}

QCoro::Task<> ExamSchedule::selectStartDay()
{
    // This object is a child of the box and can be destroyed while the dialog is open, so self
    // must be tested before any member is read after the await.
    const QPointer<ExamSchedule> self(this);
    const std::optional<QDate> day = co_await pickDay(m_box, start.date());
    if (!self || !day || *day == start.date()) {
        co_return;
    }
    start = onDay(start, *day);
    picked();
}

QCoro::Task<> ExamSchedule::selectStartTime()
{
    const QPointer<ExamSchedule> self(this);
    const std::optional<TimeOfDay> time = co_await pickTimeOfDay(m_box, timeOfDay(start));
    if (!self || !time) {
        co_return;
    }
    start = atTimeOfDay(start, *time);
    // Replaces any latest start picked earlier: a start of 09:00 gives 09:05, and 23:58 gives
    // 00:03 on the next day.
    latest = start.addSecs(5 * 60);
    picked();
}

QCoro::Task<> ExamSchedule::selectLatestTime()
{
    const QPointer<ExamSchedule> self(this);
    const std::optional<TimeOfDay> time = co_await pickTimeOfDay(m_box, timeOfDay(latest));
    if (!self || !time) {
        co_return;
    }
    // The date comes from start, not from the old latest, which may have rolled past midnight.
    latest = atTimeOfDay(start, *time);
    picked();
}

QCoro::Task<> ExamSchedule::selectDuration()
{
    const QPointer<ExamSchedule> self(this);
    const std::optional<std::chrono::minutes> minutes = co_await pickMinutes(m_box, duration);
    if (!self || !minutes) {
        co_return;
    }
    duration = *minutes;
    picked();
}
