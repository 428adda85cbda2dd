#include "process_runner_qt.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>

#include <memory>

Q_LOGGING_CATEGORY(lcProcess, "tundro.process")

namespace {

// Keeps at most limit bytes of a stream and drops the rest as it arrives.
void collect(QProcess &process, QProcess::ProcessChannel channel, QByteArray &into, qint64 limit,
             bool &truncated)
{
    process.setReadChannel(channel);
    const QByteArray chunk = process.readAll();
    const qint64 room = std::max<qint64>(0, limit - into.size());
    if (chunk.size() > room) {
        truncated = true;
    }
    into.append(chunk.left(room));
}

} // namespace

QCoro::Task<ProcessResult> QtProcessRunner::run(QString program, QStringList arguments,
                                                ProcessOptions options)
{
    ProcessResult result;
    auto process = std::make_unique<QProcess>();
    if (!options.workingDirectory.isEmpty()) {
        process->setWorkingDirectory(options.workingDirectory);
    }
    QProcess *raw = process.get();
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, &result, &options] {
        collect(*raw, QProcess::StandardOutput, result.standardOutput, options.maxOutputBytes,
                result.outputTruncated);
    });
    QObject::connect(raw, &QProcess::readyReadStandardError, raw, [raw, &result, &options] {
        collect(*raw, QProcess::StandardError, result.standardError, options.maxOutputBytes,
                result.outputTruncated);
    });

    // start(program, arguments) executes program directly with this argument vector. Starting
    // ends in Running, or in NotRunning when the program cannot be executed.
    raw->start(program, arguments);
    while (raw->state() == QProcess::Starting) {
        co_await qCoro(raw, &QProcess::stateChanged, std::chrono::milliseconds(-1));
    }
    if (raw->state() == QProcess::NotRunning && raw->error() == QProcess::FailedToStart) {
        result.error = raw->errorString();
        qCWarning(lcProcess).noquote() << "could not start" << program << ":" << result.error;
        co_return result;
    }
    result.started = true;
    if (!options.standardInput.isEmpty()) {
        raw->write(options.standardInput);
    }
    raw->closeWriteChannel();

    // The time-out kills the program, which ends the wait; the wait itself has no time-out of
    // its own (an awaited time-out that runs out just as the program ends resumes this coroutine
    // twice). The timer belongs to the process and is stopped before this frame ends.
    bool timedOut = false;
    auto *timer = new QTimer(raw);
    if (options.timeout.count() >= 0) {
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, raw, [raw, &timedOut] {
            if (raw->state() != QProcess::NotRunning) {
                timedOut = true;
                raw->kill();
            }
        });
        timer->start(options.timeout);
    }
    if (raw->state() != QProcess::NotRunning) {
        co_await qCoro(*raw).waitForFinished(std::chrono::milliseconds(-1));
    }
    timer->stop();
    if (timedOut) {
        result.timedOut = true;
        result.error = QStringLiteral("%1 did not finish in time").arg(program);
        if (raw->state() != QProcess::NotRunning) {
            raw->waitForFinished(3000);
        }
    }
    collect(*raw, QProcess::StandardOutput, result.standardOutput, options.maxOutputBytes,
            result.outputTruncated);
    collect(*raw, QProcess::StandardError, result.standardError, options.maxOutputBytes,
            result.outputTruncated);
    if (!result.timedOut) {
        result.crashed = raw->exitStatus() == QProcess::CrashExit;
        result.exitCode = result.crashed ? -1 : raw->exitCode();
        if (result.crashed) {
            result.error = QStringLiteral("%1 crashed").arg(program);
        }
    }
    co_return result;
}

void QtProcessRunner::exitApplication(int exitCode)
{
    QCoreApplication::exit(exitCode);
}
