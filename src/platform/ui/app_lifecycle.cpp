#include "app_lifecycle.h"

#include <QGuiApplication>

QtAppLifecycle::QtAppLifecycle(WindowManager *window, QObject *parent)
    : AppLifecycle(parent)
    , m_window(window)
{
    m_reported = state();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &QtAppLifecycle::report);
    if (window) {
        connect(window, &WindowManager::focused, this, &QtAppLifecycle::report);
        connect(window, &WindowManager::blurred, this, &QtAppLifecycle::report);
    }
}

AppLifecycle::State QtAppLifecycle::state() const
{
    const State state = fromQt(QGuiApplication::applicationState());
    if (state == State::Resumed && m_window && !m_window->isFocused()) {
        return State::Inactive;
    }
    return state;
}

void QtAppLifecycle::report()
{
    const State now = state();
    if (m_reported == now) {
        return;
    }
    m_reported = now;
    Q_EMIT stateChanged(now);
}

AppLifecycle::State QtAppLifecycle::fromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return State::Resumed;
    case Qt::ApplicationInactive:
        return State::Inactive;
    case Qt::ApplicationHidden:
        return State::Hidden;
    case Qt::ApplicationSuspended:
        return State::Paused;
    }
    return State::Detached;
}
