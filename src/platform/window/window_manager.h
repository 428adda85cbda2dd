#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

// Everything the application does to its one window. The host registers the implementation for
// its main window; App places its root widget with setContent() and changes title, size and
// flags through this interface only. Calls take effect before they return.
class WindowManager : public QObject
{
    Q_OBJECT

public:
    // Registry name of the service.
    static constexpr const char serviceName[] = "window_manager";

    enum class TitleBarStyle { Normal, Hidden };

    using QObject::QObject;
    ~WindowManager() override = default;

    // Makes content the window's content; the window takes ownership.
    virtual void setContent(QWidget *content) = 0;
    virtual QWidget *content() const = 0;

    virtual void setTitle(const QString &title) = 0;
    virtual QString title() const = 0;
    // Hidden keeps the window buttons only when windowButtonsVisible is true.
    virtual void setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible = true) = 0;
    virtual TitleBarStyle titleBarStyle() const = 0;

    virtual void setSize(QSize size) = 0;
    virtual QSize size() const = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual QSize minimumSize() const = 0;

    virtual void setFullScreen(bool fullScreen) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setAlwaysOnTop(bool onTop) = 0;
    virtual bool isAlwaysOnTop() const = 0;
    // A window that is not closable refuses every request to close it, and tells so
    // (closeRefused()).
    virtual void setClosable(bool closable) = 0;
    virtual bool isClosable() const = 0;
    // While a handler is set, a request to close a closable window (its close button, Alt+F4,
    // the desktop's menu) does not close it but runs the handler on a later turn of the event
    // loop; the handler closes the window with close() once the application may end. An empty
    // handler lets requests close the window again.
    virtual void setCloseRequestHandler(std::function<void()> handler) = 0;
    // Closes the window without asking the handler (the application ends with it).
    virtual void close() = 0;
    virtual void setMinimizable(bool minimizable) = 0;
    virtual bool isMinimizable() const = 0;
    // A window that is not resizable keeps its current size.
    virtual void setResizable(bool resizable) = 0;
    virtual bool isResizable() const = 0;
    virtual void setMovable(bool movable) = 0;
    virtual bool isMovable() const = 0;

    // Shows the window above other windows and gives it the keyboard focus.
    virtual void bringToFront() = 0;
    // Asks for the keyboard focus.
    virtual void focus() = 0;
    // The window has the keyboard focus, and the desktop has not taken away what the
    // application asked for (full screen, staying on top, being shown) since the last focus()
    // or bringToFront(): a window taken back from the desktop counts as without the focus until
    // the application asks for it again.
    virtual bool isFocused() const = 0;

Q_SIGNALS:
    // The window gained or lost the keyboard focus (another application or window took it, or
    // the desktop took the window away).
    void focused();
    void blurred();
    // A request from the desktop to close the window (its close button, Alt+F4, the desktop's
    // menu) was refused because the window is not closable; told after the request's turn of the
    // event loop, so that the application can say why.
    void closeRefused();
};
