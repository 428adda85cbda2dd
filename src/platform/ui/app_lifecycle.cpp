#include "app_lifecycle.h"

#include <QGuiApplication>

QtAppLifecycle::QtAppLifecycle(QObject *parent)
    : AppLifecycle(parent)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { emit stateChanged(fromQt(state)); });
}

AppLifecycle::State QtAppLifecycle::state() const
{
    return fromQt(QGuiApplication::applicationState());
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
