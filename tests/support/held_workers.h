#pragma once

// Holds every thread of a pool busy until released, as long work would, so that a test can see
// what the UI thread does while its work waits on the pool.

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

class HeldWorkers
{
public:
    explicit HeldWorkers(QThreadPool &pool)
        : m_count(pool.maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i) {
            // The jobs share the gates, which outlive the last of them.
            pool.start([gates = m_gates] {
                gates->started.release();
                gates->open.acquire();
            });
        }
        m_gates->started.acquire(m_count);
    }
    ~HeldWorkers() { release(); }
    Q_DISABLE_COPY_MOVE(HeldWorkers)

    void release()
    {
        if (!m_released) {
            m_released = true;
            m_gates->open.release(m_count);
        }
    }

private:
    struct Gates
    {
        QSemaphore started;
        QSemaphore open;
    };
    const int m_count;
    const std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
    bool m_released = false;
};
