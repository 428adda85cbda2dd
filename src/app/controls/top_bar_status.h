#pragma once

#include "controls/clock_widget.h"

#include <QWidget>

class DesktopBatteryIndicator;
class ElidedLabel;
class QLabel;

// The status group at the right end of a top bar: the clock, today's date ("Monday, March 3,
// 2025") and the battery indicator, 16 from the right edge. The date is taken again each time
// the group is shown.
class TopBarStatus final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopBarStatus)

public:
    // Clock, date and battery from the system (the battery and lifecycle services of the
    // registry).
    explicit TopBarStatus(QWidget *parent = nullptr);
    // now gives the local time of the clock and the date; battery is the indicator to show
    // (taken over; a new one from the registry when null).
    TopBarStatus(ClockWidget::Now now, DesktopBatteryIndicator *battery, QWidget *parent = nullptr);

    ClockWidget *clock() const { return m_clock; }
    QString dateText() const;
    DesktopBatteryIndicator *battery() const { return m_battery; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateDate();

    ClockWidget::Now m_now;
    ClockWidget *m_clock = nullptr;
    ElidedLabel *m_date = nullptr;
    DesktopBatteryIndicator *m_battery = nullptr;
};
