#include "services/pending_retry.h"

#include "class_services/essay_drafts.h"
#include "db_services/app_local_store.h"
#include "db_services/keyed_store_service.h"
#include "supabase_service/exam_operations.h"
#include "supabase_service/user_stores.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPendingRetry, "tundro.services.pending_retry")

using namespace Qt::Literals::StringLiterals;

namespace PendingRetry {

namespace {

const QString kAlreadySubmitted = u"You have already submitted this exam."_s;
const QString kBeingSubmitted = u"This exam is already being submitted. Please wait."_s;

// The account's store which, opened again when a sign-out has closed it meanwhile; null (logged)
// when it cannot be opened.
QCoro::Task<Store *> accountStore(AccountStores account, UserStore which)
{
    try {
        auto opening = account.open<TakenExam>(which);
        Store *store = co_await std::move(opening);
        co_return store;
    } catch (const std::exception &error) {
        qCWarning(lcPendingRetry).noquote()
            << "The store" << account.name(which) << "cannot be opened:" << error.what();
    }
    co_return nullptr;
}

// The account's pending store of that name (failed submissions or in progress), opened again
// when it was closed; null when it is neither or cannot be opened.
QCoro::Task<Store *> accountPendingStore(AccountStores account, QString name)
{
    for (const UserStore which :
         {UserStore::PendingObjSubmissions, UserStore::PendingFullSubmissions}) {
        if (name == account.name(which)) {
            auto opening = accountStore(account, which);
            Store *store = co_await std::move(opening);
            co_return store;
        }
    }
    co_return nullptr;
}

} // namespace

QString attemptId(const TakenExam &record, const QString &key)
{
    return record.examId.value_or(key);
}

QCoro::Task<Result> sendAttempt(QPointer<Store> store, QString key, TakenExam record, Send send,
                                ServerScore serverScore, LocalClock now)
{
    // Where a sent attempt is filed: the stores of the account this send started in (opened
    // again should a sign-out have closed them meanwhile).
    const AccountStores account(currentStoreUser());
    const QString storeName = store ? store->name() : QString();
    const QString id = attemptId(record, key);
    // Text typed since a Save and kept is the student's answer from now on.
    answerEssayDrafts(record);
    auto sending = send(record);
    const OperationResult<> result = co_await std::move(sending);
    if (!store && !storeName.isEmpty()) {
        auto reopening = accountPendingStore(account, storeName);
        store = co_await std::move(reopening);
    }
    // Done, but by an earlier send of the attempt (its answer lost): this copy may be an older one
    // of it, and what is filed is as for an attempt the server holds already.
    const bool sentEarlier = result.success && takeSentEarlier(account.userId(), id);
    if (result.success || result.message == kAlreadySubmitted) {
        // The backend holds the attempt: keep it with the taken exams, then let it go here.
        auto opening = accountStore(account, UserStore::TakenExams);
        const QPointer<Store> taken = co_await std::move(opening);
        if (!taken) {
            qCWarning(lcPendingRetry) << "A sent attempt could not be filed with the taken "
                                         "exams; it stays pending: the store cannot be opened";
            co_return Result{Outcome::Failed, result.message, result};
        }
        TakenExam filing = record;
        if (result.success && !sentEarlier) {
            // The score the server worked out for the row it stored.
            if (const std::optional<qint64> score = takeStoredScore(account.userId(), id)) {
                filing.score = *score;
            }
        } else {
            qCInfo(lcPendingRetry).noquote()
                << "The attempt of" << id << "is on the server already";
            // A record without a finish time is the one filed when an essay-only attempt
            // started, before any answer: it does not stand for what was sent.
            if (std::optional<TakenExam> filed = KeyedStoreService<TakenExam>(taken).get(id);
                filed && filed->submittedAt) {
                filing = std::move(*filed);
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
        const StoreResult filed = co_await KeyedStoreService<TakenExam>(taken).add(id, filing);
        if (!filed) {
            qCWarning(lcPendingRetry) << "A sent attempt could not be filed with the "
                                         "taken exams; it stays pending:"
                                      << filed.error;
            // This copy stays, as it was sent: a retry meets "already submitted" and files it.
            if (store) {
                record.lastError = filed.error;
                co_await KeyedStoreService<TakenExam>(store).add(key, record);
            }
            co_return Result{Outcome::Failed, filed.error, result};
        }
        if (store) {
            co_await store->deleteKey(StoreKey(key));
        }
        co_return Result{Outcome::Sent, result.message, result};
    }
    if (result.message == kBeingSubmitted) {
        co_return Result{Outcome::Refused, result.message, result};
    }
    record.lastError = result.message;
    if (store) {
        co_await KeyedStoreService<TakenExam>(store).add(key, record);
    }
    co_return Result{Outcome::Failed, result.message, result};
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
    const QPointer<Store> &store = stores.at(at);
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
        const QPointer<Store> &store = stores.at(at);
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
