#pragma once

// Holds every thread of a pool busy until released, as long work would, so that a test can see
// what the UI thread does while its work waits on the pool.

#include <QSemaphore>
#include <QThreadPool>

class HeldWorkers
{
public:
    explicit HeldWorkers(QThreadPool &pool)
        : m_count(pool.maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i) {
            pool.start([this] {
                m_started.release();
                m_gate.acquire();
            });
        }
        m_started.acquire(m_count);
    }
    ~HeldWorkers() { release(); }
    Q_DISABLE_COPY_MOVE(HeldWorkers)

    void release()
    {
        if (!m_released) {
            m_released = true;
            m_gate.release(m_count);
        }
    }

private:
    const int m_count;
    QSemaphore m_started;
    QSemaphore m_gate;
    bool m_released = false;
};
