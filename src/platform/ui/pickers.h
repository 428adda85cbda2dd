#pragma once

#include <QDate>
#include <QTime>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class Navigator;
class QCalendarWidget;
class QSpinBox;
class QTimeEdit;

// Date, time and duration pickers, shown as in-window dialogs on a navigator. Each returns the
// chosen value, or nothing when it was cancelled or dismissed. "OK" returns the value shown
// even when it equals the initial one.

// Dates from first to last (inclusive); initial is moved into that range.
QCoro::Task<std::optional<QDate>> showDatePicker(Navigator *navigator, QDate initial, QDate first,
                                                 QDate last, bool barrierDismissible = true);
// Hours and minutes, always in the 12-hour form ("9:05 am"). cancelLabel is the caption of the
// button that closes it without a value.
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

private:
    void accept();
    QCalendarWidget *m_calendar = nullptr;
};

class TimePickerDialog final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimePickerDialog)

public:
    explicit TimePickerDialog(QTime initial, const QString &cancelLabel = QStringLiteral("CANCEL"),
                              QWidget *parent = nullptr);
    QTimeEdit *timeEdit() const { return m_time; }

private:
    void accept();
    QTimeEdit *m_time = nullptr;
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
