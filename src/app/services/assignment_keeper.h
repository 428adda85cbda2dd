#pragma once

#include "class_services/assignment_records.h"
#include "local_store/store_result.h"
#include "supabase_service/operation_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Store;

// The keeper of a student's assignments on this computer: the copy being answered (the
// downloaded-assignments store) and the copy sent (the taken-assignments store). Every write to
// either goes through it, and the screens show what it holds. Its rules are those of the exam
// attempts' keeper (services/attempt_keeper.h):
// - a send works in the stores of the account that started it, whoever signs in meanwhile;
// - a copy leaves the answering store only once the taken store has it on disk;
// - when the server holds the student's row already, the copy filed is the one it holds;
// - a send runs to its end and is filed even when the page that started it has closed.
// A copy whose send did not get through says so (AnsweredAssignment::notSent) until one does,
// on every page and after a restart.
//
// A keeper reads and keeps copies in the stores of the account signed in when it was made, as
// the store services do.
class AssignmentKeeper
{
public:
    // How a copy is sent and filed (submitAnsweredAssignment in the application).
    using Send =
        std::function<QCoro::Task<OperationResult<>>(AnsweredAssignment answered, bool isLate)>;
    // What the server holds of the student's row of an assignment (fetchSubmittedAssignment in
    // the application).
    using ServerCopy =
        std::function<QCoro::Task<OperationResult<AnsweredAssignment>>(QString assignmentId)>;

    // With the application's send and server copy.
    AssignmentKeeper();
    // An empty send or serverCopy stands for the application's.
    AssignmentKeeper(Send send, ServerCopy serverCopy);

    // The copies being answered, in key order, each with its key as its assignment id.
    QList<AnsweredAssignment> answeringCopies() const;
    std::optional<AnsweredAssignment> answeringCopy(const QString &id) const;
    // The copies sent, in key order, each with its key as its assignment id.
    QList<AnsweredAssignment> sentCopies() const;
    std::optional<AnsweredAssignment> sentCopy(const QString &id) const;
    // Whether this computer has the assignment, being answered or sent.
    bool holds(const QString &id) const;
    // Whether a send of the copy failed and none has got through since.
    static bool isNotSent(const AnsweredAssignment &answered);

    // Keeps a retrieved assignment's answer sheet, to be answered, under id.
    QCoro::Task<StoreResult> keepRetrieved(QString id, AnsweredAssignment sheet);
    // Keeps the answers of sheet (both lists) in the copy being answered under its assignment
    // id; the rest of the copy stays as kept. Refused when no such copy is kept any more (it was
    // sent or removed meanwhile).
    QCoro::Task<StoreResult> keepAnswers(AnsweredAssignment sheet);
    // Keeps one essay answer of the copy being answered under id, as answered; the text kept as
    // typed since the last Save goes with it.
    QCoro::Task<StoreResult> keepEssayAnswer(QString id, int index, QString answer);
    // Keeps draft, the text typed into essay answer index since its last Save, beside the answer
    // as saved; none (or the saved text itself) keeps no draft, as after "Leave Anyway". Never
    // kept for a copy that is no longer being answered (sent or removed): it would bring the
    // copy back. Writes only when the kept draft changes.
    QCoro::Task<StoreResult> keepEssayDraft(QString id, int index, std::optional<QString> draft);
    // The student's removals of downloads and of sent copies, each list in one write. The
    // copies are gone at once; should the write fail, they are back.
    QCoro::Task<StoreResult> removeAnswering(QStringList ids);
    QCoro::Task<StoreResult> removeSent(QStringList ids);

    // Sends the copy being answered under id, late or not, with the text kept as typed since a
    // Save as its answers (class_services/essay_drafts.h), and keeps what became of it: sent,
    // it is filed with the sent copies and leaves the answering ones; on the server already,
    // the server's copy is filed so (the answering copy stays when that copy cannot be read);
    // otherwise the answering copy stays and is marked not sent. The send's result.
    QCoro::Task<OperationResult<>> submit(QString id, bool isLate);

private:
    Send m_send;
    ServerCopy m_serverCopy;
    QPointer<Store> m_answering;
    QPointer<Store> m_sent;
};
