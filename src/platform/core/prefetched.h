#pragma once

#include "core/timed_latch.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The outcome of work started ahead of the one who will use it (a request sent as the user
// presses Login, for the load that follows the sign-in). The work runs on by itself, also when
// nobody takes its outcome; whoever asks for the outcome while it still runs waits for it. The
// work tells its failures in T: it must not throw.
template<typename T> class Prefetched final
{
    Q_DISABLE_COPY_MOVE(Prefetched)

public:
    // Starts work; startedAt is the caller's own clock at the start, for its own check of age.
    static std::shared_ptr<Prefetched> start(QCoro::Task<T> work, qint64 startedAt)
    {
        std::shared_ptr<Prefetched> prefetched(new Prefetched(startedAt));
        run(prefetched, std::move(work)); // runs on; the outcome arrives through prefetched
        return prefetched;
    }

    qint64 startedAt() const { return m_startedAt; }

    // The work's outcome, once it has finished. The caller keeps this object alive meanwhile.
    QCoro::Task<T> outcome()
    {
        if (!m_outcome) {
            TimedLatch finished;
            m_waiters.push_back(&finished);
            QCoro::Task<bool> waiting = finished.wait();
            co_await waiting;
        }
        co_return *m_outcome;
    }

private:
    explicit Prefetched(qint64 startedAt)
        : m_startedAt(startedAt)
    {}

    static QCoro::Task<> run(std::shared_ptr<Prefetched> self, QCoro::Task<T> work)
    {
        T outcome = co_await std::move(work);
        self->m_outcome = std::move(outcome);
        for (const QPointer<TimedLatch> &waiter : std::exchange(self->m_waiters, {})) {
            if (waiter) {
                waiter->open();
            }
        }
    }

    qint64 m_startedAt = 0;
    std::optional<T> m_outcome;
    std::vector<QPointer<TimedLatch>> m_waiters;
};
