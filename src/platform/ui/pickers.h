#pragma once

#include <QDate>
#include <QLineEdit>
#include <QTime>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class Navigator;
class QCalendarWidget;
class QLabel;
class QPushButton;
class QSpinBox;

// Date, time and duration pickers, shown as in-window dialogs on a navigator. Each returns the
// chosen value, or nothing when it was cancelled or dismissed. "OK" returns the value shown
// even when it equals the initial one.

// Dates from first to last (inclusive). An initial day outside that range is kept: the
// calendar opens on the nearest day of the range without marking it, and "OK" before another
// day is picked returns initial as it was.
QCoro::Task<std::optional<QDate>> showDatePicker(Navigator *navigator, QDate initial, QDate first,
                                                 QDate last, bool barrierDismissible = true);
// Hours and minutes, always in the 12-hour form ("9:05 am"). cancelLabel is the caption of the
// button that closes it without a value, as Escape does.
QCoro::Task<std::optional<QTime>> showTimePicker(Navigator *navigator, QTime initial,
                                                 bool barrierDismissible = false,
                                                 QString cancelLabel = QStringLiteral("CANCEL"));
// Whole minutes, from 0 to maximum.
QCoro::Task<std::optional<std::chrono::minutes>>
showDurationPicker(Navigator *navigator, std::chrono::minutes initial,
                   std::chrono::minutes maximum = std::chrono::minutes(24 * 60),
                   bool barrierDismissible = true);

// The dialogs themselves. "OK" closes the dialog's route with the value (QDate, QTime, or
// qint64 minutes), "CANCEL" without one.
class DatePickerDialog final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DatePickerDialog)

public:
    DatePickerDialog(QDate initial, QDate first, QDate last, QWidget *parent = nullptr);
    QCalendarWidget *calendar() const { return m_calendar; }
    // The calendar's grid of days.
    QWidget *days() const;

private:
    void accept();
    void pick();
    QCalendarWidget *m_calendar = nullptr;
    QDate m_kept; // an initial day outside the range, until another day is picked
};

// A time of day as typed: the 12-hour form ("9:22 am", "9:22pm", "9 am", "12:05 a.m.") or the
// 24-hour form ("21:40", "9.22"), blanks and letter case as they come. Nothing for any other
// text, or for hours and minutes out of range.
std::optional<QTime> parseTypedTime(const QString &text);
// "9:05 am": hour without a leading zero, two-digit minutes, "am" or "pm".
QString twelveHourText(QTime time);

// The time picker's field: shows the time as twelveHourText does and takes a typed time as
// parseTypedTime reads it; Up and Down step a minute, Page Up and Page Down an hour. While the
// text is no time, time() keeps the last time that was one.
class TimeField final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeField)

public:
    explicit TimeField(QTime initial, QWidget *parent = nullptr);
    void setTime(QTime time);
    QTime time() const { return m_time; }
    bool isTimeText() const { return m_timeText; }

Q_SIGNALS:
    void timeTextChanged(bool isTime);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void readText(const QString &text);
    QTime m_time;
    bool m_timeText = true;
};

class TimePickerDialog final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimePickerDialog)

public:
    explicit TimePickerDialog(QTime initial, const QString &cancelLabel = QStringLiteral("CANCEL"),
                              QWidget *parent = nullptr);
    TimeField *timeEdit() const { return m_time; }

private:
    void accept();
    TimeField *m_time = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_ok = nullptr;
};

class DurationPickerDialog final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DurationPickerDialog)

public:
    DurationPickerDialog(std::chrono::minutes initial, std::chrono::minutes maximum,
                         QWidget *parent = nullptr);
    QSpinBox *minutes() const { return m_minutes; }

private:
    void accept();
    QSpinBox *m_minutes = nullptr;
};
