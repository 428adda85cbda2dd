#include "controls/menu_placement.h"

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace {

// Moves the menu as it shows, after the button has placed it by the screen alone.
class MenuPlacer final : public QObject
{
public:
    MenuPlacer(QToolButton *button, QMenu *menu)
        : QObject(menu)
        , m_button(button)
    {
        setObjectName(QStringLiteral("menuPlacer"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *menu = qobject_cast<QMenu *>(watched);
        if (menu && m_button && event->type() == QEvent::Show) {
            const QRect anchor(m_button->mapToGlobal(QPoint(0, 0)), m_button->size());
            menu->move(menuPositionInside(anchor, menu->size(), m_button->window(), 0));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QToolButton> m_button;
};

} // namespace

QPoint menuPositionInside(const QRect &anchor, QSize size, const QWidget *window, int gap)
{
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    QPoint at(anchor.left(), anchor.bottom() + 1 + gap);
    if (at.x() + size.width() > inside.right() + 1) {
        at.setX(std::max(inside.left(), anchor.right() + 1 - size.width()));
    }
    if (at.y() + size.height() > inside.bottom() + 1) {
        at.setY(std::max(inside.top(), anchor.top() - gap - size.height()));
    }
    return at;
}

void keepMenuInsideWindow(QToolButton *button)
{
    QMenu *menu = button->menu();
    if (!menu ||
        menu->findChild<QObject *>(QStringLiteral("menuPlacer"), Qt::FindDirectChildrenOnly)) {
        return;
    }
    menu->installEventFilter(new MenuPlacer(button, menu));
}
