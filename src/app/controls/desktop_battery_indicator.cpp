#include "controls/desktop_battery_indicator.h"

#include "controls/app_font.h"
#include "controls/icons.h"

#include "core/service_registry.h"
#include "ui/app_lifecycle.h"

#include <QEasingCurve>
#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>

Q_LOGGING_CATEGORY(lcBatteryIndicator, "tundro.controls.battery")

namespace {

constexpr int iconSize = 24;
constexpr int gap = 4;
constexpr int textSize = 18;
constexpr double chargingScaleFrom = 0.8;
constexpr double chargingScaleTo = 1.2;
constexpr int chargingAnimationMs = 1000;

QString readingError(bool noBattery, const QString &error)
{
    return noBattery ? Battery::noBatteryMessage() : error;
}

// Reads the level, then the state, and hands both to onReading. The battery is held by value so
// that it outlives the reading; the callbacks check that their indicator still exists.
QCoro::Task<> readBattery(std::shared_ptr<Battery> battery,
                          std::function<void(int, Battery::State)> onReading,
                          std::function<void()> onNoBattery)
{
    const Battery::LevelReading level = co_await battery->level();
    if (!level.ok) {
        qCDebug(lcBatteryIndicator).noquote()
            << "Battery update error: " + readingError(level.noBattery, level.error);
        if (level.noBattery) {
            onNoBattery();
        }
        co_return;
    }
    const Battery::StateReading state = co_await battery->state();
    if (!state.ok) {
        qCDebug(lcBatteryIndicator).noquote()
            << "Battery update error: " + readingError(state.noBattery, state.error);
        if (state.noBattery) {
            onNoBattery();
        }
        co_return;
    }
    onReading(level.percent, state.state);
}

} // namespace

DesktopBatteryIndicator::DesktopBatteryIndicator(QWidget *parent)
    : DesktopBatteryIndicator(
          ServiceRegistry::instance().get<Battery>(QString::fromLatin1(Battery::serviceName)),
          ServiceRegistry::instance()
              .get<AppLifecycle>(QString::fromLatin1(AppLifecycle::serviceName))
              .get(),
          parent)
{}

DesktopBatteryIndicator::DesktopBatteryIndicator(std::shared_ptr<Battery> battery,
                                                 AppLifecycle *lifecycle, QWidget *parent,
                                                 std::chrono::milliseconds refreshInterval)
    : QWidget(parent)
    , m_battery(std::move(battery))
    , m_lifecycle(lifecycle)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Room on the left for the charging icon at its largest.
    setContentsMargins(int(std::ceil(iconSize * (chargingScaleTo - 1) / 2)), 0, 0, 0);
    m_chargingAnimation = new QVariantAnimation(this);
    m_chargingAnimation->setStartValue(chargingScaleFrom);
    m_chargingAnimation->setEndValue(chargingScaleTo);
    m_chargingAnimation->setDuration(chargingAnimationMs);
    m_chargingAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_chargingAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) {
                m_iconScale = value.toDouble();
                update();
            });

    if (!m_battery) {
        qCDebug(lcBatteryIndicator) << "Battery update error: no battery service";
        setHasBattery(false);
        return;
    }
    if (m_lifecycle) {
        connect(m_lifecycle, &AppLifecycle::stateChanged, this, [this](AppLifecycle::State state) {
            if (state == AppLifecycle::State::Resumed) {
                refresh();
            }
        });
    }
    connect(m_battery.get(), &Battery::stateChanged, this, &DesktopBatteryIndicator::setState);
    m_timer = new QTimer(this);
    m_timer->setInterval(refreshInterval);
    connect(m_timer, &QTimer::timeout, this, &DesktopBatteryIndicator::refresh);
    m_timer->start();
    refresh();
}

DesktopBatteryIndicator::~DesktopBatteryIndicator() = default;

QString DesktopBatteryIndicator::text() const
{
    if (!m_hasBattery) {
        return tr("No battery");
    }
    return QString::number(m_level) + QLatin1Char('%');
}

void DesktopBatteryIndicator::refresh()
{
    if (!m_battery) {
        return;
    }
    const quint64 generation = ++m_refreshGeneration;
    QPointer<DesktopBatteryIndicator> self(this);
    readBattery(
        m_battery,
        [self, generation](int level, Battery::State state) {
            if (self && self->m_refreshGeneration == generation) {
                self->apply(level, state);
            }
        },
        [self] {
            if (self) {
                self->setHasBattery(false);
            }
        });
}

void DesktopBatteryIndicator::apply(int level, Battery::State state)
{
    setHasBattery(true);
    m_level = std::clamp(level, 0, 100);
    setState(state);
    update();
}

void DesktopBatteryIndicator::setHasBattery(bool hasBattery)
{
    if (m_hasBattery == hasBattery) {
        return;
    }
    m_hasBattery = hasBattery;
    setToolTip(hasBattery ? QString() : Battery::noBatteryMessage());
    updateGeometry();
    update();
}

void DesktopBatteryIndicator::setState(Battery::State state)
{
    const bool wasCharging = isCharging();
    m_state = state;
    if (isCharging() && !wasCharging) {
        m_chargingAnimation->stop();
        m_iconScale = chargingScaleFrom;
        m_chargingAnimation->start();
    } else if (!isCharging()) {
        m_chargingAnimation->stop();
        m_iconScale = 1.0;
    }
    update();
}

QSize DesktopBatteryIndicator::sizeHint() const
{
    const QFontMetrics metrics(appFont(textSize, QFont::Bold));
    const QMargins m = contentsMargins();
    const int textWidth = m_hasBattery ? metrics.horizontalAdvance(QStringLiteral("100%"))
                                       : metrics.horizontalAdvance(text());
    // Room for the charging icon at its largest.
    const int iconBox = int(std::ceil(iconSize * chargingScaleTo));
    const int iconWidth = m_hasBattery ? iconSize + gap : 0;
    return {m.left() + iconWidth + textWidth + m.right(),
            std::max(iconBox, metrics.height()) + m.top() + m.bottom()};
}

void DesktopBatteryIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = contentsRect();
    if (!m_hasBattery) {
        painter.setFont(appFont(textSize));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    const BatteryLook l = look();
    const double scaled = iconSize * m_iconScale;
    const QRectF iconBox(area.left() + (iconSize - scaled) / 2.0,
                         area.center().y() + 0.5 - scaled / 2.0, scaled, scaled);
    paintIcon(painter, l.icon, iconBox, l.color);
    painter.setFont(appFont(textSize, l.boldText ? QFont::Bold : QFont::Normal));
    painter.setPen(l.textColored ? l.color : palette().color(QPalette::WindowText));
    painter.drawText(QRect(area.left() + iconSize + gap, area.top(), area.width() - iconSize - gap,
                           area.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}
