#pragma once

#include "window_manager.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <memory>
#include <optional>

class DesktopWindowState;
class QMainWindow;
class QWindow;

// The window manager over a QMainWindow (the host's main window); content becomes its central
// widget. Window flags are applied as window hints; a window that is not closable also ignores
// close events, whoever sends them; a closable one hands them to the close-request handler.
//
// The window, frame and all, stays inside its screen's available area: a size asked for is cut to
// the room there is, a window the desktop shows larger or partly off its screen (a smaller
// screen, a panel added) is fitted in, and where the screen has less room than the minimum size
// asked for, the minimum yields to it (the content then scrolls).
//
// What the application asked for, the window takes back from the desktop: full screen and
// staying on top, once the desktop has granted them, whenever it drops them; full screen's place,
// whenever the window no longer covers its screen (moved or resized by the window manager while
// its state still says full screen); staying on top, whenever the display shows a window of
// another program over it, whether a window manager manages that window or not; a window that is
// not minimizable, whenever it is minimised or hidden (a desktop's "show desktop"). Each taking
// back is a loss of focus (blurred()), and the window counts as without the focus until the
// application asks for it again (focus() or bringToFront()), whatever the desktop does meanwhile,
// and for as long as another program's window lies over it, or the desktop keeps it out of full
// screen or out of its screen's place (a request for the focus asks for them again).
class QtWindowManager final : public WindowManager
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtWindowManager)

public:
    explicit QtWindowManager(QMainWindow *window, QObject *parent = nullptr);
    // Over desktop's view of the window's state instead of the platform's own (tests stand in
    // for a desktop with it).
    QtWindowManager(QMainWindow *window, std::unique_ptr<DesktopWindowState> desktop,
                    QObject *parent = nullptr);
    ~QtWindowManager() override;

    void setContent(QWidget *content) override;
    QWidget *content() const override;
    void setTitle(const QString &title) override;
    QString title() const override;
    void setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible = true) override;
    TitleBarStyle titleBarStyle() const override { return m_titleBarStyle; }
    void setSize(QSize size) override;
    QSize size() const override;
    void setMinimumSize(QSize size) override;
    QSize minimumSize() const override { return m_minimumSize; }
    void setFullScreen(bool fullScreen) override;
    bool isFullScreen() const override;
    void setAlwaysOnTop(bool onTop) override;
    bool isAlwaysOnTop() const override;
    void setClosable(bool closable) override;
    bool isClosable() const override { return m_closable; }
    void setCloseRequestHandler(std::function<void()> handler) override;
    void close() override;
    void setMinimizable(bool minimizable) override;
    bool isMinimizable() const override { return m_minimizable; }
    void setResizable(bool resizable) override;
    bool isResizable() const override { return m_resizable; }
    void setMovable(bool movable) override;
    bool isMovable() const override { return m_movable; }
    void bringToFront() override;
    void focus() override;
    bool isFocused() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setWindowHint(Qt::WindowType hint, bool on);
    void applySizeLimits();
    // The size the window's content can take on its screen: the screen's available area less
    // the frame the desktop draws around the window (none known before the window is shown).
    QSize roomOnScreen() const;
    // A window in its normal state that does not fit on its screen is made smaller and moved
    // inside the screen's available area; the minimum size yields to the room there is.
    void fitOnScreen();
    void watchHandle();
    void expectExposure();
    void showAgainIfHidden();
    // Asks the desktop to bring the window to the desktop in view when it is on another one.
    bool moveToCurrentDesktop();
    void scheduleCheck();
    void checkWhatWasAskedFor();
    void restoreGeometry();
    bool coversItsScreen() const;
    // Whether the window, full screen by its state, has been out of its screen's place for
    // placeSettleWait; starts the wait on the first call.
    bool misplacedForAWhile();
    void takeBackFullScreen(bool stateSaysFullScreen);
    void takeBackFromCovers();
    void takenAway(const char *what);
    void followFocus();

    QPointer<QMainWindow> m_window;
    QPointer<QWindow> m_handle; // the native window watched for being hidden
    std::unique_ptr<DesktopWindowState> m_desktop;
    QSize m_minimumSize;
    // The room the size limits were last applied for: the screen or its frame changed since when
    // it differs.
    QSize m_limitsRoom;
    TitleBarStyle m_titleBarStyle = TitleBarStyle::Normal;
    Qt::WindowStates m_stateBeforeFullScreen = Qt::WindowNoState;
    // The window's place before it went full screen, put back when it leaves full screen: a
    // window manager that first saw the window full screen would restore the whole screen.
    QRect m_geometryBeforeFullScreen;
    // Set when full screen ends until the desktop has left it and the place is back; a lock-down
    // meanwhile keeps the place saved before the last one.
    std::optional<QRect> m_pendingGeometry;
    static constexpr int maxGeometryAttempts = 4;
    // How often full screen is asked for again before the desktop's refusal is taken (until it
    // grants it).
    static constexpr int maxTakeBackRequests = 4;
    static constexpr std::chrono::milliseconds hiddenCheckDelay{150};
    static constexpr std::chrono::milliseconds desktopMoveWait{500};
    // How long a window that is full screen by its state may lie elsewhere than its screen's
    // place before it counts as moved (a window manager's own change of state settles sooner).
    static constexpr std::chrono::milliseconds placeSettleWait{250};
    // How long a window taken out of minimised waits for the desktop to show it.
    static constexpr std::chrono::milliseconds restoreWait{1000};
    int m_geometryAttempts = 0;
    // Moves into the screen's available area since the window was last shown.
    static constexpr int maxFitMoves = 3;
    int m_fitMoves = 0;
    bool m_fullScreenWanted = false;
    bool m_fullScreenGranted = false;
    bool m_aboveGranted = false;
    // Requests for full screen since the desktop last dropped it.
    int m_fullScreenRequests = 0;
    // The windows of other programs above the window when it was last raised over them.
    QList<quint64> m_coveredBy;
    // A window of another program lies over the window now.
    bool m_covered = false;
    // The desktop took the window out of full screen, or out of its screen's place, and has not
    // given it back yet.
    bool m_outOfPlace = false;
    // The lock stood once since it was asked for: the desktop showed the window full screen over
    // its whole screen. Only from then on does a window over it count (while the window manager
    // moves the window into full screen, its own windows may lie over it for a moment).
    bool m_lockStood = false;
    // Since when the window, full screen by its state, has not covered its screen.
    QElapsedTimer m_misplacedSince;
    // The desktop took the window away; cleared by the application's next focus request.
    bool m_takenAway = false;
    bool m_checkScheduled = false;
    // The window was shown again (or its flags changed); a hide seen before it is exposed
    // again is our own.
    bool m_reshowing = false;
    bool m_showing = false; // inside our own show(): its exposure is not the one awaited
    // Asked to come to the desktop in view since it was last shown.
    bool m_movedToCurrentDesktop = false;
    // Taken out of minimised, and not yet shown again by the desktop.
    bool m_restoring = false;
    bool m_closable = true;
    std::function<void()> m_closeRequestHandler;
    bool m_closingNow = false; // inside close(): the close event is our own
    bool m_minimizable = true;
    bool m_resizable = true;
    bool m_movable = true;
    bool m_focused = false; // as last reported
};
