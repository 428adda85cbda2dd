#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

// Lets one coroutine at a time through a section that spans awaits; the others wait on the event
// loop until it is free. Use through AsyncGate::Pass:
//
//     co_await gate.enter();
//     AsyncGate::Pass pass(gate);
class AsyncGate final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QCoro::Task<> enter()
    {
        while (m_busy) {
            co_await qCoro(this, &AsyncGate::released);
        }
        m_busy = true;
    }

    // Leaves the gate when it goes out of scope.
    class Pass
    {
    public:
        explicit Pass(AsyncGate &gate)
            : m_gate(gate)
        {}
        ~Pass()
        {
            m_gate.m_busy = false;
            Q_EMIT m_gate.released();
        }
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;

    private:
        AsyncGate &m_gate;
    };

Q_SIGNALS:
    void released();

private:
    bool m_busy = false;
};
