/*
 * Declares the runner that starts real processes and can end the application through its event
 * loop.
 */
#pragma once

#include "process_runner.h"

// Runs programs with QProcess.
class QtProcessRunner final : public ProcessRunner
{
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                   ProcessOptions options = {}) override;
    void exitApplication(int exitCode) override;
};
