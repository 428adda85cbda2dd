#pragma once

#include "db_services/app_local_store.h"
#include "db_services/keyed_store_service.h"
#include "db_services/unawaited_write.h"

#include "class_services/assignment_records.h"
#include "class_services/exam_records.h"
#include "class_services/recycled.h"
#include "class_services/taken_exam.h"

// One service per store of the signed-in user. A service built without a store looks its store
// up under the current name when it is built, and keeps that store: a service built before
// another user signs in keeps working on the earlier user's store. The store form is for tests
// and callers that hold a store themselves.

// A store of made records by name whose deleting moves the record into its recycle bin.
template<class Item, class Recycled> class RecyclingStoreService : private KeyedStoreService<Item>
{
public:
    using KeyedStoreService<Item>::add;
    using KeyedStoreService<Item>::confirm;
    using KeyedStoreService<Item>::entries;
    using KeyedStoreService<Item>::get;
    using KeyedStoreService<Item>::isOpen;
    using KeyedStoreService<Item>::rename;
    using KeyedStoreService<Item>::store;

    // Moves the record under name into its bin (when there is one), then removes name once the
    // bin holds it on disk: the record is in the bin at once and leaves this store when the
    // task completes. When the bin is not open, or its write fails, nothing is removed and the
    // result is a failure.
    QCoro::Task<StoreResult> deleteKey(const QString &name);
    // The same into the bin store bin (the bin of the account this store belongs to, for work
    // that goes on whoever signs in meanwhile).
    QCoro::Task<StoreResult> deleteKey(const QString &name, Store *bin);

protected:
    explicit RecyclingStoreService(Store *store)
        : KeyedStoreService<Item>(store)
    {}
};

// Made exams by name.
class DbExamService : public RecyclingStoreService<Exam, RecycledExam>
{
public:
    DbExamService();
    explicit DbExamService(Store *store);
};

// Made assignments by name.
class DbAssignmentService : public RecyclingStoreService<Assignment, RecycledAssignment>
{
public:
    DbAssignmentService();
    explicit DbAssignmentService(Store *store);
};

// Taken exams (submitted or finished attempts) by exam id.
class DbTakenexamService : public KeyedStoreService<TakenExam>
{
public:
    DbTakenexamService();
    explicit DbTakenexamService(Store *store);
};

// Exams retrieved from the backend, by server id (encrypted store).
class DbDownloadedExamsService : public KeyedStoreService<Exam>
{
public:
    DbDownloadedExamsService();
    explicit DbDownloadedExamsService(Store *store);
};

// Assignments being answered, by assignment id.
class DbDassignmentService : public KeyedStoreService<AnsweredAssignment>
{
public:
    DbDassignmentService();
    explicit DbDassignmentService(Store *store);
};

// Submitted assignments, by assignment id.
class DbTakenAssignmentService : public KeyedStoreService<AnsweredAssignment>
{
public:
    DbTakenAssignmentService();
    explicit DbTakenAssignmentService(Store *store);
};

// Retrieved practices, by server id.
class DbPracticeAssignmentService : public KeyedStoreService<Assignment>
{
public:
    DbPracticeAssignmentService();
    explicit DbPracticeAssignmentService(Store *store);
};

// Attempts in progress, by exam id (encrypted store). Looks its store up under the current name
// on every call.
class DbPendingCompletion
{
public:
    static QCoro::Task<StoreResult> add(const QString &examId, const TakenExam &attempt);
    static std::optional<TakenExam> get(const QString &examId);
    static bool confirm(const QString &examId);
    static QCoro::Task<StoreResult> deleteKey(const QString &examId);

private:
    static KeyedStoreService<TakenExam> current();
};

// Deleted made exams and assignments: each entry holds the item, the key it had and when it was
// deleted (local time, whole milliseconds). Entries older than 30 days are purged.
template<class Entry> struct RecycleBinTraits;

template<class Entry> class RecycleBinService : private KeyedStoreService<Entry>
{
    using Base = KeyedStoreService<Entry>;
    using Traits = RecycleBinTraits<Entry>;

public:
    using Item = typename Traits::Item;
    static constexpr qint64 retentionDays = 30;

    RecycleBinService()
        : Base(lookupUserStore<Entry>(Traits::binStore))
    {}
    explicit RecycleBinService(Store *store)
        : Base(store)
    {}

    using Base::entries;
    using Base::get;
    using Base::isOpen;
    using Base::store;

    // Puts a new entry under name holding item, name as its previous key and the current local
    // time, replacing an earlier entry of that name.
    QCoro::Task<StoreResult> add(const QString &name, const Item &item)
    {
        const DateTime now = DateTime::now().toLocal();
        const DateTime deletedAt = DateTime::fromMSecsSinceEpoch(now.msecsSinceEpoch(), false);
        return Base::add(name, Traits::makeEntry(item, name, deletedAt));
    }

    // Puts the item of the entry under key back into the made store (under its current name,
    // replacing a record of the same name) at once, and removes the entry from the bin once the
    // made store holds it on disk (should that write fail, the entry stays). False when the bin
    // holds no entry under key, or when the made store is not open (then nothing changes).
    bool restore(const QString &key)
    {
        const std::optional<Entry> entry = get(key);
        if (!entry) {
            return false;
        }
        KeyedStoreService<Item> made(lookupUserStore<Item>(Traits::madeStore));
        if (!made.isOpen()) {
            qCWarning(lcDbServices) << "Cannot restore" << key << "- its store is not open";
            return false;
        }
        // Runs on by itself; its outcome is logged by the stores.
        removeOnceWritten(made.add(Traits::previousKey(*entry), Traits::item(*entry)),
                          this->m_store, key, this->m_store->get(StoreKey(key)));
        return true;
    }

    // Removes, in one deletion, every entry deleted more than 30 days before now. Returns the
    // number of entries removed.
    int purgeOlderThan()
    {
        if (!isOpen()) {
            qCWarning(lcDbServices) << "Cannot purge a recycle bin that is not open";
            return 0;
        }
        const DateTime cutoff = DateTime::now().toLocal().addSecs(-retentionDays * 24 * 60 * 60);
        QList<StoreKey> expired;
        for (const auto &[key, entry] : entries()) {
            if (Traits::deletedAt(entry) < cutoff) {
                expired.append(StoreKey(key));
            }
        }
        if (!expired.isEmpty()) {
            writeUnawaited(this->m_store->deleteAll(expired),
                           QStringLiteral("purging a recycle bin"),
                           "the bin shows the purge at once; what stays is purged at the next "
                           "open");
        }
        return int(expired.size());
    }
};

template<> struct RecycleBinTraits<RecycledExam>
{
    using Item = Exam;
    static constexpr UserStore binStore = UserStore::RecycleExamBin;
    static constexpr UserStore madeStore = UserStore::Exams;
    static RecycledExam makeEntry(const Exam &exam, const QString &key, const DateTime &at)
    {
        return RecycledExam{exam, key, at};
    }
    static const Exam &item(const RecycledExam &entry) { return entry.exam; }
    static const QString &previousKey(const RecycledExam &entry) { return entry.previousKey; }
    static const DateTime &deletedAt(const RecycledExam &entry) { return entry.deletedAt; }
};

template<> struct RecycleBinTraits<RecycledAssignment>
{
    using Item = Assignment;
    static constexpr UserStore binStore = UserStore::RecycleAssignmentBin;
    static constexpr UserStore madeStore = UserStore::Assignments;
    static RecycledAssignment makeEntry(const Assignment &assignment, const QString &key,
                                        const DateTime &at)
    {
        return RecycledAssignment{assignment, key, at};
    }
    static const Assignment &item(const RecycledAssignment &entry) { return entry.assignment; }
    static const QString &previousKey(const RecycledAssignment &entry) { return entry.previousKey; }
    static const DateTime &deletedAt(const RecycledAssignment &entry) { return entry.deletedAt; }
};

using RecycleExamService = RecycleBinService<RecycledExam>;
using RecycleAssignmentService = RecycleBinService<RecycledAssignment>;

class RecycleBinManager
{
public:
    // Purges the exam bin, then the assignment bin, of the signed-in user.
    static void cleanupOld();
};
