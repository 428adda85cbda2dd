#include "services/attempt_keeper.h"

#include "db_services/app_local_store.h"
#include "db_services/db_services.h"
#include "db_services/unawaited_write.h"
#include "supabase_service/exam_operations.h"

#include "core/running_work.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QHash>
#include <QLoggingCategory>

#include <exception>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcAttemptKeeper, "tundro.services.attempt_keeper")

using namespace Qt::Literals::StringLiterals;

namespace {

// A send that throws is a send that failed.
QCoro::Task<OperationResult<>> guardedSend(PendingRetry::Send submit, TakenExam attempt)
{
    const QString examId = attempt.examId.value_or(QString());
    try {
        auto sending = submit(std::move(attempt));
        const OperationResult<> result = co_await std::move(sending);
        co_return result;
    } catch (const std::exception &error) {
        qCWarning(lcAttemptKeeper).noquote()
            << "🚨 Submission of" << examId << "failed:" << error.what();
    }
    co_return OperationResult<>::failure(u"Unexpected error"_s);
}

// Sends through submit and keeps its answer in answer, telling keeper that it came.
QCoro::Task<OperationResult<>> tellAnswer(PendingRetry::Send submit, TakenExam attempt,
                                          std::shared_ptr<std::optional<OperationResult<>>> answer,
                                          AttemptKeeper *keeper)
{
    auto sending = submit(std::move(attempt));
    const OperationResult<> result = co_await std::move(sending);
    *answer = result;
    Q_EMIT keeper->sendAnswered();
    co_return result;
}

PendingRetry::Send guarded(PendingRetry::Send submit)
{
    return [submit](TakenExam attempt) {
        return guardedSend(submit, std::move(attempt));
    };
}

QList<QPointer<Store>> pendingStores()
{
    return {lookupUserStore<TakenExam>(UserStore::PendingObjSubmissions),
            lookupUserStore<TakenExam>(UserStore::PendingFullSubmissions)};
}

} // namespace

AttemptKeeper &AttemptKeeper::instance()
{
    static AttemptKeeper *keeper = [] {
        auto *made = new AttemptKeeper;
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *keeper;
}

QCoro::Task<StoreResult> AttemptKeeper::start(TakenExam attempt, bool essayOnly)
{
    const QString examId = attempt.examId.value_or(QString());
    if (examId.isEmpty()) {
        co_return StoreResult::failure(u"The exam has no id."_s);
    }
    // Its writes run to their end before the application does.
    const RunningWork::Job running = RunningWork::instance().start(u"the start of "_s + examId);
    // The stores of the student who begins it, whoever is signed in once the writes are on disk.
    DbTakenexamService taken;
    DbDownloadedExamsService downloaded;
    // In progress at once; the download is the only other copy of the exam until this is on
    // disk.
    auto keeping = DbPendingCompletion::add(examId, attempt);
    const StoreResult inProgress = co_await std::move(keeping);
    if (!inProgress) {
        qCWarning(lcAttemptKeeper).noquote()
            << "🚨 The attempt of" << examId
            << "could not be stored; the downloaded exam is kept:" << inProgress.error;
        co_return inProgress;
    }
    if (essayOnly) {
        // Filed with the taken exams as begun, as an essay-only exam is: a retrieval of the same
        // exam is refused from now on.
        auto filing = taken.add(examId, attempt);
        const StoreResult filed = co_await std::move(filing);
        if (!filed) {
            qCWarning(lcAttemptKeeper).noquote()
                << "The begun attempt of" << examId
                << "could not be filed with the taken exams; it goes on in progress:"
                << filed.error;
        }
    }
    // One attempt per download.
    auto removing = downloaded.deleteKey(examId);
    const StoreResult removed = co_await std::move(removing);
    if (!removed) {
        qCWarning(lcAttemptKeeper).noquote()
            << "The downloaded copy of" << examId << "could not be removed:" << removed.error;
    }
    co_return inProgress;
}

std::optional<TakenExam> AttemptKeeper::attempt(const QString &examId) const
{
    return DbPendingCompletion::get(examId);
}

void AttemptKeeper::keep(const TakenExam &attempt)
{
    if (!attempt.examId) {
        return;
    }
    writeUnawaited(DbPendingCompletion::add(*attempt.examId, attempt),
                   u"the attempt in progress of "_s + *attempt.examId,
                   "the store keeps puts in order: the next keep replaces it");
}

void AttemptKeeper::keepEssayAnswer(const QString &examId, int index, const QString &answer)
{
    // The latest record: the overview, the session or an earlier save may have changed it.
    std::optional<TakenExam> latest = DbPendingCompletion::get(examId);
    if (!latest || !latest->essayAnswers || index < 0 ||
        index >= latest->essayAnswers->answers.size()) {
        qCWarning(lcAttemptKeeper).noquote()
            << "🚨 Essay answer" << index << "of" << examId << "not kept: no such attempt";
        return;
    }
    AnsweredEssayquestion &kept = latest->essayAnswers->answers[index];
    kept.answer = answer;
    kept.isanswered = true;
    kept.draft.reset();
    keep(*latest);
}

void AttemptKeeper::keepEssayDraft(const QString &examId, int index, std::optional<QString> draft)
{
    std::optional<TakenExam> latest = DbPendingCompletion::get(examId);
    if (!latest || m_sending.contains(examId) || !latest->lastError.isEmpty()) {
        // Sent, being sent or come back from a send: a draft would stand beside (or bring back)
        // an attempt that is no longer being answered.
        qCInfo(lcAttemptKeeper).noquote() << "Typed text of essay answer" << index << "of" << examId
                                          << "not kept: the attempt is no longer being answered";
        return;
    }
    if (!latest->essayAnswers || index < 0 || index >= latest->essayAnswers->answers.size()) {
        return;
    }
    AnsweredEssayquestion &kept = latest->essayAnswers->answers[index];
    if (draft == kept.answer) {
        draft.reset();
    }
    if (draft == kept.draft) {
        return;
    }
    kept.draft = std::move(draft);
    keep(*latest);
}

void AttemptKeeper::keepEssayReport(const QString &examId, const SuspicionReport &report)
{
    std::optional<TakenExam> latest = DbPendingCompletion::get(examId);
    if (!latest) {
        return;
    }
    latest->essaySuspicion = report;
    keep(*latest);
}

SuspicionReport AttemptKeeper::reportSoFar(const BlurMonitor &monitor, const DateTime &partStart,
                                           const LocalClock &now, const QString &exitReason)
{
    const QList<DateTime> times = monitor.blurTimestamps();
    QList<Duration> durations = monitor.blurDurations();
    if (const std::optional<Duration> soFar = monitor.lossSoFar(); soFar && !times.isEmpty()) {
        durations.append(*soFar);
    }
    return SuspicionReport::analyze(times, durations, partStart, now).copyWithExit(exitReason);
}

SuspicionReport AttemptKeeper::endingReport(const BlurMonitor &monitor, const DateTime &partStart,
                                            const LocalClock &now, const QString &exitReason)
{
    const QList<DateTime> times = monitor.blurTimestamps();
    QList<Duration> durations = monitor.blurDurations();
    // Measured as the monitor measures every loss, on the monotonic clock: a device clock set
    // back or forward while away changes it no more than a finished loss.
    if (const std::optional<Duration> soFar = monitor.lossSoFar();
        soFar && !times.isEmpty() &&
        (*soFar >= BlurMonitor::minimumLoss || monitor.keepsLossInProgress())) {
        durations.append(*soFar);
    }
    return SuspicionReport::analyze(times, durations, partStart, now).copyWithExit(exitReason);
}

QCoro::Task<OperationResult<>> AttemptKeeper::send(TakenExam finished, PendingRetry::Send submit,
                                                   LocalClock now)
{
    // The send's answer, as soon as it is given; the filing that follows is not waited for.
    auto answer = std::make_shared<std::optional<OperationResult<>>>();
    PendingRetry::Send answering = [answer, submit = guarded(std::move(submit)),
                                    this](TakenExam attempt) {
        return tellAnswer(submit, std::move(attempt), answer, this);
    };
    // Runs on by itself until the attempt is filed, whatever becomes of the caller.
    m_sending.insert(finished.examId.value_or(QString()));
    sendAndFile(std::move(finished), std::move(answering), std::move(now));
    while (!*answer) {
        co_await qCoro(this, &AttemptKeeper::sendAnswered);
    }
    const OperationResult<> result = **answer;
    co_return result;
}

QCoro::Task<> AttemptKeeper::sendAndFile(TakenExam finished, PendingRetry::Send submit,
                                         LocalClock now)
{
    const QString examId = finished.examId.value_or(QString());
    // The application waits for the send and its filing before it ends.
    const RunningWork::Job running =
        RunningWork::instance().start(u"the submission of "_s + examId);
    const QPointer<Store> inProgress =
        lookupUserStore<TakenExam>(UserStore::PendingFullSubmissions);
    qCInfo(lcAttemptKeeper).noquote() << "Submitting" << examId;
    auto sending =
        PendingRetry::sendAttempt(inProgress, examId, std::move(finished), std::move(submit),
                                  fetchSubmittedScore, std::move(now));
    const PendingRetry::Result result = co_await std::move(sending);
    m_sending.remove(examId);
    told(examId, result);
}

void AttemptKeeper::told(const QString &examId, const PendingRetry::Result &result)
{
    if (result.outcome == PendingRetry::Outcome::Sent) {
        Q_EMIT delivered(examId);
    }
}

QList<AttemptKeeper::Pending> AttemptKeeper::pending() const
{
    const QList<QPointer<Store>> stores = pendingStores();
    QList<Pending> entries;
    QHash<QString, qsizetype> at;
    const auto walk = [&](Store *store, bool replace) {
        if (!store) {
            return;
        }
        for (const auto &[key, record] : KeyedStoreService<TakenExam>(store).entries()) {
            if (!record.examId) {
                continue;
            }
            const QString &id = *record.examId;
            if (const auto found = at.constFind(id); found != at.cend()) {
                if (replace) {
                    entries[*found] = Pending{store, key, record};
                }
                continue;
            }
            at.insert(id, entries.size());
            entries.append(Pending{store, key, record});
        }
    };
    walk(stores.at(0), true);
    walk(stores.at(1), false);
    return entries;
}

bool AttemptKeeper::isPendingReadable() const
{
    const QList<QPointer<Store>> stores = pendingStores();
    return stores.at(0) && stores.at(1);
}

bool AttemptKeeper::hasPending()
{
    watchPending();
    return (m_watchedFailed && !m_watchedFailed->isEmpty()) ||
           (m_watchedInProgress && !m_watchedInProgress->isEmpty());
}

void AttemptKeeper::watchPending()
{
    const auto watch = [this](QPointer<Store> &held, UserStore which) {
        Store *current = lookupUserStore<TakenExam>(which);
        if (held == current) {
            return;
        }
        if (held) {
            disconnect(held, nullptr, this, nullptr);
        }
        held = current;
        if (held) {
            connect(held, &Store::entryChanged, this, &AttemptKeeper::pendingChanged);
            // A store closed at sign-out no longer holds anything pending.
            connect(held, &QObject::destroyed, this, &AttemptKeeper::pendingChanged,
                    Qt::QueuedConnection);
        }
    };
    watch(m_watchedFailed, UserStore::PendingObjSubmissions);
    watch(m_watchedInProgress, UserStore::PendingFullSubmissions);
}

QCoro::Task<std::optional<PendingRetry::Result>>
AttemptKeeper::retry(QPointer<Store> store, QString key, PendingRetry::Send send, LocalClock now,
                     PendingRetry::Hooks hooks)
{
    if (!store) {
        co_return std::nullopt;
    }
    const RunningWork::Job running = RunningWork::instance().start(u"the retry of "_s + key);
    // Sent as "Retry All" sends it: an attempt that leaves the failed submissions takes its
    // in-progress copy along, rather than leaving that copy listed as not sent.
    QList<QPointer<Store>> stores = pendingStores();
    if (!stores.contains(store)) {
        stores = {store};
    }
    const auto end = hooks.end;
    hooks.end = [this, end](const QString &id, const PendingRetry::Result &result) {
        told(id, result);
        if (end) {
            end(id, result);
        }
    };
    auto sending =
        PendingRetry::retryAttempt(stores, key, guarded(std::move(send)), fetchSubmittedScore,
                                   std::move(now), std::move(hooks));
    const std::optional<PendingRetry::Result> result = co_await std::move(sending);
    co_return result;
}

QCoro::Task<> AttemptKeeper::retryAll(PendingRetry::Send send, LocalClock now,
                                      PendingRetry::Hooks hooks)
{
    const RunningWork::Job running =
        RunningWork::instance().start(u"the retry of every pending submission"_s);
    const auto end = hooks.end;
    hooks.end = [this, end](const QString &id, const PendingRetry::Result &result) {
        told(id, result);
        if (end) {
            end(id, result);
        }
    };
    auto all = PendingRetry::retryAll(pendingStores(), guarded(std::move(send)),
                                      fetchSubmittedScore, std::move(now), std::move(hooks));
    co_await std::move(all);
}

QCoro::Task<StoreResult> AttemptKeeper::discard(QPointer<Store> store, QString key)
{
    if (!store) {
        co_return StoreResult::failure(u"The store is not open."_s);
    }
    auto deleting = store->deleteKey(StoreKey(key));
    const StoreResult result = co_await std::move(deleting);
    if (!result) {
        qCWarning(lcAttemptKeeper) << "Discarding" << key << "failed:" << result.error;
    }
    co_return result;
}

QCoro::Task<StoreResult> AttemptKeeper::forgetTaken(QStringList examIds)
{
    DbTakenexamService taken;
    std::vector<QCoro::Task<StoreResult>> removals;
    for (const QString &id : std::as_const(examIds)) {
        removals.push_back(taken.deleteKey(id));
    }
    StoreResult outcome = StoreResult::success();
    for (QCoro::Task<StoreResult> &removal : removals) {
        const StoreResult removed = co_await std::move(removal);
        if (!removed) {
            qCWarning(lcAttemptKeeper) << "A taken exam could not be removed:" << removed.error;
            outcome = removed;
        }
    }
    co_return outcome;
}
