#include "pickers.h"

#include "navigator.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The row of "CANCEL" (or cancelLabel) and "OK" at the bottom of every picker.
QHBoxLayout *buttonRow(QWidget *dialog, QPushButton **ok,
                       const QString &cancelLabel = QStringLiteral("CANCEL"))
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(cancelLabel, dialog);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
        if (Navigator *navigator = Navigator::of(dialog)) {
            navigator->removeRoute(dialog);
        }
    });
    *ok = new QPushButton(QStringLiteral("OK"), dialog);
    (*ok)->setObjectName(QStringLiteral("pickerOk"));
    (*ok)->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(*ok);
    return row;
}

void closeWith(QWidget *dialog, const QVariant &value)
{
    if (Navigator *navigator = Navigator::of(dialog)) {
        navigator->removeRoute(dialog, value);
    }
}

void framePicker(QWidget *dialog)
{
    dialog->setAutoFillBackground(true);
    dialog->setBackgroundRole(QPalette::Window);
}

} // namespace

DatePickerDialog::DatePickerDialog(QDate initial, QDate first, QDate last, QWidget *parent)
    : QWidget(parent)
    , m_calendar(new QCalendarWidget(this))
{
    framePicker(this);
    m_calendar->setObjectName(QStringLiteral("pickerCalendar"));
    m_calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    if (first.isValid() && last.isValid() && first <= last) {
        m_calendar->setDateRange(first, last);
    }
    m_calendar->setSelectedDate(initial.isValid() ? initial : QDate::currentDate());

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Select date"), this);
    layout->addWidget(title);
    layout->addWidget(m_calendar);
    QPushButton *ok = nullptr;
    layout->addLayout(buttonRow(this, &ok));
    connect(ok, &QPushButton::clicked, this, &DatePickerDialog::accept);
    connect(m_calendar, &QCalendarWidget::activated, this, &DatePickerDialog::accept);
    m_calendar->setFocus();
}

void DatePickerDialog::accept()
{
    closeWith(this, QVariant::fromValue(m_calendar->selectedDate()));
}

TimePickerDialog::TimePickerDialog(QTime initial, const QString &cancelLabel, QWidget *parent)
    : QWidget(parent)
    , m_time(new QTimeEdit(this))
{
    framePicker(this);
    m_time->setObjectName(QStringLiteral("pickerTime"));
    // The 12-hour form whatever the system prefers.
    m_time->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_time->setDisplayFormat(QStringLiteral("h:mm ap"));
    m_time->setTime(initial.isValid() ? QTime(initial.hour(), initial.minute()) : QTime(0, 0));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select time"), this));
    layout->addWidget(m_time);
    QPushButton *ok = nullptr;
    layout->addLayout(buttonRow(this, &ok, cancelLabel));
    connect(ok, &QPushButton::clicked, this, &TimePickerDialog::accept);
    m_time->setFocus();
}

void TimePickerDialog::accept()
{
    const QTime time = m_time->time();
    closeWith(this, QVariant::fromValue(QTime(time.hour(), time.minute())));
}

DurationPickerDialog::DurationPickerDialog(std::chrono::minutes initial,
                                           std::chrono::minutes maximum, QWidget *parent)
    : QWidget(parent)
    , m_minutes(new QSpinBox(this))
{
    framePicker(this);
    m_minutes->setObjectName(QStringLiteral("pickerMinutes"));
    m_minutes->setRange(0, int(std::max<qint64>(0, maximum.count())));
    m_minutes->setSuffix(QStringLiteral(" minutes"));
    m_minutes->setValue(int(std::clamp<qint64>(initial.count(), 0, maximum.count())));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select duration"), this));
    layout->addWidget(m_minutes);
    QPushButton *ok = nullptr;
    layout->addLayout(buttonRow(this, &ok));
    connect(ok, &QPushButton::clicked, this, &DurationPickerDialog::accept);
    m_minutes->setFocus();
}

void DurationPickerDialog::accept()
{
    closeWith(this, QVariant::fromValue(qint64(m_minutes->value())));
}

QCoro::Task<std::optional<QDate>> showDatePicker(Navigator *navigator, QDate initial, QDate first,
                                                 QDate last, bool barrierDismissible)
{
    DialogOptions options;
    options.barrierDismissible = barrierDismissible;
    const QVariant result =
        co_await navigator->showDialog(new DatePickerDialog(initial, first, last), options);
    if (result.metaType() != QMetaType::fromType<QDate>()) {
        co_return std::nullopt;
    }
    co_return result.value<QDate>();
}

QCoro::Task<std::optional<QTime>> showTimePicker(Navigator *navigator, QTime initial,
                                                 bool barrierDismissible, QString cancelLabel)
{
    DialogOptions options;
    options.barrierDismissible = barrierDismissible;
    const QVariant result =
        co_await navigator->showDialog(new TimePickerDialog(initial, cancelLabel), options);
    if (result.metaType() != QMetaType::fromType<QTime>()) {
        co_return std::nullopt;
    }
    co_return result.value<QTime>();
}

QCoro::Task<std::optional<std::chrono::minutes>> showDurationPicker(Navigator *navigator,
                                                                    std::chrono::minutes initial,
                                                                    std::chrono::minutes maximum,
                                                                    bool barrierDismissible)
{
    DialogOptions options;
    options.barrierDismissible = barrierDismissible;
    const QVariant result =
        co_await navigator->showDialog(new DurationPickerDialog(initial, maximum), options);
    if (result.metaType() != QMetaType::fromType<qint64>()) {
        co_return std::nullopt;
    }
    co_return std::chrono::minutes(result.value<qint64>());
}
