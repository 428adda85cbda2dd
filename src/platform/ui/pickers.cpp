#include "pickers.h"

#include "navigator.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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

QString timeHint(bool isTime)
{
    return isTime ? QStringLiteral("Type a time such as 9:05 am")
                  : QStringLiteral("Not a time: type one such as 9:05 am");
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
        // Days that cannot be picked look so: the calendar shows at most six weeks around a
        // month in range, so the six weeks on either side of the range are all it can show.
        QTextCharFormat unpickable;
        unpickable.setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        for (int day = 1; day <= 42; ++day) {
            m_calendar->setDateTextFormat(first.addDays(-day), unpickable);
            m_calendar->setDateTextFormat(last.addDays(day), unpickable);
        }
    }
    m_calendar->setSelectedDate(initial.isValid() ? initial : QDate::currentDate());
    if (initial.isValid() && m_calendar->selectedDate() != initial) {
        // The day the calendar moved to is not picked yet: it shows unmarked until it is.
        m_kept = initial;
        QPalette unmarked = days()->palette();
        unmarked.setColor(QPalette::Highlight, unmarked.color(QPalette::Base));
        unmarked.setColor(QPalette::HighlightedText, unmarked.color(QPalette::Text));
        days()->setPalette(unmarked);
    }
    connect(m_calendar, &QCalendarWidget::clicked, this, &DatePickerDialog::pick);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &DatePickerDialog::pick);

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

QWidget *DatePickerDialog::days() const
{
    // The grid of days, which draws the picked day.
    auto *grid = m_calendar->findChild<QAbstractItemView *>();
    return grid ? static_cast<QWidget *>(grid) : m_calendar;
}

void DatePickerDialog::pick()
{
    if (m_kept.isValid()) {
        m_kept = QDate();
        days()->setPalette(m_calendar->palette());
    }
}

void DatePickerDialog::accept()
{
    closeWith(this, QVariant::fromValue(m_kept.isValid() ? m_kept : m_calendar->selectedDate()));
}

std::optional<QTime> parseTypedTime(const QString &text)
{
    // hour, then optional minutes after ":" or ".", then an optional "am"/"pm" (dots allowed).
    static const QRegularExpression pattern(
        QStringLiteral(
            "^\\s*(\\d{1,2})(?:\\s*[:.]\\s*(\\d{2}))?\\s*(?:([ap])\\.?\\s*m?\\.?)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    int hour = match.captured(1).toInt();
    const int minute = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
    const QString half = match.captured(3).toLower();
    if (minute > 59) {
        return std::nullopt;
    }
    if (half.isEmpty()) {
        // The 24-hour form needs its minutes: a lone number is no time.
        if (match.captured(2).isEmpty() || hour > 23) {
            return std::nullopt;
        }
        return QTime(hour, minute);
    }
    if (hour < 1 || hour > 12) {
        return std::nullopt;
    }
    hour %= 12;
    if (half == QLatin1String("p")) {
        hour += 12;
    }
    return QTime(hour, minute);
}

QString twelveHourText(QTime time)
{
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

TimeField::TimeField(QTime initial, QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &TimeField::readText);
    setTime(initial.isValid() ? initial : QTime(0, 0));
}

void TimeField::setTime(QTime time)
{
    m_time = QTime(time.hour(), time.minute());
    setText(twelveHourText(m_time));
    if (!m_timeText) {
        m_timeText = true;
        Q_EMIT timeTextChanged(true);
    }
}

void TimeField::readText(const QString &text)
{
    const std::optional<QTime> typed = parseTypedTime(text);
    if (typed) {
        m_time = *typed;
    }
    if (typed.has_value() != m_timeText) {
        m_timeText = typed.has_value();
        Q_EMIT timeTextChanged(m_timeText);
    }
}

void TimeField::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
        step = 60;
        break;
    case Qt::Key_Down:
        step = -60;
        break;
    case Qt::Key_PageUp:
        step = 3600;
        break;
    case Qt::Key_PageDown:
        step = -3600;
        break;
    default:
        QLineEdit::keyPressEvent(event);
        return;
    }
    setTime(m_time.addSecs(step));
    selectAll();
}

void TimeField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // What is typed replaces the whole time, also after a click into the field (after the
    // press has placed the caret).
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

void TimeField::focusOutEvent(QFocusEvent *event)
{
    // A time typed in any form reads as the field writes times once the field is left.
    if (m_timeText) {
        setText(twelveHourText(m_time));
    }
    QLineEdit::focusOutEvent(event);
}

TimePickerDialog::TimePickerDialog(QTime initial, const QString &cancelLabel, QWidget *parent)
    : QWidget(parent)
    , m_time(new TimeField(initial, this))
    , m_hint(new QLabel(timeHint(true), this))
{
    framePicker(this);
    m_time->setObjectName(QStringLiteral("pickerTime"));
    m_hint->setObjectName(QStringLiteral("pickerTimeHint"));
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    // The hint changes its text; the dialog keeps the width of the longer one, so that "OK"
    // and "Cancel" stay where they are.
    m_hint->setMinimumWidth(std::max(m_hint->fontMetrics().horizontalAdvance(timeHint(true)),
                                     m_hint->fontMetrics().horizontalAdvance(timeHint(false))));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select time"), this));
    layout->addWidget(m_time);
    layout->addWidget(m_hint);
    layout->addLayout(buttonRow(this, &m_ok, cancelLabel));
    connect(m_ok, &QPushButton::clicked, this, &TimePickerDialog::accept);
    connect(m_time, &QLineEdit::returnPressed, this, &TimePickerDialog::accept);
    // "OK" takes only a time; the hint says what one looks like and stays in its place.
    connect(m_time, &TimeField::timeTextChanged, this, [this](bool isTime) {
        m_ok->setEnabled(isTime);
        m_hint->setText(timeHint(isTime));
    });
    m_time->setFocus();
    m_time->selectAll();
}

void TimePickerDialog::accept()
{
    if (!m_time->isTimeText()) {
        return;
    }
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
    // Escape cancels it as its cancel button does, even where a click beside it does not.
    options.escapeDismissible = true;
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
