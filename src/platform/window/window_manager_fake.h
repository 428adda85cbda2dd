#pragma once

#include "window_manager.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// A window manager for tests: keeps every setting, holds the content in a plain widget and
// counts focus requests. simulateFocus()/simulateBlur() report the events as a real window does,
// simulateCloseRequest() a press of its close button.
class FakeWindowManager final : public WindowManager
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeWindowManager)

public:
    explicit FakeWindowManager(QObject *parent = nullptr);
    ~FakeWindowManager() override;

    void setContent(QWidget *content) override;
    QWidget *content() const override { return m_content; }
    void setTitle(const QString &title) override { m_title = title; }
    QString title() const override { return m_title; }
    void setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible = true) override;
    TitleBarStyle titleBarStyle() const override { return m_titleBarStyle; }
    bool windowButtonsVisible() const { return m_windowButtonsVisible; }
    void setSize(QSize size) override { m_size = size; }
    QSize size() const override { return m_size; }
    void setMinimumSize(QSize size) override { m_minimumSize = size; }
    QSize minimumSize() const override { return m_minimumSize; }
    void setFullScreen(bool fullScreen) override { m_fullScreen = fullScreen; }
    bool isFullScreen() const override { return m_fullScreen; }
    void setAlwaysOnTop(bool onTop) override { m_alwaysOnTop = onTop; }
    bool isAlwaysOnTop() const override { return m_alwaysOnTop; }
    void setClosable(bool closable) override { m_closable = closable; }
    bool isClosable() const override { return m_closable; }
    void setCloseRequestHandler(std::function<void()> handler) override
    {
        m_closeRequestHandler = std::move(handler);
    }
    void close() override;
    void setMinimizable(bool minimizable) override { m_minimizable = minimizable; }
    bool isMinimizable() const override { return m_minimizable; }
    void setResizable(bool resizable) override { m_resizable = resizable; }
    bool isResizable() const override { return m_resizable; }
    void setMovable(bool movable) override { m_movable = movable; }
    bool isMovable() const override { return m_movable; }
    void bringToFront() override;
    void focus() override;
    bool isFocused() const override { return m_focused; }

    // A request from the desktop to close the window, as the real window takes it: refused while
    // the window is not closable (closeRefused(), at once), handed to the close-request handler (at
    // once) while one is set, else the window closes.
    void simulateCloseRequest();
    // close() was called, or a request closed the window.
    bool isClosed() const { return m_closed; }

    int focusRequests() const { return m_focusRequests; }
    int bringToFrontRequests() const { return m_bringToFrontRequests; }
    // Changes the focus state and emits focused()/blurred() (always, as a desktop may repeat).
    void simulateFocus();
    void simulateBlur();

private:
    QPointer<QWidget> m_content;
    QString m_title;
    TitleBarStyle m_titleBarStyle = TitleBarStyle::Normal;
    bool m_windowButtonsVisible = true;
    QSize m_size;
    QSize m_minimumSize;
    bool m_fullScreen = false;
    bool m_alwaysOnTop = false;
    bool m_closable = true;
    bool m_closed = false;
    std::function<void()> m_closeRequestHandler;
    bool m_minimizable = true;
    bool m_resizable = true;
    bool m_movable = true;
    bool m_focused = false;
    int m_focusRequests = 0;
    int m_bringToFrontRequests = 0;
};
