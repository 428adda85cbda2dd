#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One pending result of type T that its waiters may stop waiting for. Awaiting the operation
// gives the value, rethrows the error the work ended with, or gives an empty result once the
// operation is cancelled. Cancelling stops only the delivery: the work goes on to its end.
// Copies share one state.
//
// A cancelled operation is settled at once (awaiting it later gives the empty result without
// waiting); waiters already suspended resume on the next turn of the event loop, never inside
// cancel(), so that cancelling from a destructor or a handler cannot re-enter the canceller.
template<typename T> class CancelableOperation
{
public:
    bool isCancelled() const { return m_state->cancelled; }
    bool isSettled() const { return m_state->settled; }

    // Every waiter gets an empty result at once; later results of the work are dropped.
    void cancel()
    {
        if (!m_state->settled) {
            m_state->cancelled = true;
            m_state->settled = true;
            auto resuming = std::move(m_state->waiters);
            m_state->waiters.clear();
            if (!resuming.empty()) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [resuming] {
                        for (std::coroutine_handle<> waiter : resuming) {
                            waiter.resume();
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
    }

    auto operator co_await() const noexcept
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->settled; }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
            std::optional<T> await_resume()
            {
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                return state->value;
            }
        };
        return Awaiter{m_state};
    }

private:
    template<typename> friend class CancelableTask;

    struct State
    {
        std::optional<T> value;
        std::exception_ptr error;
        bool settled = false;
        bool cancelled = false;
        std::vector<std::coroutine_handle<>> waiters;

        void settle()
        {
            settled = true;
            auto resuming = std::move(waiters);
            waiters.clear();
            for (std::coroutine_handle<> waiter : resuming) {
                waiter.resume();
            }
        }
    };

    CancelableOperation()
        : m_state(std::make_shared<State>())
    {}

    // Awaits the work and hands its outcome to the operation unless it was cancelled first.
    static QCoro::Task<void> deliver(QCoro::Task<T> work, std::shared_ptr<State> state)
    {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value = co_await std::move(work);
        } catch (...) {
            error = std::current_exception();
        }
        if (state->settled) {
            co_return; // cancelled meanwhile: nobody waits for this any more
        }
        state->value = std::move(value);
        state->error = error;
        state->settle();
    }

    std::shared_ptr<State> m_state;
};

// Holds at most one current cancelable operation: starting a new one cancels the wait for the
// previous one. Cancelling the holder's operation never stops the work behind it.
template<typename T> class CancelableTask
{
public:
    CancelableTask() = default;
    CancelableTask(const CancelableTask &) = delete;
    CancelableTask &operator=(const CancelableTask &) = delete;
    ~CancelableTask() { cancel(); }

    // Cancels the current operation, wraps work (already started) in a new one, keeps it as the
    // current one and returns it.
    CancelableOperation<T> run(QCoro::Task<T> work)
    {
        cancel();
        CancelableOperation<T> operation;
        m_current = operation;
        // Runs on by itself until the work ends; its outcome arrives through the shared state.
        auto delivery = CancelableOperation<T>::deliver(std::move(work), operation.m_state);
        Q_UNUSED(delivery);
        return operation;
    }

    // Cancels the current operation, if any, and forgets it.
    void cancel()
    {
        if (m_current) {
            CancelableOperation<T> current = std::move(*m_current);
            m_current.reset();
            current.cancel();
        }
    }

    bool hasCurrent() const { return m_current.has_value(); }

private:
    std::optional<CancelableOperation<T>> m_current;
};
