#pragma once

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <optional>

// A wait that ends exactly once: at the first open(), or when its time limit passes, whichever
// comes first. The waiting coroutine is resumed on a later turn of the event loop, never inside
// open() or the timer's signal, so that it may destroy the latch as soon as it runs on.
//
// This replaces QCoro's awaited time-outs (qCoro(object, &Signal, timeout), waitForFinished(t)),
// which resume the waiting coroutine twice when the answer and the time-out land in one pass of
// the event loop. Connect what is awaited to open(), then await wait():
//
//     TimedLatch latch(10s);
//     connect(job, &Job::finished, &latch, &TimedLatch::open);
//     const bool finished = co_await latch.wait();
//
// The latch belongs to the waiting coroutine's frame; one coroutine waits on it at a time.
class TimedLatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimedLatch)

public:
    // Without a limit the wait ends only through open().
    explicit TimedLatch(std::optional<std::chrono::milliseconds> limit = std::nullopt,
                        QObject *parent = nullptr);
    ~TimedLatch() override;

    // Ends the wait as opened; later calls (and a later time-out) change nothing.
    void open();

    bool hasEnded() const { return m_ended; }
    bool isOpened() const { return m_ended && m_opened; }
    bool hasTimedOut() const { return m_ended && !m_opened; }

    // Ends when the latch opens (true) or its limit passes first (false).
    QCoro::Task<bool> wait();

private:
    struct Awaiter
    {
        TimedLatch *latch = nullptr;
        bool await_ready() const noexcept { return latch->m_ended; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { latch->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };

    void end(bool opened);

    QTimer m_timer;
    bool m_ended = false;
    bool m_opened = false;
    std::coroutine_handle<> m_waiter;
};
