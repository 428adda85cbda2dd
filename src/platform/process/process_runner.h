#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>

struct ProcessOptions
{
    QString workingDirectory;                 // empty: the application's
    std::chrono::milliseconds timeout{-1};    // negative: wait as long as the program runs
    QByteArray standardInput;                 // written to the program, then closed
    qint64 maxOutputBytes = 16 * 1024 * 1024; // per stream; the rest is dropped
};

struct ProcessResult
{
    bool started = false;  // false: the program could not be started (missing, not executable)
    bool crashed = false;  // ended by a signal
    bool timedOut = false; // killed after the time-out
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    bool outputTruncated = false;
    QString error; // why it did not start, crashed or timed out

    bool succeeded() const { return started && !crashed && !timedOut && exitCode == 0; }
};

// Runs system programs. A program gets its arguments as a list, each one exactly as given:
// no shell ever sees them, so blanks, quotes, "$", ";" or "*" inside an argument are just text.
class ProcessRunner
{
public:
    // Registry name of the service.
    static constexpr const char serviceName[] = "process_runner";

    virtual ~ProcessRunner() = default;

    // program is a path or a name looked up in PATH.
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                           ProcessOptions options = {}) = 0;
    // Ends the application with exitCode once control returns to the event loop.
    virtual void exitApplication(int exitCode) = 0;
};
