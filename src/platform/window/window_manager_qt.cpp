#include "window_manager_qt.h"

#include "desktop_window_state.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

Q_LOGGING_CATEGORY(lcWindow, "tundro.window")

QtWindowManager::QtWindowManager(QMainWindow *window, QObject *parent)
    : QtWindowManager(window, DesktopWindowState::create(window), parent)
{}

QtWindowManager::QtWindowManager(QMainWindow *window, std::unique_ptr<DesktopWindowState> desktop,
                                 QObject *parent)
    : WindowManager(parent)
    , m_window(window)
    , m_desktop(std::move(desktop))
    , m_minimumSize(window->minimumSize())
{
    // Customised hints, so that each window button can be switched on its own.
    window->setWindowFlags(window->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint);
    window->installEventFilter(this);
    watchHandle();
    connect(m_desktop.get(), &DesktopWindowState::changed, this, &QtWindowManager::scheduleCheck);
    // Focus follows the application's focus window rather than the widget's activation: hiding a
    // window to change its flags clears the widget's activation, and nothing restores it while
    // the desktop keeps the focus on the window.
    m_focused = isFocused();
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &QtWindowManager::followFocus);
    // Opened inside its screen (its frame is fitted in once the desktop has drawn it).
    window->resize(window->size().boundedTo(roomOnScreen()));
}

QtWindowManager::~QtWindowManager()
{
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    if (m_handle) {
        m_handle->removeEventFilter(this);
    }
}

void QtWindowManager::followFocus()
{
    const bool focusedNow = isFocused();
    if (focusedNow == m_focused) {
        return;
    }
    m_focused = focusedNow;
    if (focusedNow) {
        Q_EMIT focused();
    } else {
        Q_EMIT blurred();
    }
}

void QtWindowManager::setContent(QWidget *content)
{
    m_window->setCentralWidget(content);
}

QWidget *QtWindowManager::content() const
{
    return m_window->centralWidget();
}

void QtWindowManager::setTitle(const QString &title)
{
    m_window->setWindowTitle(title);
}

QString QtWindowManager::title() const
{
    return m_window->windowTitle();
}

void QtWindowManager::setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible)
{
    m_titleBarStyle = style;
    // Qt has no title bar that hides while keeping the window buttons over the content: a hidden
    // title bar without buttons is a frameless window, with buttons the normal frame stays.
    setWindowHint(Qt::FramelessWindowHint, style == TitleBarStyle::Hidden && !windowButtonsVisible);
}

void QtWindowManager::setSize(QSize size)
{
    // Never larger than the screen has room for: the bottom of a window taller than its screen
    // cannot be reached, maximised or not.
    applySizeLimits();
    m_window->resize(size.boundedTo(roomOnScreen()));
    applySizeLimits();
}

QSize QtWindowManager::size() const
{
    return m_window->size();
}

void QtWindowManager::setMinimumSize(QSize size)
{
    m_minimumSize = size;
    applySizeLimits();
}

void QtWindowManager::setFullScreen(bool fullScreen)
{
    if (fullScreen && m_fullScreenWanted && isFullScreen()) {
        // Locked down again while the lock goes on (the essay part after the objective one):
        // what the desktop granted and took away so far still holds, and a window the desktop
        // has meanwhile moved or resized is taken back.
        scheduleCheck();
        return;
    }
    m_fullScreenWanted = fullScreen;
    m_fullScreenGranted = false;
    m_fullScreenRequests = 0;
    m_lockStood = false;
    m_misplacedSince.invalidate();
    m_outOfPlace = false;
    if (!fullScreen) {
        // The lock is over: whatever the desktop took away no longer counts against the focus.
        m_takenAway = false;
        m_covered = false;
        m_coveredBy.clear();
        followFocus();
    }
    if (fullScreen == isFullScreen()) {
        // Locked down again while full screen (the essay part after the objective one): what
        // the desktop shows now is what it granted.
        if (fullScreen) {
            scheduleCheck();
        }
        return;
    }
    if (fullScreen) {
        // Locked again before the place from the last release is back (a release followed at
        // once by another lock-down): the window still has the full screen's place, and the one
        // to return to stays the one from before the last lock-down.
        if (!m_pendingGeometry) {
            m_stateBeforeFullScreen = m_window->windowState() & ~Qt::WindowFullScreen;
            m_geometryBeforeFullScreen =
                m_stateBeforeFullScreen == Qt::WindowNoState ? m_window->geometry() : QRect();
        }
        m_pendingGeometry.reset();
        m_window->setWindowState(m_window->windowState() | Qt::WindowFullScreen);
    } else {
        m_window->setWindowState(m_stateBeforeFullScreen);
        if (m_geometryBeforeFullScreen.isValid()) {
            m_pendingGeometry = m_geometryBeforeFullScreen;
            m_geometryAttempts = 0;
            restoreGeometry();
        }
    }
    applySizeLimits();
}

void QtWindowManager::restoreGeometry()
{
    if (!m_pendingGeometry) {
        return;
    }
    // A desktop that tells its state restores its own idea of the place once it has left full
    // screen, and a window made anew for a change of flags is placed again: the place is put
    // back until it holds (a few times at most, should a desktop insist on another).
    if (m_desktop->isFullScreen().value_or(false) || m_reshowing) {
        return; // not yet
    }
    if (m_window->geometry() == *m_pendingGeometry) {
        m_pendingGeometry.reset();
        return;
    }
    if (++m_geometryAttempts > maxGeometryAttempts) {
        qCWarning(lcWindow) << "the desktop keeps the window elsewhere than" << *m_pendingGeometry;
        m_pendingGeometry.reset();
        return;
    }
    m_window->setGeometry(*m_pendingGeometry);
}

bool QtWindowManager::isFullScreen() const
{
    return m_window->windowState().testFlag(Qt::WindowFullScreen);
}

void QtWindowManager::setAlwaysOnTop(bool onTop)
{
    setWindowHint(Qt::WindowStaysOnTopHint, onTop);
}

bool QtWindowManager::isAlwaysOnTop() const
{
    return m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void QtWindowManager::setClosable(bool closable)
{
    m_closable = closable;
    setWindowHint(Qt::WindowCloseButtonHint, closable);
}

void QtWindowManager::setCloseRequestHandler(std::function<void()> handler)
{
    m_closeRequestHandler = std::move(handler);
}

void QtWindowManager::close()
{
    if (!m_window) {
        return;
    }
    m_closingNow = true;
    m_window->close();
    m_closingNow = false;
}

void QtWindowManager::setMinimizable(bool minimizable)
{
    m_minimizable = minimizable;
    if (minimizable && m_takenAway) {
        m_takenAway = false;
        followFocus();
    }
    setWindowHint(Qt::WindowMinimizeButtonHint, minimizable);
}

void QtWindowManager::setResizable(bool resizable)
{
    m_resizable = resizable;
    setWindowHint(Qt::WindowMaximizeButtonHint, resizable);
    applySizeLimits();
}

void QtWindowManager::setMovable(bool movable)
{
    // Qt cannot keep the desktop from moving a framed window; the flag is kept so that callers
    // read back what they set.
    m_movable = movable;
}

void QtWindowManager::bringToFront()
{
    m_takenAway = false;
    // What the desktop keeps from the window is asked for again.
    m_fullScreenRequests = 0;
    // Windows still over it are raised over again.
    m_coveredBy.clear();
    scheduleCheck();
    if (m_window->isMinimized()) {
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    QMetaObject::invokeMethod(this, &QtWindowManager::followFocus, Qt::QueuedConnection);
}

void QtWindowManager::focus()
{
    m_takenAway = false;
    // What the desktop keeps from the window is asked for again.
    m_fullScreenRequests = 0;
    // Windows still over it are raised over again.
    m_coveredBy.clear();
    scheduleCheck();
    m_window->activateWindow();
    // A window that kept the keyboard focus while it was taken away gets no focus event: its
    // return is reported here, after the caller's turn.
    QMetaObject::invokeMethod(this, &QtWindowManager::followFocus, Qt::QueuedConnection);
}

bool QtWindowManager::isFocused() const
{
    if (m_takenAway || m_covered || m_outOfPlace || !m_window) {
        return false;
    }
    // The window itself, or a pop-up of the application over it (a menu, a completer), which
    // takes the keyboard while it is open.
    const QWindow *focusWindow = QGuiApplication::focusWindow();
    if (focusWindow && focusWindow->type() == Qt::Popup) {
        return true;
    }
    return focusWindow && focusWindow == m_window->windowHandle();
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Close:
            if (!m_closable) {
                event->ignore();
                if (!m_closingNow) {
                    qCInfo(lcWindow) << "close request refused: the window is not closable";
                    QMetaObject::invokeMethod(
                        this, [this] { Q_EMIT closeRefused(); }, Qt::QueuedConnection);
                }
                return true;
            }
            if (m_closeRequestHandler && !m_closingNow) {
                // The application decides, after this event: it may ask first or finish work.
                event->ignore();
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (m_closeRequestHandler) {
                            const auto handler = m_closeRequestHandler;
                            handler();
                        }
                    },
                    Qt::QueuedConnection);
                return true;
            }
            break;
        case QEvent::WindowStateChange:
            if (!m_minimizable && m_window->isMinimized()) {
                // A desktop that hides the windows of the desktops out of view minimises them
                // (Fluxbox): the window follows to the desktop in view instead.
                if (moveToCurrentDesktop()) {
                    takenAway("left on another desktop");
                } else {
                    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
                    takenAway("minimised");
                    // The desktop shows it again itself, and reports the minimise's hide first:
                    // that hide is not a reason to show the window anew (mapped afresh, it may
                    // be placed anew: Fluxbox then leaves it full screen a title bar's height
                    // down). Should the desktop not show it, it is shown again after a while.
                    m_restoring = true;
                    QTimer::singleShot(restoreWait, this, [this] {
                        if (m_restoring) {
                            m_restoring = false;
                            showAgainIfHidden();
                        }
                    });
                }
            }
            scheduleCheck();
            break;
        case QEvent::WinIdChange:
            watchHandle();
            break;
        case QEvent::Show:
            m_fitMoves = 0;
            scheduleCheck();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Also where the desktop has put the window and what frame it drew around it: a
            // window that does not fit on its screen is fitted.
            scheduleCheck();
            break;
        default:
            break;
        }
    } else if (watched == m_handle && event->type() == QEvent::Expose) {
        if (m_reshowing) {
            // Our own hide and show: the window system may report the hide after the show was
            // asked for; the first exposure reported after our call ends it.
            if (m_handle->isExposed() && !m_showing) {
                m_reshowing = false;
                scheduleCheck();
            }
        } else if (m_handle->isExposed()) {
            m_movedToCurrentDesktop = false;
            m_restoring = false;
        } else {
            // Still hidden a moment later: not a late report of our own hide.
            QTimer::singleShot(hiddenCheckDelay, this, &QtWindowManager::showAgainIfHidden);
        }
    }
    return WindowManager::eventFilter(watched, event);
}

void QtWindowManager::watchHandle()
{
    QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle == m_handle) {
        return;
    }
    if (m_handle) {
        m_handle->removeEventFilter(this);
    }
    m_handle = handle;
    if (m_handle) {
        m_handle->installEventFilter(this);
        // Another screen, or another room on it (a panel added, the resolution changed): the
        // window is fitted to it.
        connect(m_handle, &QWindow::screenChanged, this, [this](QScreen *screen) {
            if (screen) {
                connect(screen, &QScreen::availableGeometryChanged, this,
                        &QtWindowManager::scheduleCheck, Qt::UniqueConnection);
            }
            scheduleCheck();
        });
        if (QScreen *screen = m_handle->screen()) {
            connect(screen, &QScreen::availableGeometryChanged, this,
                    &QtWindowManager::scheduleCheck, Qt::UniqueConnection);
        }
    }
}

void QtWindowManager::showAgainIfHidden()
{
    // Unmapped by the desktop while Qt still shows it ("show desktop"): shown again.
    if (!m_window || !m_handle || m_reshowing || m_restoring || m_minimizable ||
        m_window->isMinimized() || !m_handle->isVisible() || m_handle->isExposed()) {
        return;
    }
    // Hidden with a desktop that is out of view: moved to the desktop in view, where the desktop
    // shows it itself (once; should it not, it is shown again as any hidden window).
    if (!m_movedToCurrentDesktop && moveToCurrentDesktop()) {
        m_movedToCurrentDesktop = true;
        QTimer::singleShot(desktopMoveWait, this, &QtWindowManager::showAgainIfHidden);
        takenAway("left on another desktop");
        return;
    }
    m_movedToCurrentDesktop = false;
    const Qt::WindowStates state = m_window->windowState();
    m_reshowing = true;
    m_showing = true;
    m_window->hide();
    m_window->setWindowState(state);
    m_window->show();
    m_window->raise();
    m_showing = false;
    expectExposure();
    takenAway("hidden");
}

bool QtWindowManager::moveToCurrentDesktop()
{
    if (m_desktop->isOnCurrentDesktop().value_or(true)) {
        return false;
    }
    m_desktop->requestCurrentDesktop();
    return true;
}

void QtWindowManager::expectExposure()
{
    // The window system reports the hide and the show later, in order; the show's exposure ends
    // the wait. Should it never come (a desktop that keeps the window unmapped), watching
    // resumes after a while all the same.
    QTimer::singleShot(2000, this, [this] {
        if (m_reshowing) {
            m_reshowing = false;
            scheduleCheck();
        }
    });
}

void QtWindowManager::scheduleCheck()
{
    if (m_checkScheduled) {
        return;
    }
    m_checkScheduled = true;
    QMetaObject::invokeMethod(this, &QtWindowManager::checkWhatWasAskedFor, Qt::QueuedConnection);
}

void QtWindowManager::checkWhatWasAskedFor()
{
    m_checkScheduled = false;
    if (!m_window) {
        return;
    }
    fitOnScreen();
    // While the window is being shown again by us, what it was granted is noted but nothing is
    // taken back: the exposure that ends it checks again.
    const bool mayTakeBack = !m_reshowing;
    const bool fullScreenNow = m_desktop->isFullScreen().value_or(isFullScreen());
    if (m_pendingGeometry && !fullScreenNow) {
        restoreGeometry();
    }
    // Granted once, then dropped by the desktop: asked for again. A desktop that answers with
    // the state from before the request (a window it has just mapped again reports its old
    // state, and Qt takes it over its own) is asked again while it does, a few times at most;
    // one that keeps refusing is not asked again until it grants it. Full screen counts as
    // granted only while the window covers its screen: a window manager may move or resize the
    // window while its state still says full screen (Fluxbox, by its keys or a pager's request).
    if (m_fullScreenWanted) {
        const bool stateSaysFullScreen = m_desktop->isFullScreen().value_or(isFullScreen());
        const bool covers = coversItsScreen();
        if (covers || !stateSaysFullScreen) {
            m_misplacedSince.invalidate();
        }
        if (stateSaysFullScreen && covers) {
            m_fullScreenGranted = true;
            m_lockStood = true;
            m_fullScreenRequests = 0;
            if (m_outOfPlace) {
                m_outOfPlace = false;
                qCInfo(lcWindow) << "the desktop gave the window its full screen back";
                followFocus();
            }
        } else if (stateSaysFullScreen && m_fullScreenGranted && !misplacedForAWhile()) {
            // Not yet taken back: a window manager that takes the window out of full screen and
            // back at once (a release followed by a lock-down) may show it in its framed place
            // for a moment while its state says full screen already.
        } else if (mayTakeBack &&
                   (m_fullScreenGranted || ((m_fullScreenRequests > 0 || m_outOfPlace) &&
                                            (!isFullScreen() || stateSaysFullScreen)))) {
            takeBackFullScreen(stateSaysFullScreen);
        }
    }
    // Granted once, then dropped by the desktop: asked for once more (a desktop that refuses
    // again is not asked a third time until it grants it).
    const std::optional<bool> aboveNow = m_desktop->isAbove();
    if (isAlwaysOnTop() && aboveNow) {
        if (*aboveNow) {
            m_aboveGranted = true;
        } else if (m_aboveGranted && mayTakeBack) {
            m_aboveGranted = false;
            m_desktop->requestAbove();
            takenAway("no longer on top");
        }
    } else if (!isAlwaysOnTop()) {
        m_aboveGranted = false;
    }
    if (isAlwaysOnTop() && m_lockStood) {
        if (mayTakeBack) {
            takeBackFromCovers();
        }
    } else if (m_covered || !m_coveredBy.isEmpty()) {
        m_coveredBy.clear();
        m_covered = false;
        followFocus();
    }
}

bool QtWindowManager::misplacedForAWhile()
{
    if (!m_misplacedSince.isValid()) {
        m_misplacedSince.start();
        QTimer::singleShot(placeSettleWait, this, [this] {
            if (m_misplacedSince.isValid()) {
                scheduleCheck();
            }
        });
        return false;
    }
    return m_misplacedSince.elapsed() >= placeSettleWait.count();
}

bool QtWindowManager::coversItsScreen() const
{
    const QScreen *screen = m_window->screen();
    return !screen || m_window->geometry().contains(screen->geometry());
}

void QtWindowManager::takeBackFullScreen(bool stateSaysFullScreen)
{
    if (m_fullScreenRequests < maxTakeBackRequests) {
        ++m_fullScreenRequests;
        if (stateSaysFullScreen) {
            // Full screen by its state but not in its place: the screen's place is asked for,
            // of the desktop in the display's pixels where it has a say, else of Qt.
            const QRect place = m_window->screen()->geometry();
            if (m_desktop->isFullScreen()) {
                const qreal ratio = m_window->devicePixelRatioF();
                m_desktop->requestPlace(
                    QRect(QPoint(qRound(place.x() * ratio), qRound(place.y() * ratio)),
                          QSize(qRound(place.width() * ratio), qRound(place.height() * ratio))));
            } else {
                m_window->setGeometry(place);
            }
        } else {
            m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) |
                                     Qt::WindowFullScreen);
        }
    } else if (m_fullScreenRequests == maxTakeBackRequests) {
        ++m_fullScreenRequests; // said once
        qCWarning(lcWindow) << "the desktop keeps the window out of full screen";
    }
    if (m_fullScreenGranted) {
        m_fullScreenGranted = false;
        // Away for as long as the desktop keeps it so, as under another program's window.
        m_outOfPlace = true;
        takenAway(stateSaysFullScreen ? "no longer covers its screen" : "left full screen");
    }
}

void QtWindowManager::takeBackFromCovers()
{
    // A window of another program shown over the window that stays on top, whether a window
    // manager put it there without taking the focus away or none manages it (an
    // override-redirect window, which no window manager's list names): the window is raised
    // back over it, once for each new set of windows above it (a desktop or a program that
    // keeps it beneath is not asked again until the windows above it change, or the
    // application asks for the focus). It counts as without the focus for as long as one lies
    // over it.
    const QList<quint64> above = m_desktop->windowsAbove().value_or(QList<quint64>{});
    const bool wasCovered = m_covered;
    m_covered = !above.isEmpty();
    if (above.isEmpty()) {
        m_coveredBy.clear();
        if (wasCovered) {
            followFocus();
        }
        return;
    }
    if (above != m_coveredBy) {
        m_coveredBy = above;
        m_desktop->raiseOver(above);
        m_window->raise();
        takenAway("another program's window lies over it");
    }
}

void QtWindowManager::takenAway(const char *what)
{
    qCWarning(lcWindow) << "the desktop took the window away (" << what
                        << "); it is taken back and counts as without the focus";
    m_takenAway = true;
    followFocus();
}

void QtWindowManager::setWindowHint(Qt::WindowType hint, bool on)
{
    if (m_window->windowFlags().testFlag(hint) == on) {
        return;
    }
    // Changing the flags of a shown window hides it; show it again in the same state, and ask
    // for the focus it had (a desktop need not give it back to a window shown again).
    const bool visible = m_window->isVisible();
    const bool hadFocus = isFocused();
    const Qt::WindowStates state = m_window->windowState();
    // Hidden by us, not by the desktop: not taken back.
    m_reshowing = visible;
    m_showing = true;
    m_window->setWindowFlag(hint, on);
    if (visible) {
        m_window->setWindowState(state);
        m_window->show();
    }
    m_showing = false;
    if (visible) {
        watchHandle();
        expectExposure();
        if (hadFocus) {
            m_window->activateWindow();
            // Hiding the window took it from being the application's active window; the desktop
            // gives the focus back to the same window, which Qt takes for no change, so that no
            // control would get the keyboard focus (nor show it) until a click. It is active again.
            if (QGuiApplication::focusWindow() == m_window->windowHandle() &&
                QApplication::activeWindow() != m_window) {
                QApplication::setActiveWindow(m_window);
            }
        }
    }
}

QSize QtWindowManager::roomOnScreen() const
{
    const QScreen *screen = m_window->screen();
    if (!screen) {
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    }
    const QMargins frame = m_handle ? m_handle->frameMargins() : QMargins();
    const QSize room = screen->availableGeometry().size().shrunkBy(frame);
    return room.expandedTo(QSize(1, 1));
}

void QtWindowManager::fitOnScreen()
{
    if (roomOnScreen() != m_limitsRoom) {
        applySizeLimits();
    }
    const Qt::WindowStates state = m_window->windowState();
    // Full screen, maximised and minimised windows are placed by the desktop; a window being
    // put back where it was before full screen is placed by restoreGeometry().
    if (!m_window->isVisible() || m_fullScreenWanted || m_pendingGeometry ||
        (state & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized))) {
        return;
    }
    const QScreen *screen = m_window->screen();
    if (!screen) {
        return;
    }
    const QSize room = roomOnScreen();
    if (m_resizable && (m_window->width() > room.width() || m_window->height() > room.height())) {
        m_window->resize(m_window->size().boundedTo(room));
    }
    // Moved inside the available area, the frame's top left corner first: the title bar is what
    // moves the window.
    const QRect available = screen->availableGeometry();
    const QRect frame = m_window->frameGeometry();
    if (available.contains(frame)) {
        return;
    }
    const QPoint place(
        std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width())),
        std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height())));
    // A desktop that keeps the window where it is is not asked again and again.
    if (place != frame.topLeft() && m_fitMoves < maxFitMoves) {
        ++m_fitMoves;
        m_window->move(place);
    }
}

void QtWindowManager::applySizeLimits()
{
    // Where the screen has less room than the minimum asked for, the minimum yields: the pages
    // scroll rather than lose their bottom to the screen's edge.
    m_limitsRoom = roomOnScreen();
    if (m_resizable || isFullScreen()) {
        m_window->setMinimumSize(m_minimumSize.boundedTo(m_limitsRoom));
        m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        m_window->setFixedSize(m_window->size());
    }
}
