#include "services/pending_retry.h"

#include "db_services/app_local_store.h"
#include "db_services/keyed_store_service.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPendingRetry, "tundro.lists.pending_retry")

using namespace Qt::Literals::StringLiterals;

namespace PendingRetry {

namespace {

const QString kAlreadySubmitted = u"You have already submitted this exam."_s;
const QString kBeingSubmitted = u"This exam is already being submitted. Please wait."_s;

} // namespace

QString attemptId(const TakenExam &record, const QString &key)
{
    return record.examId.value_or(key);
}

QCoro::Task<Result> sendAttempt(QPointer<Store> store, QString key, TakenExam record, Send send,
                                ServerScore serverScore, LocalClock now)
{
    // Where a sent attempt is filed: the taken exams of the account this send started in.
    const QPointer<Store> taken = lookupUserStore<TakenExam>(UserStore::TakenExams);
    const QString id = attemptId(record, key);
    auto sending = send(record);
    const OperationResult<> result = co_await std::move(sending);
    if (result.success || result.message == kAlreadySubmitted) {
        // The backend holds the attempt: keep it with the taken exams, then let it go here.
        TakenExam filing = record;
        if (!result.success) {
            qCInfo(lcPendingRetry).noquote()
                << "The attempt of" << id << "is on the server already";
            if (taken) {
                // A record without a finish time is the one filed when an essay-only attempt
                // started, before any answer: it does not stand for what was sent.
                if (std::optional<TakenExam> filed = KeyedStoreService<TakenExam>(taken).get(id);
                    filed && filed->submittedAt) {
                    filing = std::move(*filed);
                }
            }
            if (serverScore) {
                auto asking = serverScore(id);
                const OperationResult<qint64> server = co_await std::move(asking);
                if (server.success && server.data) {
                    filing.score = *server.data;
                } else {
                    qCWarning(lcPendingRetry).noquote()
                        << "The server's score of" << id
                        << "could not be read; the attempt keeps its own:" << server.message;
                }
            }
        }
        if (!filing.submittedAt) {
            filing.submittedAt = now();
        }
        if (taken) {
            const StoreResult filed = co_await KeyedStoreService<TakenExam>(taken).add(id, filing);
            if (!filed) {
                qCWarning(lcPendingRetry) << "A sent attempt could not be filed with the "
                                             "taken exams; it stays pending:"
                                          << filed.error;
                co_return Result{Outcome::Failed, filed.error};
            }
        }
        if (store) {
            co_await store->deleteKey(StoreKey(key));
        }
        co_return Result{Outcome::Sent, result.message};
    }
    if (result.message == kBeingSubmitted) {
        co_return Result{Outcome::Refused, result.message};
    }
    record.lastError = result.message;
    if (store) {
        co_await KeyedStoreService<TakenExam>(store).add(key, record);
    }
    co_return Result{Outcome::Failed, result.message};
}

namespace {

// Sends the copy of the attempt under key that stores[at] holds, as the retries send it: not
// when a store earlier in the list still holds the attempt (its send there failed), as that one
// has the copy that was finished and this one an older state of it (the last autosave). Nothing
// when there is no such copy or hooks.begin refuses it.
QCoro::Task<std::optional<Result>> sendCopy(QList<QPointer<Store>> stores, qsizetype at,
                                            QString key, Send send, ServerScore serverScore,
                                            LocalClock now, Hooks hooks)
{
    const QPointer<Store> store = stores.at(at);
    if (!store) {
        co_return std::nullopt;
    }
    const std::optional<TakenExam> record = KeyedStoreService<TakenExam>(store).get(key);
    if (!record) {
        co_return std::nullopt;
    }
    const bool pendingEarlier =
        std::any_of(stores.cbegin(), stores.cbegin() + at, [&key](const auto &earlier) {
            return earlier && earlier->containsKey(StoreKey(key));
        });
    if (pendingEarlier) {
        qCInfo(lcPendingRetry).noquote()
            << "The older copy of" << key << "waits while its finished copy is pending";
        co_return std::nullopt;
    }
    const QString id = attemptId(*record, key);
    if (hooks.begin && !hooks.begin(id)) {
        co_return std::nullopt;
    }
    auto sent = sendAttempt(store, key, *record, send, serverScore, now);
    const Result result = co_await std::move(sent);
    if (hooks.end) {
        hooks.end(id, result);
    }
    co_return result;
}

} // namespace

QCoro::Task<std::optional<Result>> retryAttempt(QList<QPointer<Store>> stores, QString key,
                                                Send send, ServerScore serverScore, LocalClock now,
                                                Hooks hooks)
{
    std::optional<Result> last;
    for (qsizetype at = 0; at < stores.size(); ++at) {
        if (hooks.goOn && !hooks.goOn()) {
            break;
        }
        auto sending = sendCopy(stores, at, key, send, serverScore, now, hooks);
        if (std::optional<Result> result = co_await std::move(sending)) {
            last = std::move(result);
        }
    }
    co_return last;
}

QCoro::Task<> retryAll(QList<QPointer<Store>> stores, Send send, ServerScore serverScore,
                       LocalClock now, Hooks hooks)
{
    for (qsizetype at = 0; at < stores.size(); ++at) {
        const QPointer<Store> store = stores.at(at);
        if (!store) {
            continue;
        }
        for (const QString &key : store->textKeys()) {
            if ((hooks.goOn && !hooks.goOn()) || !store) {
                co_return;
            }
            auto sending = sendCopy(stores, at, key, send, serverScore, now, hooks);
            co_await std::move(sending);
        }
    }
}

} // namespace PendingRetry
