#pragma once

#include "battery/battery.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include <chrono>

// The battery as UPower reports it on the system D-Bus (its display device, which combines the
// computer's batteries). State changes arrive as UPower announces them.
class UPowerBattery final : public Battery
{
    Q_OBJECT

public:
    explicit UPowerBattery(QDBusConnection bus = QDBusConnection::systemBus(),
                           std::chrono::milliseconds timeout = std::chrono::seconds(5),
                           QObject *parent = nullptr);

    QCoro::Task<LevelReading> level() override;
    QCoro::Task<StateReading> state() override;

    // Whether UPower answers on bus.
    static bool isAvailable(const QDBusConnection &bus);
    // UPower's device state numbers (0 unknown, 1 charging, 2 discharging, 3 empty,
    // 4 fully charged, 5 pending charge, 6 pending discharge).
    static State stateFromUPower(uint state);

private Q_SLOTS:
    void onPropertiesChanged(const QString &interfaceName, const QVariantMap &changed,
                             const QStringList &invalidated);

private:
    struct Properties
    {
        bool ok = false;
        QVariantMap values;
        QString error;
    };
    QCoro::Task<Properties> readProperties();

    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout;
    uint m_lastState = 0xffffffff;
};
