#pragma once

// Internal parts of the navigator; not part of its interface.

#include "navigator.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>

class QScrollBar;

// Carries a route's result to whoever awaits it. Emits completed() once and then deletes itself;
// the awaiting coroutine resumes on a later turn of the event loop.
class RouteCompletion final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void finish(const QVariant &result);

Q_SIGNALS:
    void completed(const QVariant &result);
};

// The dimmed area that holds one dialog. It blocks the pages below from the pointer, keeps the
// keyboard focus inside the dialog, and asks to be dismissed on a click beside the dialog or on
// Escape when the dialog allows it.
class DialogBarrier final : public QWidget
{
    Q_OBJECT

public:
    DialogBarrier(QWidget *content, const DialogOptions &options, QWidget *parent);

    QWidget *content() const { return m_content; }
    void focusContent();

Q_SIGNALS:
    void dismissRequested();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutContent();
    QList<QWidget *> focusableWidgets() const;

    QWidget *m_content = nullptr;
    // The control the dialog gave the focus before it was shown: taking the dialog in clears it.
    QPointer<QWidget> m_chosen;
    DialogOptions m_options;
};

// Scrolls one page that needs more room than the navigator gives it (a window on a small screen):
// the page keeps the size its controls need and is moved under its room by the scroll bars drawn
// at the room's right and bottom edges; the control that takes the keyboard focus is scrolled
// into view, and a wheel that nothing in the page takes scrolls it. A page that fits fills its
// room, as with no scroller. The page stays the navigator's own child (putting it into another
// widget would style the whole page again); the scroller is the page's child and ends with it.
class PageScroll final : public QObject
{
    Q_OBJECT

public:
    PageScroll(QWidget *page, QWidget *navigator);
    ~PageScroll() override;

    // The page's scroller, if it has one.
    static PageScroll *of(const QWidget *page);
    // Fits the page to room, the navigator's rectangle for pages.
    void place(const QRect &room);
    // Raises the bars above the page (the page raised just before).
    void raiseBars();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void move();
    void showBars();
    void showFocused(QWidget *focused);

    QWidget *m_page = nullptr;
    QPointer<QScrollBar> m_down;
    QPointer<QScrollBar> m_across;
    QRect m_room;
    bool m_placing = false;
};
