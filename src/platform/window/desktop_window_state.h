#pragma once

#include <QList>
#include <QObject>
#include <QRect>

#include <memory>
#include <optional>

class QWidget;

// The desktop's own view of a top-level window's state, where the desktop tells it (the
// _NET_WM_STATE of an X11 window manager, and the X server's stacking order): whether it shows
// the window full screen and above other windows, and which windows of other programs it shows
// over the window all the same, whether a window manager manages them or not. Qt follows full
// screen itself but neither staying on top, which a window manager may drop without telling Qt,
// nor the stacking order. Elsewhere nothing is known and nothing is reported.
class DesktopWindowState : public QObject
{
    Q_OBJECT

public:
    // The implementation of the platform the application runs on; window must outlive it.
    static std::unique_ptr<DesktopWindowState> create(QWidget *window);

    using QObject::QObject;
    ~DesktopWindowState() override = default;

    // What the desktop last said; none where it does not say (or has not said yet).
    virtual std::optional<bool> isFullScreen() const = 0;
    virtual std::optional<bool> isAbove() const = 0;
    // The shown windows of other programs that lie over part of the window, from the topmost
    // down (their native ids), in the display's own stacking order: those a window manager
    // manages and those it does not (another program's pop-up or override-redirect window, the
    // window manager's own). The application's own windows (its menus, tool tips, completers)
    // never count. None where the desktop does not say.
    virtual std::optional<QList<quint64>> windowsAbove() const = 0;
    // Puts the window over those of windows (ids from windowsAbove()) that no window manager
    // manages, where the display lets a program restack them: they go beneath the window.
    // Windows a window manager manages are left to it (QWindow::raise() asks it).
    virtual void raiseOver(const QList<quint64> &windows) = 0;
    // Asks the desktop, as a pager would, to give the window this place (native pixels): a
    // window manager that lets a full-screen window be moved or resized gives it back its place.
    virtual void requestPlace(const QRect &place) = 0;
    // Whether the window is on the desktop (workspace) in view, or on all of them; none where
    // the desktop does not say.
    virtual std::optional<bool> isOnCurrentDesktop() const = 0;
    // Asks the desktop again to keep the window above the others (for a window whose
    // stay-on-top hint is already set, which Qt does not send twice).
    virtual void requestAbove() = 0;
    // Asks the desktop to move the window to the desktop in view (and so to show it there).
    virtual void requestCurrentDesktop() = 0;

Q_SIGNALS:
    // The desktop changed the window's state, or the order in which it stacks the windows.
    void changed();
};
