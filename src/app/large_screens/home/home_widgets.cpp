#include "large_screens/home/home_widgets.h"

#include "constants/colors.h"
#include "controls/keyboard_focus.h"
#include "controls/painted_icon.h"
#include "controls/shadow_effect.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

constexpr qreal rockTurns = 0.05; // the warning rocks between -0.05 and +0.05 of a turn

void paintMenuIcon(QPainter &painter, HomeMenuRow::Icon kind, const QRectF &box,
                   const QColor &color)
{
    const qreal s = box.width();
    const qreal x = box.left();
    const qreal y = box.top();
    painter.setPen(QPen(color, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
    case HomeMenuRow::Icon::Feedback: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(x + s * 0.1, y + s * 0.12, s * 0.8, s * 0.58), s * 0.08,
                              s * 0.08);
        bubble.moveTo(x + s * 0.25, y + s * 0.7);
        bubble.lineTo(x + s * 0.2, y + s * 0.9);
        bubble.lineTo(x + s * 0.42, y + s * 0.7);
        painter.drawPath(bubble);
        painter.drawLine(QPointF(x + s * 0.5, y + s * 0.24), QPointF(x + s * 0.5, y + s * 0.46));
        painter.drawPoint(QPointF(x + s * 0.5, y + s * 0.58));
        break;
    }
    case HomeMenuRow::Icon::Delete:
        painter.drawRect(QRectF(x + s * 0.25, y + s * 0.3, s * 0.5, s * 0.6));
        painter.drawLine(QPointF(x + s * 0.15, y + s * 0.22), QPointF(x + s * 0.85, y + s * 0.22));
        painter.drawLine(QPointF(x + s * 0.4, y + s * 0.12), QPointF(x + s * 0.6, y + s * 0.12));
        break;
    case HomeMenuRow::Icon::SystemUpdate:
        painter.drawRoundedRect(QRectF(x + s * 0.25, y + s * 0.06, s * 0.5, s * 0.88), s * 0.06,
                                s * 0.06);
        painter.drawLine(QPointF(x + s * 0.5, y + s * 0.3), QPointF(x + s * 0.5, y + s * 0.66));
        painter.drawLine(QPointF(x + s * 0.38, y + s * 0.54), QPointF(x + s * 0.5, y + s * 0.66));
        painter.drawLine(QPointF(x + s * 0.62, y + s * 0.54), QPointF(x + s * 0.5, y + s * 0.66));
        break;
    }
}

} // namespace

HomeRockingWarning::HomeRockingWarning(QWidget *anchor)
    : QWidget(anchor->parentWidget())
    , m_anchor(anchor)
{
    setObjectName(QStringLiteral("pendingWarning"));
    setFixedSize(iconSize + 8, iconSize + 8);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    anchor->installEventFilter(this);
    place();
}

bool HomeRockingWarning::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_anchor && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void HomeRockingWarning::setPhase(qreal phase)
{
    m_turns = -rockTurns + 2 * rockTurns * phase;
    update();
}

void HomeRockingWarning::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_turns * 360.0);
    paintWarningTriangle(painter, QRectF(-iconSize / 2.0, -iconSize / 2.0, iconSize, iconSize),
                         Colors::accent);
}

void HomeRockingWarning::place()
{
    move(m_anchor->geometry().topLeft() - QPoint(width() / 2, height() / 2));
    raise();
}

HomeOptionsButton::HomeOptionsButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("optionsButton"));
    setToolTip(QStringLiteral("Options"));
    setCursor(Qt::PointingHandCursor);
    // Room for the badge, which overlaps the corner by 2.
    setFixedSize(circleSize + badgeSize, circleSize + badgeSize);
    auto *shadow = new ShadowEffect(this);
    shadow->setShapeInset(QMarginsF(badgeSize / 2, badgeSize / 2, badgeSize / 2, badgeSize / 2));
    shadow->setCornerRadius(circleSize / 2.0);
    QColor shadowColor = Colors::accent;
    shadowColor.setAlphaF(0.4);
    shadow->setColor(shadowColor);
    shadow->setBlurRadius(8 + 2 * 2);
    shadow->setOffset({0, 0});
    setGraphicsEffect(shadow);
}

void HomeOptionsButton::setBadge(bool shown)
{
    m_badge = shown;
    update();
}

void HomeOptionsButton::setPhase(qreal phase)
{
    m_badgeScale = 0.8 + 0.4 * phase;
    if (m_badge) {
        update();
    }
}

QRect HomeOptionsButton::circle() const
{
    return QRect(badgeSize / 2, badgeSize / 2, circleSize, circleSize);
}

bool HomeOptionsButton::hitButton(const QPoint &pos) const
{
    const QPointF d = QPointF(pos) - QRectF(circle()).center();
    return std::hypot(d.x(), d.y()) <= circleSize / 2.0;
}

QPixmap HomeOptionsButton::paintFace(qreal devicePixelRatio)
{
    QPixmap face(QSize(circleSize, circleSize) * devicePixelRatio);
    face.setDevicePixelRatio(devicePixelRatio);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF round(0, 0, circleSize, circleSize);
    QRadialGradient gradient(round.center(), round.width() / 2 * 0.85);
    QColor inner = Colors::accent;
    inner.setAlphaF(0.6);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, Colors::accent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(round);
    // Three vertical dots, 28 high.
    painter.setBrush(Colors::white);
    const qreal dot = 28 / 7.0;
    for (int i = -1; i <= 1; ++i) {
        painter.drawEllipse(round.center() + QPointF(0, i * 28 / 3.0), dot, dot);
    }
    return face;
}

void HomeOptionsButton::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    if (m_face.isNull() || !qFuzzyCompare(m_face.devicePixelRatio(), ratio)) {
        m_face = paintFace(ratio);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF round(circle());
    painter.drawPixmap(round.topLeft(), m_face);
    if (m_badge) {
        const qreal size = badgeSize * m_badgeScale;
        const QPointF corner(round.right() + 2 - badgeSize / 2.0,
                             round.top() - 2 + badgeSize / 2.0);
        paintStarBurst(painter, QRectF(corner.x() - size / 2, corner.y() - size / 2, size, size),
                       Colors::secondary);
    }
}

HomeMenuRow::HomeMenuRow(Icon icon, const QString &text, bool badge, std::function<void()> onClick,
                         QWidget *parent)
    : QWidget(parent)
    , m_onClick(std::move(onClick))
{
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
    // The menu gives it the focus when the arrows reach it; the ring shows it and Enter runs it.
    setFocusPolicy(Qt::TabFocus);
    markFocusRing(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(0);
    layout->addWidget(new PaintedIcon(
        [icon](QPainter &p, const QRectF &box) { paintMenuIcon(p, icon, box, Colors::secondary); },
        24, this));
    layout->addSpacing(12);
    auto *label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    if (badge) {
        layout->addSpacing(6);
        auto *star = new PaintedIcon(
            [](QPainter &p, const QRectF &box) { paintStarBurst(p, box, Colors::secondary); }, 18,
            this);
        star->setObjectName(QStringLiteral("menuUpdateBadge"));
        layout->addWidget(star);
    }
    layout->addStretch(1);
}

void HomeMenuRow::keyPressEvent(QKeyEvent *event)
{
    if (isPressKey(event)) {
        event->accept();
        m_onClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HomeMenuRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onClick();
    }
}

void HomeMenuRow::paintEvent(QPaintEvent *)
{
    if (underMouse()) {
        QPainter painter(this);
        painter.fillRect(rect(), Colors::pressedTint);
    }
}
