#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// What the signed-in student has on this computer that the server does not hold yet: the exam
// attempts of Pending Submissions (failed sends and attempts left in progress) and the
// assignments whose send did not get through. A sign-out tells them first, since they wait on
// this computer until the same student signs in here again.
struct UnsentWork
{
    // One line each: "Biology test (exam, not sent)", "Essay on rivers (assignment, not sent)".
    QStringList exams;
    QStringList assignments;

    bool isEmpty() const { return exams.isEmpty() && assignments.isEmpty(); }
    int count() const { return int(exams.size() + assignments.size()); }
    // The lines, exams first, each on a line of its own after a bullet.
    QString lines() const;
};

// The signed-in account's unsent work, from its stores as they are now.
UnsentWork unsentWork();

// Sends the signed-in account's unsent work, one after another: the exam attempts as "Retry All"
// sends them (AttemptKeeper), then each assignment not sent (AssignmentKeeper). What did not get
// through stays as it was. Completes with what is still unsent afterwards.
QCoro::Task<UnsentWork> sendUnsentWork();
