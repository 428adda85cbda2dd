#pragma once

#include "controls/battery_indicator.h"

#include "battery/battery.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

class AppLifecycle;
class QTimer;
class QVariantAnimation;

// The battery indicator of the top bars: an icon by level (the charging icon while charging)
// and the level in percent. Reads the battery at start, every 10 seconds and whenever the
// application is resumed; follows the battery's state changes in between. A computer without a
// battery shows "No battery" instead of a level.
class DesktopBatteryIndicator final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopBatteryIndicator)

public:
    static constexpr std::chrono::milliseconds defaultRefreshInterval{10'000};

    // Uses the "battery" and "app_lifecycle" services of the registry.
    explicit DesktopBatteryIndicator(QWidget *parent = nullptr);
    DesktopBatteryIndicator(std::shared_ptr<Battery> battery, AppLifecycle *lifecycle,
                            QWidget *parent = nullptr,
                            std::chrono::milliseconds refreshInterval = defaultRefreshInterval);
    ~DesktopBatteryIndicator() override;

    int level() const { return m_level; }
    Battery::State state() const { return m_state; }
    bool isCharging() const { return m_state == Battery::State::Charging; }
    // False once a reading said that the computer has no battery (or no service was found).
    bool hasBattery() const { return m_hasBattery; }
    BatteryLook look() const { return batteryLook(m_level, isCharging()); }
    // "L%", or "No battery".
    QString text() const;
    // The size factor of the charging icon: 0.8 growing to 1.2 over a second, then 1.2; 1
    // while not charging.
    double iconScale() const { return m_iconScale; }

    QSize sizeHint() const override;

    // Reads the level, then the state; stores both when both arrived and the indicator still
    // exists. A failed reading is logged and changes nothing.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply(int level, Battery::State state);
    void setState(Battery::State state);
    void setHasBattery(bool hasBattery);

    std::shared_ptr<Battery> m_battery;
    QPointer<AppLifecycle> m_lifecycle;
    int m_level = 0;
    Battery::State m_state = Battery::State::Full;
    bool m_hasBattery = true;
    double m_iconScale = 1.0;
    // Counts started refreshes, so that a slow reading never overwrites a newer one.
    quint64 m_refreshGeneration = 0;
    QTimer *m_timer = nullptr;
    QVariantAnimation *m_chargingAnimation = nullptr;
};
