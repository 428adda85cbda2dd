#pragma once

#include <QCoro/QCoroTask>

// Closes exam attempts that were still in progress when the application last stopped.
class IncompleteExamManager
{
public:
    // For every attempt in the in-progress store without a finish time: sets the finish time to
    // now, files it in the taken-exams history and in the failed-submissions store (unless that
    // holds it already) so that it can still be sent, and removes it from the in-progress store.
    // Nothing is sent to the backend. Never fails: errors are logged, and an attempt that cannot
    // be moved stays where it is for the next sign-in.
    static QCoro::Task<> autoSubmitAllIncompleteExams();
};
