#pragma once

#include "class_services/record_time.h"
#include "class_services/taken_exam.h"
#include "supabase_service/operation_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Store;

// How the attempt keeper sends an attempt and files what became of it: the first send of a
// finished attempt, and the retries of the attempts of the pending stores that "PENDING
// SUBMISSIONS" runs, one ("Retry") or all of them one after another ("Retry All"). No widgets:
// the pages show what these do, through the keeper.
namespace PendingRetry {

// How one attempt is sent (submitTakenExam in the application).
using Send = std::function<QCoro::Task<OperationResult<>>(TakenExam)>;
// The score the server gave the student's submission of an exam (fetchSubmittedScore in the
// application).
using ServerScore = std::function<QCoro::Task<OperationResult<qint64>>(QString examId)>;

enum class Outcome {
    Sent,    // the backend holds the attempt; it left its pending store for the taken exams
    Refused, // another send of it is under way, which writes what becomes of it
    Failed,  // not sent; it stays pending with the message as its last error
};

struct Result
{
    Outcome outcome = Outcome::Failed;
    QString message;
    // What the send itself answered.
    OperationResult<> sent;
};

// What the retrying set and the cards know an attempt by: its exam id, else its key.
QString attemptId(const TakenExam &record, const QString &key);

// Sends the attempt held under key in store, with the essay text kept as typed since a Save as
// its answers (class_services/essay_drafts.h), and writes what became of it, in the stores of the
// account the send started in (opened again should a sign-out have closed them meanwhile),
// whatever became of the page that started it: sent, it is filed with the taken exams, with the
// score the server worked out for the row it stored, and leaves store only once the taken exams
// hold it on disk; otherwise it goes back into store with the message as its last error. An attempt
// that the backend holds already (an earlier send reached it and its answer was lost, which the
// send reports done, or another copy of it was sent) counts as sent: the taken record already filed
// for it stays as it is (this copy may be an older one, as the in-progress copy is), unless that
// record was never finished (the one filed when an essay-only attempt starts), else this copy is
// filed; either way with the score the server gave it, when the server can say.
QCoro::Task<Result> sendAttempt(QPointer<Store> store, QString key, TakenExam record, Send send,
                                ServerScore serverScore, LocalClock now);

// What a retry tells its page: whether to go on before each send (a closed page sends nothing
// more), and the start and end of each send. begin may refuse an attempt (false), which
// is then skipped. Empty members go on, begin every send and tell nothing.
struct Hooks
{
    std::function<bool()> goOn;
    std::function<bool(const QString &id)> begin;
    std::function<void(const QString &id, const Result &result)> end;
};

// Sends the attempt held under key in stores ("Retry") as "Retry All" sends it: store by store,
// a copy that an earlier store still holds afterwards is not sent. Once a copy has left its
// store (sent, or on the server already) the next store's copy of the attempt goes too: it
// meets "already submitted" and leaves, the record filed staying, rather than staying listed as
// not sent. The result of the last send made; none when nothing was sent.
QCoro::Task<std::optional<Result>> retryAttempt(QList<QPointer<Store>> stores, QString key,
                                                Send send, ServerScore serverScore, LocalClock now,
                                                Hooks hooks);

// Sends every attempt of stores, store by store in key order, one after another. An attempt that
// an earlier store still holds afterwards (its send there failed) is not sent from a later one:
// the earlier store has its newer copy (the failed submissions before the in-progress autosaves).
QCoro::Task<> retryAll(QList<QPointer<Store>> stores, Send send, ServerScore serverScore,
                       LocalClock now, Hooks hooks);

} // namespace PendingRetry
