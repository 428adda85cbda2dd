/*
 * Stores a practice's attempts as one list value under the practice id, so adding an attempt
 * rewrites the whole list. Reading goes from the stored value through a variant map to the entry
 * struct, and writing goes the same way back. add() builds on list() and replace(), and replace()
 * hands an empty list to clear(). Failures found before the store is reached come back as finished
 * tasks, otherwise the store's own write task is returned.
 */
#include "practice_attempts.h"

#include "db_services/app_local_store.h"
#include "db_services/db_logging.h"
#include "db_services/variant_values.h"

#include "class_services/map_fields.h"
#include "class_services/record_error.h"
#include "class_services/record_time.h"

namespace {

// Wraps an outcome that is already known in a task, so that functions which are not coroutines can
// return early failures with the same type as a store write.
QCoro::Task<StoreResult> finished(StoreResult result)
{
    co_return result;
}

Store *attemptsStore(QString *error)
{
    Store *store = lookupUntypedUserStore(UserStore::PracticeAttempts);
    if (!store) {
        *error = QStringLiteral("The practice attempts store is not open.");
    }
    return store;
}

} // namespace

QVariantMap PracticeAttemptEntry::toMap() const
{
    // fromMap() reads these same four keys, so a key renamed on one side only would make stored
    // attempts unreadable.
    return QVariantMap{
        {QStringLiteral("timestamp"), RecordTime::isoText(timestamp)},
        {QStringLiteral("total"), QVariant::fromValue(total)},
        {QStringLiteral("correct"), QVariant::fromValue(correct)},
        {QStringLiteral("answers"), MapFields::recordMaps(answers)},
    };
}

PracticeAttemptEntry PracticeAttemptEntry::fromMap(const QVariantMap &map)
{
    PracticeAttemptEntry entry;
    entry.timestamp =
        RecordTime::fromIso(map.value(QStringLiteral("timestamp")), QStringLiteral("timestamp"));
    entry.total = MapFields::integer(map, QStringLiteral("total"));
    entry.correct = MapFields::integer(map, QStringLiteral("correct"));
    entry.answers = MapFields::records<ObjAnsweredAssignmentQuestion>(
        MapFields::list(map, QStringLiteral("answers")), QStringLiteral("answers"),
        &ObjAnsweredAssignmentQuestion::fromMap);
    return entry;
}

PracticeAttemptList DbPracticeAttemptsService::list(const QString &practiceId)
{
    PracticeAttemptList result;
    Store *store = attemptsStore(&result.error);
    if (!store) {
        return result;
    }
    const StoreValue stored = store->get(StoreKey(practiceId));
    if (stored.isNull()) {
        return result;
    }
    // A value of another type is an error and not an empty list; otherwise add() would overwrite
    // it with a list of one.
    const std::optional<StoreList> elements = stored.as<StoreList>();
    if (!elements) {
        result.error =
            QStringLiteral("The attempts of practice %1 are not a list.").arg(practiceId);
        return result;
    }
    try {
        for (const StoreValue &element : *elements) {
            QString error;
            const std::optional<QVariant> map = variantFromStoreValue(element, &error);
            if (!map) {
                throw RecordTypeError(error);
            }
            result.entries.append(PracticeAttemptEntry::fromMap(
                MapFields::asMap(*map, QStringLiteral("practice attempt"))));
        }
    } catch (const RecordError &e) {
        // All or nothing: if the third of three attempts fails, the two already read are dropped
        // too, so no caller can take a shortened list for the full one.
        result.entries.clear();
        result.error = QStringLiteral("An attempt of practice %1 cannot be read: %2")
                           .arg(practiceId, QString::fromUtf8(e.what()));
        qCWarning(lcDbServices).noquote() << result.error;
    }
    return result;
}

QCoro::Task<StoreResult> DbPracticeAttemptsService::add(const QString &practiceId,
                                                        const PracticeAttemptEntry &entry)
{
    // Reading, appending and putting run in this one call with no co_await between them, so no
    // other call on the same thread can slip in and lose an attempt.
    PracticeAttemptList attempts = list(practiceId);
    if (!attempts.ok()) {
        return finished(StoreResult::failure(attempts.error));
    }
    attempts.entries.append(entry);
    return replace(practiceId, attempts.entries);
}

QCoro::Task<StoreResult>
DbPracticeAttemptsService::replace(const QString &practiceId,
                                   const QList<PracticeAttemptEntry> &entries)
{
    // No attempts is stored as a missing key, which list() reads back as an empty list without an
    // error.
    if (entries.isEmpty()) {
        return clear(practiceId);
    }
    QVariantList maps;
    maps.reserve(entries.size());
    for (const PracticeAttemptEntry &attempt : entries) {
        maps.append(attempt.toMap());
    }
    // The whole list is converted before the store is touched, so a failed conversion leaves the
    // stored attempts unchanged.
    QString error;
    std::optional<StoreValue> value = storeValueFromVariant(maps, &error);
    if (!value) {
        return finished(StoreResult::failure(error));
    }
    Store *store = attemptsStore(&error);
    if (!store) {
        return finished(StoreResult::failure(error));
    }
    return store->put(StoreKey(practiceId), std::move(*value));
}

QCoro::Task<StoreResult> DbPracticeAttemptsService::clear(const QString &practiceId)
{
    QString error;
    Store *store = attemptsStore(&error);
    if (!store) {
        return finished(StoreResult::failure(error));
    }
    return store->deleteKey(StoreKey(practiceId));
}
