#include "window_manager_qt.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QWindow>

Q_LOGGING_CATEGORY(lcWindow, "tundro.window")

QtWindowManager::QtWindowManager(QMainWindow *window, QObject *parent)
    : WindowManager(parent)
    , m_window(window)
    , m_minimumSize(window->minimumSize())
{
    // Customised hints, so that each window button can be switched on its own.
    window->setWindowFlags(window->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint);
    window->installEventFilter(this);
    // Focus follows the application's focus window rather than the widget's activation: hiding a
    // window to change its flags clears the widget's activation, and nothing restores it while
    // the desktop keeps the focus on the window.
    m_focused = isFocused();
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
        const bool focusedNow = isFocused();
        if (focusedNow == m_focused) {
            return;
        }
        m_focused = focusedNow;
        if (focusedNow) {
            emit focused();
        } else {
            emit blurred();
        }
    });
}

QtWindowManager::~QtWindowManager()
{
    if (m_window) {
        m_window->removeEventFilter(this);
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
    m_window->resize(size);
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
    if (fullScreen == isFullScreen()) {
        return;
    }
    if (fullScreen) {
        m_stateBeforeFullScreen = m_window->windowState() & ~Qt::WindowFullScreen;
        m_window->setWindowState(m_window->windowState() | Qt::WindowFullScreen);
    } else {
        m_window->setWindowState(m_stateBeforeFullScreen);
    }
    applySizeLimits();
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

void QtWindowManager::setMinimizable(bool minimizable)
{
    m_minimizable = minimizable;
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
    if (m_window->isMinimized()) {
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void QtWindowManager::focus()
{
    m_window->activateWindow();
}

bool QtWindowManager::isFocused() const
{
    const QWindow *focusWindow = QGuiApplication::focusWindow();
    return focusWindow && m_window && focusWindow == m_window->windowHandle();
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Close:
            if (!m_closable) {
                qCInfo(lcWindow) << "close request ignored: the window is not closable";
                event->ignore();
                return true;
            }
            break;
        case QEvent::WindowStateChange:
            if (!m_minimizable && m_window->isMinimized()) {
                m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
            }
            break;
        default:
            break;
        }
    }
    return WindowManager::eventFilter(watched, event);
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
    m_window->setWindowFlag(hint, on);
    if (visible) {
        m_window->setWindowState(state);
        m_window->show();
        if (hadFocus) {
            m_window->activateWindow();
        }
    }
}

void QtWindowManager::applySizeLimits()
{
    if (m_resizable || isFullScreen()) {
        m_window->setMinimumSize(m_minimumSize);
        m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        m_window->setFixedSize(m_window->size());
    }
}
