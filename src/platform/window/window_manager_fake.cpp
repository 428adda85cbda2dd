#include "window_manager_fake.h"

FakeWindowManager::FakeWindowManager(QObject *parent)
    : WindowManager(parent)
{}

FakeWindowManager::~FakeWindowManager()
{
    delete m_content;
}

void FakeWindowManager::setContent(QWidget *content)
{
    if (m_content != content) {
        delete m_content;
    }
    m_content = content;
}

void FakeWindowManager::setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible)
{
    m_titleBarStyle = style;
    m_windowButtonsVisible = windowButtonsVisible;
}

void FakeWindowManager::bringToFront()
{
    ++m_bringToFrontRequests;
}

void FakeWindowManager::focus()
{
    ++m_focusRequests;
}

void FakeWindowManager::simulateFocus()
{
    m_focused = true;
    Q_EMIT focused();
}

void FakeWindowManager::simulateBlur()
{
    m_focused = false;
    Q_EMIT blurred();
}

void FakeWindowManager::close()
{
    m_closed = m_closable;
}

void FakeWindowManager::simulateCloseRequest()
{
    if (!m_closable) {
        Q_EMIT closeRefused();
        return;
    }
    if (m_closeRequestHandler) {
        const auto handler = m_closeRequestHandler;
        handler();
        return;
    }
    m_closed = true;
}
