#include "controls/avatar.h"

#include "constants/colors.h"
#include "controls/keyboard_focus.h"

#include <QKeyEvent>
#include <QMouseEvent>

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
    setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 22px;"
                                 " font-weight: bold; font-size: 18px;")
                      .arg(Colors::accent.name(), Colors::primary.name()));
}

void Avatar::keyPressEvent(QKeyEvent *event)
{
    if (isPressKey(event) && m_onClick) {
        event->accept();
        m_onClick();
        return;
    }
    QLabel::keyPressEvent(event);
}

void Avatar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onClick();
    }
}
