#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <map>
#include <vector>

class TimedLatch;

// The work that must run to its end before the application may end: an upload, a submission, a
// marking save, a store write. Each piece of work holds a Job for as long as it runs; a window
// about to close waits until none is held (untilIdle), so that nothing is cut off half done.
// Used on the thread of the application object only.
class RunningWork final
{
    Q_DISABLE_COPY_MOVE(RunningWork)

public:
    // One piece of work, from start() until it is destroyed or end() is called.
    class Job
    {
    public:
        Job() = default;
        Job(Job &&other) noexcept;
        Job &operator=(Job &&other) noexcept;
        Job(const Job &) = delete;
        Job &operator=(const Job &) = delete;
        ~Job();

        void end();

    private:
        friend class RunningWork;
        explicit Job(quint64 id)
            : m_id(id)
        {}

        quint64 m_id = 0;
    };

    static RunningWork &instance();

    // Registers work named what ("upload of Physics") until the returned job ends.
    [[nodiscard]] Job start(QString what);

    bool isIdle() const { return m_running.empty(); }
    // What runs now, oldest first.
    QStringList running() const;

    // Ends once no work runs: at once when none does, else on a later turn of the event loop
    // after the last one ended. Work that starts meanwhile (the next step of a running piece) is
    // waited for too.
    QCoro::Task<> untilIdle();

private:
    RunningWork() = default;
    ~RunningWork() = default;
    void finish(quint64 id);

    std::map<quint64, QString> m_running;
    quint64 m_next = 1;
    // Opened when the last running job ends.
    std::vector<TimedLatch *> m_waiting;
};
