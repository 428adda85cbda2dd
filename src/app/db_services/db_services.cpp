#include "db_services.h"

#include "db_logging.h"

namespace {

QCoro::Task<StoreResult> finished(StoreResult result)
{
    co_return result;
}

// Whether a holds the very entry that b held: the same record object (an equal record put
// since is another entry), or an equal value of another kind.
bool isSameEntry(const StoreValue &a, const StoreValue &b)
{
    const StoreRecord *first = a.record();
    const StoreRecord *second = b.record();
    if (first || second) {
        return first && second && first->data() == second->data();
    }
    return a == b;
}

// Moves the record under name from a made store into its bin, then removes name from the made
// store once the bin holds it on disk.
template<class Entry, class Item>
QCoro::Task<StoreResult> deleteToBin(KeyedStoreService<Item> &made, RecycleBinService<Entry> bin,
                                     const QString &name)
{
    if (!made.isOpen()) {
        return finished(StoreResult::failure(QStringLiteral("The store is not open.")));
    }
    const std::optional<Item> item = made.get(name);
    if (!item) {
        return made.deleteKey(name); // nothing to keep (and nothing is written)
    }
    if (!bin.isOpen()) {
        qCWarning(lcDbServices) << "Not deleting" << name << "- the recycle bin is not open";
        return finished(StoreResult::failure(QStringLiteral("The recycle bin is not open.")));
    }
    Store *store = made.store();
    return removeOnceWritten(bin.add(name, *item), store, name, store->get(StoreKey(name)));
}

} // namespace

QCoro::Task<StoreResult> removeOnceWritten(QCoro::Task<StoreResult> written, QPointer<Store> store,
                                           QString key, StoreValue expected)
{
    const StoreResult result = co_await std::move(written);
    if (!result) {
        co_return result;
    }
    if (!store || !store->isOpen()) {
        co_return StoreResult::failure(QStringLiteral("The store was closed."));
    }
    if (!isSameEntry(store->get(StoreKey(key)), expected)) {
        qCInfo(lcDbServices) << "Keeping" << key << "- it was written again meanwhile";
        co_return StoreResult::success();
    }
    QCoro::Task<StoreResult> removed = store->deleteKey(StoreKey(key));
    const StoreResult outcome = co_await std::move(removed);
    co_return outcome;
}

template<class Item, class Recycled>
QCoro::Task<StoreResult> RecyclingStoreService<Item, Recycled>::deleteKey(const QString &name)
{
    return deleteToBin<Recycled, Item>(*this, RecycleBinService<Recycled>(), name);
}

template<class Item, class Recycled>
QCoro::Task<StoreResult> RecyclingStoreService<Item, Recycled>::deleteKey(const QString &name,
                                                                          Store *bin)
{
    return deleteToBin<Recycled, Item>(*this, RecycleBinService<Recycled>(bin), name);
}

template class RecyclingStoreService<Exam, RecycledExam>;
template class RecyclingStoreService<Assignment, RecycledAssignment>;

DbExamService::DbExamService()
    : RecyclingStoreService(lookupUserStore<Exam>(UserStore::Exams))
{}
DbExamService::DbExamService(Store *store)
    : RecyclingStoreService(store)
{}

DbAssignmentService::DbAssignmentService()
    : RecyclingStoreService(lookupUserStore<Assignment>(UserStore::Assignments))
{}
DbAssignmentService::DbAssignmentService(Store *store)
    : RecyclingStoreService(store)
{}

DbTakenexamService::DbTakenexamService()
    : KeyedStoreService(lookupUserStore<TakenExam>(UserStore::TakenExams))
{}
DbTakenexamService::DbTakenexamService(Store *store)
    : KeyedStoreService(store)
{}

DbDownloadedExamsService::DbDownloadedExamsService()
    : KeyedStoreService(lookupUserStore<Exam>(UserStore::DownloadedExams))
{}
DbDownloadedExamsService::DbDownloadedExamsService(Store *store)
    : KeyedStoreService(store)
{}

DbDassignmentService::DbDassignmentService()
    : KeyedStoreService(lookupUserStore<AnsweredAssignment>(UserStore::DAssignments))
{}
DbDassignmentService::DbDassignmentService(Store *store)
    : KeyedStoreService(store)
{}

DbTakenAssignmentService::DbTakenAssignmentService()
    : KeyedStoreService(lookupUserStore<AnsweredAssignment>(UserStore::TakenAssignments))
{}
DbTakenAssignmentService::DbTakenAssignmentService(Store *store)
    : KeyedStoreService(store)
{}

DbPracticeAssignmentService::DbPracticeAssignmentService()
    : KeyedStoreService(lookupUserStore<Assignment>(UserStore::PracticeAssignments))
{}
DbPracticeAssignmentService::DbPracticeAssignmentService(Store *store)
    : KeyedStoreService(store)
{}

KeyedStoreService<TakenExam> DbPendingCompletion::current()
{
    return KeyedStoreService<TakenExam>(
        lookupUserStore<TakenExam>(UserStore::PendingFullSubmissions));
}

QCoro::Task<StoreResult> DbPendingCompletion::add(const QString &examId, const TakenExam &attempt)
{
    return current().add(examId, attempt);
}

std::optional<TakenExam> DbPendingCompletion::get(const QString &examId)
{
    return current().get(examId);
}

bool DbPendingCompletion::confirm(const QString &examId)
{
    return current().confirm(examId);
}

QCoro::Task<StoreResult> DbPendingCompletion::deleteKey(const QString &examId)
{
    return current().deleteKey(examId);
}

void RecycleBinManager::cleanupOld()
{
    const int exams = RecycleExamService().purgeOlderThan();
    const int assignments = RecycleAssignmentService().purgeOlderThan();
    if (exams + assignments > 0) {
        qCInfo(lcDbServices) << "Purged" << exams << "exams and" << assignments
                             << "assignments from the recycle bins";
    }
}
