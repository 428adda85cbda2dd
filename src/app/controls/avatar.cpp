/*
 * Draws a round badge with an initial and runs the callback given at construction on a left click
 * or a press key.
 */
#include "controls/avatar.h"

#include "constants/colors.h"
#include "controls/keyboard_focus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

Avatar::Avatar(const QString &initial, std::function<void()> onClick, QWidget *parent)
    : QLabel(initial, parent)
    , m_onClick(std::move(onClick))
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    // A Tab stop, pressed by Space or Enter as by a click.
    setFocusPolicy(Qt::TabFocus);
    markFocusRing(this);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(18);
    setFont(bold);
}

// QLabel's own painting is not called, so the circle and the initial come from here; the label
// only stores the text and font.
void Avatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colors::accent);
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(Colors::primary);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void Avatar::keyPressEvent(QKeyEvent *event)
{
    if (isPressKey(event) && m_onClick) {
        // An accepted key stops here and does not travel on to the parent widget.
        event->accept();
        m_onClick();
        return;
    }
    QLabel::keyPressEvent(event);
}

void Avatar::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the widget's square cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onClick();
    }
}
