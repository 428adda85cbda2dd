#pragma once

#include "process_runner.h"

#include <QHash>
#include <QList>

// A process runner for tests: starts nothing, records every call with its argument list, and
// answers with the result set for the program (by default a successful run without output).
class FakeProcessRunner final : public ProcessRunner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
        ProcessOptions options;
    };

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                   ProcessOptions options = {}) override;
    void exitApplication(int exitCode) override { m_exitCodes.append(exitCode); }

    // The answer to every later run of program (results set with queueResult() come first).
    void setResult(const QString &program, ProcessResult result);
    // The answer to the next run of program only; several are used in order.
    void queueResult(const QString &program, ProcessResult result);

    const QList<Call> &calls() const { return m_calls; }
    const QList<int> &exitCodes() const { return m_exitCodes; }

private:
    QList<Call> m_calls;
    QHash<QString, ProcessResult> m_results;
    QHash<QString, QList<ProcessResult>> m_queued;
    QList<int> m_exitCodes;
};
