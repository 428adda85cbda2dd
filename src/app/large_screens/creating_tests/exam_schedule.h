#pragma once

#include "core/datetime.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class PickerRow;
class QWidget;

// The captions of a new exam's start rows; each row is named after its caption.
struct ScheduleCaptions
{
    QString day;
    QString dayTip;
    QString start;
    QString startTip;
    QString latest;
    QString latestTip;
};
// The start day, start time, latest start time and duration rows of a new exam's form, the
// values they show and the pickers behind them. Picking the start day again changes nothing;
// a picked start time moves the latest start to five minutes after it; a picked latest start
// lies on the start's day. changed runs after every picked value.
class ExamSchedule final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExamSchedule)

public:
    ExamSchedule(const ScheduleCaptions &captions, DateTime start, DateTime latest, QWidget *box,
                 std::function<void()> changed);

    DateTime start;
    DateTime latest;
    std::chrono::minutes duration{120};

    PickerRow *dayRow() const { return m_dayRow; }
    PickerRow *startRow() const { return m_startRow; }
    PickerRow *latestRow() const { return m_latestRow; }
    PickerRow *durationRow() const { return m_durationRow; }
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }
    // Shows the values in the rows.
    void showValues();

private:
    QCoro::Task<> selectStartDay();
    QCoro::Task<> selectStartTime();
    QCoro::Task<> selectLatestTime();
    QCoro::Task<> selectDuration();
    void picked();

    QWidget *m_box = nullptr;
    std::function<void()> m_changed;
    PickerRow *m_dayRow = nullptr;
    PickerRow *m_startRow = nullptr;
    PickerRow *m_latestRow = nullptr;
    PickerRow *m_durationRow = nullptr;
};
