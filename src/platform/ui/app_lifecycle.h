#pragma once

#include "window/window_manager.h"

#include <QObject>
#include <QPointer>

#include <optional>

// The application's lifecycle as the exam pages and the battery indicator follow it.
class AppLifecycle : public QObject
{
    Q_OBJECT

public:
    // Registry name of the service.
    static constexpr const char serviceName[] = "app_lifecycle";

    // resumed: shown and focused; inactive: shown without focus; hidden: not shown;
    // paused: suspended by the system; detached: no window.
    enum class State { Resumed, Inactive, Hidden, Paused, Detached };
    Q_ENUM(State)

    using QObject::QObject;
    virtual State state() const = 0;

Q_SIGNALS:
    void stateChanged(AppLifecycle::State state);
};

// Follows QGuiApplication's application state. With the application's window manager, an
// active application whose window is without the focus, as that window manager reports it (the
// desktop took the window away and the application has not asked for the focus since), is
// inactive.
class QtAppLifecycle final : public AppLifecycle
{
    Q_OBJECT

public:
    explicit QtAppLifecycle(WindowManager *window = nullptr, QObject *parent = nullptr);
    State state() const override;
    static State fromQt(Qt::ApplicationState state);

private:
    void report();

    QPointer<WindowManager> m_window;
    std::optional<State> m_reported;
};

class FakeAppLifecycle final : public AppLifecycle
{
    Q_OBJECT

public:
    using AppLifecycle::AppLifecycle;
    State state() const override { return m_state; }
    // Reports state to the observers, also when it is the current one.
    void setState(State state)
    {
        m_state = state;
        Q_EMIT stateChanged(state);
    }

private:
    State m_state = State::Resumed;
};
