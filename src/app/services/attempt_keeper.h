#pragma once

#include "class_services/record_time.h"
#include "class_services/suspicion.h"
#include "class_services/taken_exam.h"
#include "local_store/store_result.h"
#include "services/pending_retry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class Store;

// The one keeper of a student's exam attempts on this computer. Screens ask it and show what it
// says; it alone writes the in-progress store, the failed-submissions store and the taken exams,
// and it alone reads the first two. Its rules, the same on every road:
//  - an attempt begins in progress before its downloaded copy goes, objective and essay-only
//    alike, in one order of writes;
//  - every pick and move is kept at once, the last one winning;
//  - a send is filed in the stores of the account that started it, whatever becomes of the page
//    that started it or of the signed-in account meanwhile;
//  - a copy of an attempt leaves a store only once the store that takes its place has it on
//    disk (the taken exams after a send the server holds);
//  - the score the server worked out is the one kept.
// Sending and filing are PendingRetry's (services/pending_retry.h); recovery after a crash is
// IncompleteExamManager's (services/incomplete_exam_manager.h).
class AttemptKeeper final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AttemptKeeper)

public:
    static AttemptKeeper &instance();

    // ---- Taking

    // Begins attempt (a new attempt of a downloaded exam, convertAttempt) of the signed-in
    // student: it is in progress at once (attempt() reads it), then, once that is on disk, an
    // essay-only attempt is filed with the taken exams as begun, and last the downloaded copy of
    // the exam goes. Completes with the outcome of the in-progress write: when it failed, nothing
    // else was written and the downloaded copy stays.
    QCoro::Task<StoreResult> start(TakenExam attempt, bool essayOnly);
    // The attempt in progress under the exam id, or nothing.
    std::optional<TakenExam> attempt(const QString &examId) const;
    // Keeps the whole attempt as it stands (a pick, a strike-out, a move, the objective part's
    // focus losses so far, the hand-over to the essay part).
    void keep(const TakenExam &attempt);
    // Keeps one written essay answer in the attempt as stored (answered from now on); the text
    // kept as typed since the last Save goes with it.
    void keepEssayAnswer(const QString &examId, int index, const QString &answer);
    // Keeps draft, the text typed into essay answer index since its last Save, beside the answer
    // as saved; none (or the saved text itself) keeps no draft, as after "Leave". A draft is
    // never kept for an attempt that is gone from progress (sent, or filed after a crash), whose
    // send has started, or that a send has come back to: what was sent stays what was sent.
    // Writes only when the kept draft changes.
    void keepEssayDraft(const QString &examId, int index, std::optional<QString> draft);
    // Keeps the essay part's focus losses so far in the attempt as stored.
    void keepEssayReport(const QString &examId, const SuspicionReport &report);
    // How often a part keeps a focus loss that goes on, with its length so far (reportSoFar()):
    // as often as an essay answer's typed text is kept once the typing pauses, so that the
    // application ending during a loss loses no more of its length than of the typing.
    static constexpr std::chrono::milliseconds runningLossPace{2000};
    // The report of a part that goes on, as it is kept with the attempt: the losses of monitor
    // since partStart, a loss in progress counting with its length so far, however short (should
    // the application end now, the loss lasted until then), and the exit reason so far.
    static SuspicionReport reportSoFar(const BlurMonitor &monitor, const DateTime &partStart,
                                       const LocalClock &now, const QString &exitReason);
    // The report of a part that ends now, as it is recorded: the losses of monitor since
    // partStart, a loss still in progress ending with the part and counting with its length up
    // to now (kept when not shorter than BlurMonitor::minimumLoss, or when it went on from the
    // part before), and why the part ended
    // ("manual", "timeout" or "blur-timeout").
    static SuspicionReport endingReport(const BlurMonitor &monitor, const DateTime &partStart,
                                        const LocalClock &now, const QString &exitReason);

    // ---- Sending

    // Sends the finished attempt (submit, submitTakenExam in the application) and completes with
    // the send's answer; the keeper goes on to file what became of it (PendingRetry::sendAttempt
    // over the in-progress store), whatever becomes of the caller meanwhile: on the server, it is
    // filed with the taken exams and its in-progress copy goes once that is on disk; not sent,
    // the finished attempt stays in progress with the message as its last error, beside the
    // copy the send filed for a retry. Tells delivered() once the server holds it and it is
    // filed.
    QCoro::Task<OperationResult<>> send(TakenExam finished, PendingRetry::Send submit,
                                        LocalClock now);

    // ---- Pending Submissions

    // One attempt waiting to be sent: the store that holds it (identity only) and its key there.
    struct Pending
    {
        QPointer<Store> store;
        QString key;
        TakenExam record;
    };
    // The attempts of the signed-in account that did not reach the server: the failed
    // submissions in key order, then the attempts only in progress; an attempt in both is listed
    // once, with its failed-submissions record; records without an exam id are left out. None
    // when the stores are not open (isPendingReadable() is false).
    QList<Pending> pending() const;
    bool isPendingReadable() const;
    // Whether any attempt waits in either store (the dashboard's mark); follows the stores.
    bool hasPending();
    // "Retry": the attempt under key in store, as "Retry All" sends it (PendingRetry).
    QCoro::Task<std::optional<PendingRetry::Result>> retry(QPointer<Store> store, QString key,
                                                           PendingRetry::Send send, LocalClock now,
                                                           PendingRetry::Hooks hooks);
    // "Retry All": every pending attempt of the signed-in account, one after another.
    QCoro::Task<> retryAll(PendingRetry::Send send, LocalClock now, PendingRetry::Hooks hooks);
    // Discards the attempt under key in store.
    QCoro::Task<StoreResult> discard(QPointer<Store> store, QString key);

    // ---- Taken exams

    // Removes the records of these exams from the taken exams of the signed-in account.
    QCoro::Task<StoreResult> forgetTaken(QStringList examIds);

Q_SIGNALS:
    // The server holds the attempt of examId and it was filed.
    void delivered(const QString &examId);
    // An attempt may have come into or left the pending stores.
    void pendingChanged();
    // A send started by send() has its answer (its filing goes on).
    void sendAnswered();

private:
    AttemptKeeper() = default;
    void watchPending();
    void told(const QString &examId, const PendingRetry::Result &result);
    QCoro::Task<> sendAndFile(TakenExam finished, PendingRetry::Send submit, LocalClock now);

    QPointer<Store> m_watchedFailed;
    QPointer<Store> m_watchedInProgress;
    // The attempts whose send() has started and whose filing has not ended.
    QSet<QString> m_sending;
};
