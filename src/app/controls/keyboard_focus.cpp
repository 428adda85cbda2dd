#include "controls/keyboard_focus.h"

#include "constants/colors.h"
#include "controls/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace {

const char *const ringProperty = "focusRing";
const char *const arrowKeysProperty = "takesArrowKeys";
// How far the ring reaches outside the control it follows.
constexpr int ringReach = 2;

bool takesRing(const QWidget *widget)
{
    // Buttons, and the choices and sliders whose own look shows the focus as little more than a
    // shade of their frame or groove.
    if (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget) ||
        qobject_cast<const QAbstractSlider *>(widget) || widget->property(ringProperty).toBool()) {
        return true;
    }
    // A grid or list that is a stop of its own (a date picker's days): its current cell looks
    // the same whether it holds the focus or not. The list of a popup is the popup.
    return qobject_cast<const QAbstractItemView *>(widget) &&
           (widget->focusPolicy() & Qt::TabFocus) && widget->window()->windowType() != Qt::Popup;
}

// Whether a press of the button by the keyboard reaches it: shown, enabled, and nothing over
// the middle of what can be seen of it.
bool reachable(QAbstractButton *button)
{
    if (!button->isVisible() || !button->isEnabled()) {
        return false;
    }
    const QRect seen = button->visibleRegion().boundingRect();
    if (seen.isEmpty()) {
        return false;
    }
    QWidget *window = button->window();
    if (window == button) {
        return true;
    }
    QWidget *hit = window->childAt(button->mapTo(window, seen.center()));
    return hit == button || button->isAncestorOf(hit);
}

class KeyboardFocus final : public QObject
{
public:
    explicit KeyboardFocus(QObject *parent)
        : QObject(parent)
    {
        setObjectName(QStringLiteral("keyboardFocus"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            focusIn(watched, static_cast<QFocusEvent *>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (m_ring && m_ring->control() == watched) {
                m_ring->follow(nullptr);
            }
            break;
        case QEvent::KeyPress:
            if (goesOnToWhatItOpened(watched, static_cast<QKeyEvent *>(event))) {
                return true;
            }
            return pressByEnter(watched, static_cast<QKeyEvent *>(event));
        case QEvent::KeyRelease:
            return goesOnToWhatItOpened(watched, static_cast<QKeyEvent *>(event));
        default:
            break;
        }
        return false;
    }

private:
    void focusIn(QObject *watched, Qt::FocusReason reason)
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->parentWidget()) {
            return;
        }
        if (!takesRing(widget) || reason == Qt::MouseFocusReason) {
            if (m_ring) {
                m_ring->follow(nullptr);
            }
            return;
        }
        if (!m_ring) {
            m_ring = new FocusRing;
        }
        m_ring->follow(widget);
    }

    static bool pressByEnter(QObject *watched, QKeyEvent *key)
    {
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
            return false;
        }
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus()) {
            return false;
        }
        // A held key presses once, not once a repeat.
        if (key->isAutoRepeat()) {
            return true;
        }
        if (!reachable(button)) {
            return false;
        }
        auto *tool = qobject_cast<QToolButton *>(button);
        if (tool && tool->menu() && tool->popupMode() != QToolButton::DelayedPopup) {
            tool->showMenu();
        } else {
            button->click();
        }
        return true;
    }

    // A key that presses (Enter, Space) is pressed once. Held down, Qt repeats it, and its
    // repeats and its release go to whatever holds the focus by then: a page or dialog that the
    // first press opened, whose field or button would take the key as its own (a line break in
    // the new page's text, the next field, an action of its own). Those go nowhere; the key
    // counts again once it is released.
    bool goesOnToWhatItOpened(QObject *watched, const QKeyEvent *key)
    {
        const int k = key->key();
        if (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Space) {
            return false;
        }
        // Seen once, as the focused widget receives it (not again as it goes on to its parents).
        QWidget *focus = QApplication::focusWidget();
        if (watched != focus) {
            return false;
        }
        if (key->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
            m_heldKey = k;
            m_pressedOn = focus;
            return false;
        }
        if (k != m_heldKey) {
            return false;
        }
        const bool moved = focus != m_pressedOn;
        if (key->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
            m_heldKey = 0;
            m_pressedOn = nullptr;
        }
        return moved;
    }

    QPointer<FocusRing> m_ring;
    int m_heldKey = 0;
    QPointer<QWidget> m_pressedOn;

public:
    const FocusRing *ring() const { return m_ring; }
};

// Where a ring around control is drawn: the nearest widget above it that holds the whole ring,
// so that no edge of the ring is cut by a parent that ends where the control ends. It never
// leaves the window or the visible part of a scroll area.
QWidget *ringHost(const QWidget *control, int reach)
{
    QWidget *host = control->parentWidget();
    QRect ring = control->geometry().adjusted(-reach, -reach, reach, reach);
    while (!host->rect().contains(ring) && !host->isWindow() && host->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(host->parentWidget());
        if (area && area->viewport() == host) {
            break;
        }
        ring.translate(host->pos());
        host = host->parentWidget();
    }
    return host;
}

} // namespace

void installKeyboardFocus(QApplication &app)
{
    if (app.findChild<QObject *>(QStringLiteral("keyboardFocus"), Qt::FindDirectChildrenOnly)) {
        return;
    }
    app.installEventFilter(new KeyboardFocus(&app));
}

void markFocusRing(QWidget *control)
{
    control->setProperty(ringProperty, true);
}

bool isPressKey(const QKeyEvent *key)
{
    const int k = key->key();
    return (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) &&
           !key->isAutoRepeat() && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void markArrowKeys(QWidget *control)
{
    control->setProperty(arrowKeysProperty, true);
}

bool takesArrowKeys(const QWidget *control)
{
    return control && control->property(arrowKeysProperty).toBool();
}

bool showsFocusRing(const QWidget *control)
{
    // The one filter that installKeyboardFocus made.
    const auto *keyboard = static_cast<const KeyboardFocus *>(
        qApp ? qApp->findChild<QObject *>(QStringLiteral("keyboardFocus"),
                                          Qt::FindDirectChildrenOnly)
             : nullptr);
    return control && control->hasFocus() && keyboard && keyboard->ring() &&
           keyboard->ring()->control() == control && keyboard->ring()->isVisible();
}

namespace {

bool isStop(const QWidget *w)
{
    return w->focusPolicy() != Qt::NoFocus;
}

bool isInside(const QWidget *w, const QWidget *part)
{
    return w == part || part->isAncestorOf(w);
}

// The controls of part with the given name, part first, in the order they were made.
QList<QWidget *> namedIn(const QWidget *part, const QString &name)
{
    QList<QWidget *> named;
    if (part->objectName() == name) {
        named << const_cast<QWidget *>(part);
    }
    named << part->findChildren<QWidget *>(name);
    return named;
}

// The Tab stops of part (part itself among them when it is one), in the window's Tab order.
QList<QWidget *> stopsIn(QWidget *part)
{
    QList<QWidget *> stops;
    QWidget *start = part->window();
    QWidget *w = start;
    do {
        if (isInside(w, part) && isStop(w)) {
            stops << w;
        }
        w = w->nextInFocusChain();
    } while (w != start);
    return stops;
}

} // namespace

QWidget *placeTabStopsAfter(QWidget *part, QWidget *after)
{
    // The last stop of after, else the stop before it, outside part: Qt orders stops only. When
    // after holds part, part comes first in it: after after itself or the stop before it.
    const bool holds = after->isAncestorOf(part);
    QWidget *previous = after;
    if (const QList<QWidget *> own = stopsIn(after); !own.isEmpty() && !holds) {
        previous = own.last();
    }
    const auto outside = [part, after, holds](const QWidget *w) {
        return !isInside(w, part) && !(holds && w != after && after->isAncestorOf(w));
    };
    while (!isStop(previous) || !outside(previous)) {
        previous = previous->previousInFocusChain();
        if (previous == after) {
            return after;
        }
    }
    for (QWidget *stop : stopsIn(part)) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    return previous;
}

FocusInPart::FocusInPart(const QWidget *part)
{
    QWidget *focus = QApplication::focusWidget();
    if (!part || !focus || !isInside(focus, part)) {
        return;
    }
    m_held = true;
    m_ring = showsFocusRing(focus);
    m_name = focus->objectName();
    m_index = namedIn(part, m_name).indexOf(focus);
}

void FocusInPart::giveTo(QWidget *part, QWidget *fallback) const
{
    if (!m_held) {
        return;
    }
    QWidget *target = part ? namedIn(part, m_name).value(m_index) : nullptr;
    if (!target || !isStop(target) || !target->isEnabled() || target->isHidden()) {
        target = fallback;
    }
    if (target) {
        // A click shows no ring; the focus given back shows it as it was shown.
        target->setFocus(m_ring ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    }
}

FocusRing::FocusRing(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("focusRingLine"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusRing::follow(QWidget *control)
{
    for (const QPointer<QWidget> &watched : std::as_const(m_watched)) {
        if (watched) {
            watched->removeEventFilter(this);
        }
    }
    m_watched.clear();
    m_control = control;
    if (!control) {
        hide();
        return;
    }
    QWidget *host = ringHost(control, ringReach);
    if (parentWidget() != host) {
        setParent(host);
    }
    // The ring moves with the control and with every widget between it and the ring's parent.
    for (QWidget *w = control; w && w != host; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
    }
    place();
}

void FocusRing::place()
{
    if (!m_control || !m_control->isVisible() || !parentWidget()) {
        hide();
        return;
    }
    const QRect box(m_control->mapTo(parentWidget(), QPoint(0, 0)), m_control->size());
    setGeometry(box.adjusted(-ringReach, -ringReach, ringReach, ringReach));
    show();
    raise();
    update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    const bool followed =
        std::any_of(m_watched.cbegin(), m_watched.cend(),
                    [watched](const QPointer<QWidget> &w) { return w.data() == watched; });
    if (m_control && followed) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
            // The ring may need another parent to be whole where the control is now.
            follow(m_control);
            break;
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The line's middle lies one pixel inside the control's edge: half of it covers the
    // control's own outline, half lies outside it.
    const double inset = ringReach + 1 - width / 2;
    const QRectF line = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double radius =
        std::min<double>(Radius::medium + 2, std::min(line.width(), line.height()) / 2);
    // Black stands out from white, the light fill, the application's colour and the accent.
    painter.setPen(QPen(Colors::black, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(line, radius, radius);
}
