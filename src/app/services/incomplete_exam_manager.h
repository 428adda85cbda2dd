#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// Closes exam attempts that were still in progress when the application last stopped.
class IncompleteExamManager
{
public:
    // For every attempt in the in-progress store without a finish time, and every one whose
    // essay part was being answered (handed over by the objective part, never sent): sets the
    // finish time to now and the score as the runner works it out, takes the essay text kept as
    // typed since the last Save as the answers (the notice says so), has the report of the part
    // that was going on say that the application closed during it, files it in the taken-exams
    // history and in the failed-submissions store (unless that holds it already) with
    // recoveredText() as its last error, so that it can still be sent, removes it from the
    // in-progress store once both hold it on disk and leaves a notice for the next dashboard.
    // Every other finished attempt still waiting to be sent gets a notice that says so. Nothing
    // is sent to the backend. Never fails: errors are logged, and an attempt that cannot be
    // moved stays where it is for the next sign-in.
    static QCoro::Task<> autoSubmitAllIncompleteExams();

    // Why a recovered attempt waits in Pending Submissions.
    static QString recoveredText();
};
