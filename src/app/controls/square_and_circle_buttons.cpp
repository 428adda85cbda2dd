#include "controls/square_and_circle_buttons.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double badgeSize = 14;
constexpr double badgeOverlap = 4;

void paintCircle(QAbstractButton *button, const CircleLook &look)
{
    QPainter painter(button);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(button->width(), button->height()) - look.borderWidth;
    const QRectF circle((button->width() - side) / 2, (button->height() - side) / 2, side, side);
    QColor fill = look.fill;
    if (button->isDown()) {
        // The press highlight in the ripple colour.
        QColor ripple = look.ripple;
        ripple.setAlphaF(0.35f);
        painter.setBrush(fill);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(circle);
        fill = ripple;
    }
    painter.setBrush(fill);
    painter.setPen(QPen(look.border, look.borderWidth));
    painter.drawEllipse(circle);
    painter.setPen(look.caption);
    painter.setFont(appFont(side * 0.36, QFont::Bold));
    painter.drawText(circle, Qt::AlignCenter, button->text());
}

} // namespace

SquareButtonLook squareButtonLook(bool isCurrent, bool isAnswered,
                                  std::optional<QColor> borderColor,
                                  std::optional<QColor> textColor)
{
    SquareButtonLook look;
    if (isCurrent) {
        look.border = Colors::accent;
        look.borderWidth = 3;
        look.caption = Colors::accent;
        look.pinBadge = true;
    } else {
        look.border = borderColor.value_or(Colors::black);
        look.borderWidth = 1.5;
        look.caption = textColor.value_or(Colors::white);
    }
    look.checkBadge = isAnswered;
    return look;
}

CustomSquareButton::CustomSquareButton(Fields fields, QWidget *parent)
    : QAbstractButton(parent)
    , m_fields(std::move(fields))
{
    setText(m_fields.label);
    setCursor(Qt::PointingHandCursor);
    if (m_fields.onPressed) {
        connect(this, &QAbstractButton::clicked, this, [this] { m_fields.onPressed(); });
    }
}

SquareButtonLook CustomSquareButton::look() const
{
    return squareButtonLook(m_fields.isCurrent, m_fields.isAnswered, m_fields.borderColor,
                            m_fields.textColor);
}

QRectF CustomSquareButton::buttonRect() const
{
    return QRectF(rect()).adjusted(badgeOverlap, badgeOverlap, -badgeOverlap, -badgeOverlap);
}

QSize CustomSquareButton::sizeHint() const
{
    const int room = static_cast<int>(2 * badgeOverlap);
    return {48 + room, 48 + room};
}

bool CustomSquareButton::hitButton(const QPoint &pos) const
{
    return buttonRect().contains(pos);
}

void CustomSquareButton::paintEvent(QPaintEvent *)
{
    const SquareButtonLook l = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = l.borderWidth / 2;
    const QRectF box = buttonRect().adjusted(half, half, -half, -half);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.fillPath(path, isDown() ? m_fields.color.darker(115) : m_fields.color);
    painter.setPen(QPen(l.border, l.borderWidth));
    painter.drawPath(path);
    painter.setPen(l.caption);
    painter.setFont(appFont(14, QFont::Bold));
    painter.drawText(box, Qt::AlignCenter, text());

    const QRectF outer = rect();
    if (l.pinBadge) {
        paintIcon(painter, IconKind::PushPin,
                  QRectF(outer.left(), outer.top(), badgeSize, badgeSize), Colors::accent);
    }
    if (l.checkBadge) {
        paintIcon(painter, IconKind::CheckCircle,
                  QRectF(outer.right() - badgeSize, outer.top(), badgeSize, badgeSize),
                  Colors::extra);
    }
}

CircleLook circleButtonLook(std::optional<QColor> color)
{
    CircleLook look;
    look.fill = Colors::primary;
    look.border = color.value_or(Colors::black);
    look.caption = color.value_or(Colors::white);
    look.borderWidth = 1;
    look.ripple = Colors::accent;
    return look;
}

CircleLook circleAnswerButtonLook(bool isSelected)
{
    CircleLook look;
    look.border = Colors::black;
    look.borderWidth = 1;
    look.fill = isSelected ? Colors::accent : Colors::white;
    look.caption = isSelected ? Colors::white : Colors::black;
    look.ripple = isSelected ? Colors::white : Colors::accent;
    return look;
}

CircleButton::CircleButton(const QString &label, std::function<void()> onPressed,
                           std::optional<QColor> color, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    if (onPressed) {
        connect(this, &QAbstractButton::clicked, this,
                [action = std::move(onPressed)] { action(); });
    }
}

void CircleButton::paintEvent(QPaintEvent *)
{
    paintCircle(this, look());
}

CircleAnswerButton::CircleAnswerButton(bool isSelected, const QString &letter,
                                       std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent)
    , m_isSelected(isSelected)
{
    setText(letter);
    setCursor(Qt::PointingHandCursor);
    if (onPressed) {
        connect(this, &QAbstractButton::clicked, this,
                [action = std::move(onPressed)] { action(); });
    }
}

void CircleAnswerButton::paintEvent(QPaintEvent *)
{
    paintCircle(this, look());
}
