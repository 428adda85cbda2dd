/*
 * Answers runs from memory: each call is recorded, then answered by the program's queued results,
 * its fixed result or a plain success, in that order.
 */
#include "process_runner_fake.h"

QCoro::Task<ProcessResult> FakeProcessRunner::run(QString program, QStringList arguments,
                                                  ProcessOptions options)
{
    m_calls.append(Call{program, arguments, options});
    // A queue used up by earlier runs stays in the hash, so an empty one has to fall through.
    if (auto queued = m_queued.find(program); queued != m_queued.end() && !queued->isEmpty()) {
        co_return queued->takeFirst();
    }
    if (const auto it = m_results.constFind(program); it != m_results.cend()) {
        co_return *it;
    }
    ProcessResult success;
    success.started = true;
    success.exitCode = 0;
    co_return success;
}

void FakeProcessRunner::setResult(const QString &program, ProcessResult result)
{
    m_results.insert(program, std::move(result));
}

void FakeProcessRunner::queueResult(const QString &program, ProcessResult result)
{
    m_queued[program].append(std::move(result));
}
