#include "core/running_work.h"

#include "core/timed_latch.h"

#include <utility>

RunningWork::Job::Job(Job &&other) noexcept
    : m_id(std::exchange(other.m_id, 0))
{}

RunningWork::Job &RunningWork::Job::operator=(Job &&other) noexcept
{
    if (this != &other) {
        end();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

RunningWork::Job::~Job()
{
    end();
}

void RunningWork::Job::end()
{
    if (const quint64 id = std::exchange(m_id, 0)) {
        RunningWork::instance().finish(id);
    }
}

RunningWork &RunningWork::instance()
{
    // Never destroyed: jobs may end while static objects are torn down.
    static auto *work = new RunningWork;
    return *work;
}

RunningWork::Job RunningWork::start(QString what)
{
    const quint64 id = m_next++;
    m_running.emplace(id, std::move(what));
    return Job(id);
}

QStringList RunningWork::running() const
{
    QStringList names;
    for (const auto &[id, what] : m_running) {
        names.append(what);
    }
    return names;
}

void RunningWork::finish(quint64 id)
{
    if (m_running.erase(id) == 0 || !m_running.empty()) {
        return;
    }
    const std::vector<TimedLatch *> waiting = std::exchange(m_waiting, {});
    for (TimedLatch *ended : waiting) {
        ended->open(); // its waiter resumes on a later turn
    }
}

QCoro::Task<> RunningWork::untilIdle()
{
    while (!isIdle()) {
        TimedLatch ended;
        m_waiting.push_back(&ended);
        QCoro::Task<bool> waiting = ended.wait();
        co_await std::move(waiting);
    }
}
