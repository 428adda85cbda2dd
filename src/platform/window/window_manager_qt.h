#pragma once

#include "window_manager.h"

#include <QPointer>

class QMainWindow;

// The window manager over a QMainWindow (the host's main window); content becomes its central
// widget. Window flags are applied as window hints; a window that is not closable also ignores
// close events, whoever sends them.
class QtWindowManager final : public WindowManager
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtWindowManager)

public:
    explicit QtWindowManager(QMainWindow *window, QObject *parent = nullptr);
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

    QPointer<QMainWindow> m_window;
    QSize m_minimumSize;
    TitleBarStyle m_titleBarStyle = TitleBarStyle::Normal;
    Qt::WindowStates m_stateBeforeFullScreen = Qt::WindowNoState;
    bool m_closable = true;
    bool m_minimizable = true;
    bool m_resizable = true;
    bool m_movable = true;
    bool m_focused = false; // as last reported
};
