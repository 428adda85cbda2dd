#pragma once

#include <QObject>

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

signals:
    void stateChanged(AppLifecycle::State state);
};

// Follows QGuiApplication's application state.
class QtAppLifecycle final : public AppLifecycle
{
    Q_OBJECT

public:
    explicit QtAppLifecycle(QObject *parent = nullptr);
    State state() const override;
    static State fromQt(Qt::ApplicationState state);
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
        emit stateChanged(state);
    }

private:
    State m_state = State::Resumed;
};
