#include "focus_node.h"

#include <QEvent>
#include <QWidget>

namespace richtext {

FocusNode::FocusNode(QObject *parent)
    : QObject(parent)
{}

void FocusNode::attach(QWidget *widget)
{
    if (m_widget) {
        m_widget->removeEventFilter(this);
    }
    m_widget = widget;
    m_hasFocus = widget && widget->hasFocus();
    if (widget) {
        widget->installEventFilter(this);
    }
}

void FocusNode::requestFocus()
{
    if (m_widget) {
        m_widget->setFocus(Qt::OtherFocusReason);
    }
}

bool FocusNode::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        if (event->type() == QEvent::FocusIn && !m_hasFocus) {
            m_hasFocus = true;
            Q_EMIT focusChanged(true);
        } else if (event->type() == QEvent::FocusOut && m_hasFocus) {
            m_hasFocus = false;
            Q_EMIT focusChanged(false);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace richtext
