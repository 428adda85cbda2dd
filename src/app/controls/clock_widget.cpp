#include "controls/clock_widget.h"

#include "controls/app_font.h"

#include <QTimer>

QString format12Hour(const QDateTime &time)
{
    const QTime t = time.time();
    int hour = t.hour() % 12;
    if (hour == 0) {
        hour = 12;
    }
    const QString suffix = t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(suffix);
}

ClockWidget::ClockWidget(QWidget *parent)
    : ClockWidget(Now{}, parent)
{}

ClockWidget::ClockWidget(Now now, QWidget *parent)
    : QLabel(parent)
    , m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); }))
{
    setTextFormat(Qt::PlainText);
    setFont(appFont(16));
    setContentsMargins(8, 8, 8, 8);
    setText(QStringLiteral("--:--"));
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ClockWidget::tick);
}

bool ClockWidget::isTicking() const
{
    return m_timer->isActive();
}

void ClockWidget::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    if (!m_timer->isActive()) {
        m_timer->start();
    }
}

void ClockWidget::hideEvent(QHideEvent *event)
{
    QLabel::hideEvent(event);
    m_timer->stop();
}

void ClockWidget::tick()
{
    setText(format12Hour(m_now()));
    Q_EMIT ticked();
}
