/*
 * Both ways a wait can finish, open() and the timer's timeout, go through end(), where the first
 * call fixes the result and hands a suspended coroutine to the event loop.
 */
#include "core/timed_latch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

TimedLatch::TimedLatch(std::optional<std::chrono::milliseconds> limit, QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { end(false); });
    if (limit) {
        // A limit of -5 ms becomes 0, which times out once the event loop runs, not inside the
        // constructor.
        m_timer.start(std::max(*limit, std::chrono::milliseconds(0)));
    }
}

TimedLatch::~TimedLatch() = default;

void TimedLatch::open()
{
    end(true);
}

void TimedLatch::end(bool opened)
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_opened = opened;
    m_timer.stop();
    if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {})) {
        // Later, not now: the waiter may end its frame, and this latch with it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<bool> TimedLatch::wait()
{
    Awaiter ended{this};
    co_await ended;
    co_return m_opened;
}
