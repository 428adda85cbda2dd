#include "controls/top_bar_status.h"

#include "controls/app_font.h"
#include "controls/desktop_battery_indicator.h"
#include "controls/elided_label.h"

#include "core/date_format.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr int dateSize = 16;
constexpr int rightMargin = 16;
constexpr int gapBeforeBattery = 8;
} // namespace

TopBarStatus::TopBarStatus(QWidget *parent)
    : TopBarStatus(ClockWidget::Now{}, nullptr, parent)
{}

TopBarStatus::TopBarStatus(ClockWidget::Now now, DesktopBatteryIndicator *battery, QWidget *parent)
    : QWidget(parent)
    , m_now(now ? std::move(now) : ClockWidget::Now([] { return QDateTime::currentDateTime(); }))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, rightMargin, 0);
    layout->setSpacing(0);

    m_clock = new ClockWidget(m_now, this);
    layout->addWidget(m_clock);
    // A page shown across midnight shows the new day with the clock's first minute of it.
    connect(m_clock, &ClockWidget::ticked, this, &TopBarStatus::updateDate);

    // In a crowded bar the date gives way first, cut with the whole of it in its tooltip.
    m_date = new ElidedLabel(QString(), this);
    m_date->setFont(appFont(dateSize));
    layout->addWidget(m_date);
    layout->addSpacing(gapBeforeBattery);

    m_battery = battery ? battery : new DesktopBatteryIndicator(this);
    m_battery->setParent(this);
    layout->addWidget(m_battery);

    updateDate();
}

QString TopBarStatus::dateText() const
{
    return m_date->fullText();
}

void TopBarStatus::showEvent(QShowEvent *event)
{
    updateDate();
    QWidget::showEvent(event);
}

void TopBarStatus::updateDate()
{
    const QString text = DateFormat::format(m_now(), u"EEEE, MMMM d, y");
    if (text != m_date->fullText()) {
        m_date->setFullText(text);
    }
}
