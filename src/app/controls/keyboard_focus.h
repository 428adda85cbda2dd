#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QApplication;
class QKeyEvent;

// How every control answers the keyboard, set once for the application (by the theme):
// - the control that holds the keyboard focus, unless a click gave it, shows the focus ring
//   around its edge; every button does, and a control that is no button (a tile, a card, a
//   toggle) asks for it with markFocusRing;
// - Enter presses the focused button as Space does, unless something covers the button (a veil,
//   an overlay) or the key is held down.
// - a key that presses (Enter, Space) and moves the focus elsewhere (opens a page or a dialog, or
//   goes on to the next field) does so once: held down, its repeats and its release do not reach
//   what it opened.
void installKeyboardFocus(QApplication &app);
void markFocusRing(QWidget *control);
// Whether key presses a control that is no button (Space, Enter or Return, not held down):
// such a control presses itself on it, and leaves every other key to its parents.
bool isPressKey(const QKeyEvent *key);
// Whether control holds the keyboard focus with its ring shown (given by the keyboard, not by a
// click).
bool showsFocusRing(const QWidget *control);
// A control whose own keys are the arrows (a button of a toolbar goes on to the next button by
// them): while it holds the focus the arrows are its own, not a page's shortcuts.
void markArrowKeys(QWidget *control);
bool takesArrowKeys(const QWidget *control);

// A part built apart and then put into a window (a card's header, an action of a bar) would
// come last in the window's Tab order: this puts part's Tab stops (and part itself, when it is
// one) right after the last stop at or before after in the Tab order, in their own order; when
// after holds part, part's stops come first among after's. It returns the last stop of part (or
// that stop before it), to go on from.
QWidget *placeTabStopsAfter(QWidget *part, QWidget *after);

// The keyboard focus inside a part that is about to be made anew: taken while the old part is
// still there, and given back once the new part is in place to the control of the new part
// that stands where the focused one stood (the same name, the same place among the part's
// stops of that name), else to fallback. It is given as it was: with its ring or without.
class FocusInPart
{
public:
    explicit FocusInPart(const QWidget *part);

    bool isHeld() const { return m_held; }
    // Gives the focus to part's control, or to fallback; does nothing when none was held.
    void giveTo(QWidget *part, QWidget *fallback) const;

private:
    bool m_held = false;
    bool m_ring = false;
    QString m_name;
    qsizetype m_index = -1;
};

// The ring: a rounded outline over the edge of the control it follows, half over the control
// and half outside it, drawn above the control's siblings in the nearest parent that has room
// for the whole of it. It takes no clicks.
class FocusRing final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusRing)

public:
    static constexpr double width = 3;

    explicit FocusRing(QWidget *parent = nullptr);

    // Shows the ring around control (in control's parent), or hides it for nullptr.
    void follow(QWidget *control);
    QWidget *control() const { return m_control; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_control;
    // The control and its parents up to the ring's own.
    QList<QPointer<QWidget>> m_watched;
};
