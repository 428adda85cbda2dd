#pragma once

#include "local_store/store_cipher.h"
#include "local_store/store_result.h"
#include "local_store/store_value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

class TypeRegistry;
struct RecordSplit;
struct SplitHead;

// A store file that could not be read whole at open, and the copy of it that was kept for
// recovery under "<name>.hive.unreadable-<UTC time>" in the same folder, bytes intact.
struct StoreSetAside
{
    enum class Kind {
        // Nothing in the file could be read (for example it was written under another key):
        // the file was moved to path and the store opened empty.
        Unreadable,
        // A frame in the middle of the file is damaged: a copy of the whole file was kept and
        // the store opened with the entries written before the damage.
        Damaged,
        // Entries that this build cannot decode (a record type it does not know): a copy of the
        // whole file was kept and the store opened with every other entry.
        UndecodableEntries,
    };
    Kind kind = Kind::Unreadable;
    QString path;
    QString reason;
};

// One open store: key/value entries held in memory, persisted as an append-only file of
// frames (optionally AES-encrypted). Owned by its LocalStore; deleted (later) when closed or
// deleted from disk, so hold it in a QPointer across awaits.
//
// Opening reads the file once and checks every frame; a value is decoded on its first read from
// the bytes read then (values kept in two parts, see RecordSplit, are decoded at open). Decoded
// values are kept for later reads up to a budget (an eighth of the file, at least 512 KiB of
// their stored bytes); past it the values decoded first are let go and decoded again when read,
// so that listing a large store does not keep every record beside the file's bytes. Reads
// never touch the file. put/putAll/deleteKey/deleteAll/clear change the memory state
// before they return and queue their file write; listeners (entryChanged) are told on a later
// turn of the event loop, after the write was queued, so a listener's own write always lands
// behind the one that told it. Queued writes reach the file in call order on a worker thread:
// the writes queued together are appended and then flushed to disk with one fdatasync, and only
// then do their tasks complete, so a write whose task succeeded survives a crash or a power
// loss (the first batch of an opening flushes the store's folder as well: the data file's name
// reaches the disk only so). Await the returned task to learn its outcome; dropping it is fine.
// When the write fails, the call's changes are undone in memory (listeners are told of the
// restored keys), the error is logged, writeFailed() is emitted and the task gives the error. A
// compaction copies the live frames beside the writes, which go on meanwhile; between two batches
// it adds what they wrote and takes the data file's place.
class Store final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Store)

public:
    ~Store() override;

    const QString &name() const { return m_name; }
    QString filePath() const;
    bool isEncrypted() const { return m_cipher.has_value(); }
    // The record type the store was opened for; nothing for an untyped store.
    std::optional<std::type_index> recordType() const { return m_recordType; }
    bool isOpen() const { return m_dataFd >= 0; }
    // Set when the store's file could not be read whole at open and a copy was kept.
    const std::optional<StoreSetAside> &setAside() const { return m_setAside; }

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    bool containsKey(const StoreKey &key) const { return m_entries.count(key) != 0; }
    // The current value, or null when the key has no entry.
    // Decoded on first read from the bytes read at open.
    StoreValue get(const StoreKey &key) const;
    // The current value as T (see StoreValue::as), or nothing.
    template<class T> std::optional<T> getAs(const StoreKey &key) const { return get(key).as<T>(); }
    // Keys and values in key order: integer keys ascending, then text keys by UTF-16 code
    // units.
    QList<StoreKey> keys() const;
    QList<StoreValue> values() const;
    // The text keys alone, in key order.
    QStringList textKeys() const;
    // The values that hold a T (see StoreValue::as), in key order.
    template<class T> QList<T> valuesAs() const
    {
        QList<T> result;
        for (const auto &entry : m_entries) {
            if (std::optional<T> value = valueOf(entry.first, entry.second).as<T>()) {
                result.append(std::move(*value));
            }
        }
        return result;
    }

    // Why key cannot be stored (a text key longer than 255 bytes of UTF-8), or an empty text.
    static QString checkKey(const StoreKey &key);

    QCoro::Task<StoreResult> put(StoreKey key, StoreValue value);
    QCoro::Task<StoreResult> putAll(std::vector<std::pair<StoreKey, StoreValue>> entries);
    // Deleting a key that has no entry writes nothing.
    QCoro::Task<StoreResult> deleteKey(StoreKey key);
    QCoro::Task<StoreResult> deleteAll(QList<StoreKey> keys);
    // Removes every entry and empties the file.
    QCoro::Task<StoreResult> clear();
    // Completes when every file operation queued so far has finished.
    QCoro::Task<StoreResult> flush();

    // Replaced or removed frames since the last compaction (for tests and diagnostics).
    qint64 deletedEntryCount() const { return m_deletedCount; }
    // How many times the data file was flushed to disk since the store was opened.
    qint64 diskFlushCount() const { return m_diskFlushes; }
    // Makes the next count file writes fail as a full disk would (tests only).
    void setFailWritesForTesting(int count) { m_failWritesForTesting = count; }
    // Makes the next count flushes to disk fail after their bytes were written, as a failing
    // disk would (tests only).
    void setFailFlushesForTesting(int count) { m_failFlushesForTesting = count; }
    // Makes every flush to disk take this much longer, as a slow disk would (tests only).
    void setSlowDiskForTesting(std::chrono::milliseconds delay) { m_slowDisk = delay; }
    // Makes every compaction's copy take this much longer, as a large file would (tests only).
    void setSlowCompactionForTesting(std::chrono::milliseconds delay) { m_slowCompaction = delay; }

    // Completion state of one queued file operation, and of one job on the worker (internal).
    struct Waiter;
    struct Job;

Q_SIGNALS:
    // After each change of a key's entry (put, delete, and the undo of a failed write).
    // deleted is true when the key has no entry now.
    void entryChanged(const StoreKey &key, bool deleted);
    // A file write failed and its changes were undone in memory, or a write was refused
    // before anything changed (a key longer than 255 bytes, a value without a stored form,
    // a value of another record type, a closed store).
    void writeFailed(const QString &error);
    // A value read for the first time could not be decoded: it reads as null, and a copy of the
    // file as it was read at open was kept (see setAside()).
    void entriesSetAside(const StoreSetAside &setAside);
    // Of those, only the writes that failed on the disk (after writeFailed).
    void fileWriteFailed(const QString &error);

private:
    friend class LocalStore;

    // An entry as readers see it: its value, or until its first read where the value sits in
    // the bytes read at open (m_opened).
    struct Entry
    {
        mutable std::optional<StoreValue> value;
        qint64 rawOffset = 0;
        qint64 rawLength = 0;
    };
    struct Frame
    {
        StoreKey key;
        QByteArray bytes;
        bool isDelete = false;
        bool isPart = false; // the frame of a kept part (key is the part's key)
        std::optional<quint32> part = std::nullopt; // of a head: the part it refers to
    };
    struct Touched
    {
        StoreKey key;
        std::optional<StoreValue> previous;
        std::uint64_t previousGen = 0;
        std::optional<quint32> previousPart;
    };
    struct Operation
    {
        enum class Type { Frames, Clear, Flush } type = Type::Frames;
        std::vector<Frame> frames;
        std::vector<Touched> touched;
        // Parts on disk that heads of this call refer to without writing them again.
        std::vector<quint32> heldParts;
        std::uint64_t gen = 0;
        std::shared_ptr<Waiter> waiter;
    };
    struct FrameLocation
    {
        qint64 offset = 0;
        qint64 length = 0;
        std::optional<quint32> part = std::nullopt; // of a head: the part it refers to
    };
    // A kept part in memory (see RecordSplit): its value, and its frame until it is on disk.
    struct KeptPart
    {
        StoreValue value;
        QByteArray frame;
    };
    // A kept part's frame on disk: live while a head on disk refers to it or a queued call
    // counts on it.
    struct PartOnDisk
    {
        FrameLocation location;
        int heads = 0;
        int holds = 0;
    };

    Store(QString name, QString directory, const TypeRegistry &registry,
          std::optional<std::type_index> recordType, std::optional<StoreCipher> cipher);

    // Opening: files, lock, reading every frame. Sets an error text on failure.
    StoreResult openFiles();
    StoreResult readAll();
    StoreResult setAsideFile(const QString &reason);
    StoreResult keepCopy(QByteArrayView file, StoreSetAside::Kind kind, const QString &reason);
    void closeFiles(bool deleteLock);
    // Finishes every queued file operation (waiting for the worker), then closes the files.
    void close();
    // As close(), but the lock stays taken: gives its descriptor to the caller, who removes the
    // lock file and closes it (deleting the store from disk holds the lock until the files are
    // gone).
    int closeKeepingLock();
    // Finishes the job on the worker and then every queued operation, on this thread.
    void drain();

    QString copyPath() const;
    QString lockPath() const;
    StoreResult checkValue(const StoreValue &value) const;
    QCoro::Task<StoreResult> refuse(const QString &error);
    // The value of entry, decoded now when this is its first read.
    // A copy: the value of another entry read later may let this one go (see m_decoded).
    StoreValue valueOf(const StoreKey &key, const Entry &entry) const;
    // Lets go of the values decoded first until those kept fit the budget.
    void trimDecoded(const StoreKey &key, const Entry &kept) const;
    // Keeps a copy of the file as read at open, once, for a value that cannot be decoded.
    void keepUndecodable(const QString &error);
    QCoro::Task<StoreResult> enqueue(Operation operation);
    static QCoro::Task<StoreResult> awaitWaiter(std::shared_ptr<Waiter> waiter);
    static QCoro::Task<StoreResult> ready(StoreResult result);
    void applyInMemory(const StoreKey &key, std::optional<StoreValue> value, Operation &operation,
                       std::optional<quint32> part = std::nullopt);
    // The frames of a value kept in two parts: the part's frame unless it is on disk already,
    // then the head. newParts collects the parts this call introduces.
    StoreResult buildSplitFrames(const StoreKey &key, const StoreValue &value, Operation &operation,
                                 std::vector<std::pair<quint32, KeptPart>> &newParts,
                                 quint32 &nextPart, quint32 &part);
    // The value of a frame read at open: a head joined with its part. Nothing (and an error)
    // when its part is missing or does not fit.
    std::optional<StoreValue> joinHead(const SplitHead &head, QString *error) const;
    void placePart(quint32 part, qint64 offset, qint64 length);
    void releaseHead(quint32 part);
    // Forgets the parts on disk that nothing refers to any more (their frames become stale) and
    // the parts in memory that no entry refers to.
    void dropUnusedParts();
    void notifyTouched(const Operation &operation);
    void tellChanges();
    void rollBackMemory(const Operation &operation);
    void scheduleProcessing();
    // Starts the next batch of queued operations on the worker, when no job is running.
    void processQueue();
    std::shared_ptr<Job> takeBatch();
    void startJob(std::shared_ptr<Job> job);
    // Runs a job on this thread.
    void runJobHere(const std::shared_ptr<Job> &job);
    // Takes a finished job's result (from the event loop, or from drain()).
    void finishJob(const std::shared_ptr<Job> &job);
    void waitForJob(std::shared_ptr<Job> job);
    void finishBatch(Job &job);
    // A compaction copies the live frames beside the writes that go on (compactionJob), then,
    // between two batches, adds the frames written meanwhile and takes the data file's place
    // (switchJob).
    std::shared_ptr<Job> compactionJob();
    void finishCopy(const std::shared_ptr<Job> &job);
    std::shared_ptr<Job> switchJob();
    void finishCompaction(Job &job);
    // Compacts on this thread (at open).
    void compactHere();
    // Whether operation must wait for the compaction under way to end.
    bool waitsForCompaction(const Operation &operation) const;
    // Undoes a failed call in memory; later holds the calls queued behind it.
    void rollBack(const Operation &operation, std::span<Operation> later);
    void applyDurable(const StoreKey &key, bool isDelete, qint64 offset, qint64 length,
                      std::optional<quint32> part = std::nullopt);
    void clearDurable();
    bool needsCompaction() const;
    void reportWriteFailure(const QString &error);

    QString m_name;
    QString m_directory;
    const TypeRegistry &m_registry;
    std::optional<std::type_index> m_recordType;
    std::optional<StoreCipher> m_cipher;
    std::optional<StoreSetAside> m_setAside;

    struct KeyHash
    {
        size_t operator()(const StoreKey &key) const { return qHash(key); }
    };
    std::map<StoreKey, Entry> m_entries; // what readers see, in key order
    // The file as read at open, while some entry has not been read yet (or was let go).
    mutable QByteArray m_opened;
    mutable qint64 m_undecoded = 0;
    // The values decoded from m_opened that are kept, first decoded first, with the length of
    // their stored bytes: at most m_decodedBudget bytes of them. A value put since, or let go,
    // is passed over when its turn comes.
    mutable std::deque<std::pair<StoreKey, qint64>> m_decoded;
    mutable qint64 m_decodedBytes = 0;
    qint64 m_decodedBudget = 0;
    // The last frame on disk of each live key: its slot in m_locations. The frames sit side by
    // side there, so that a compaction reads and moves them all in one sweep (a walk over the
    // hash nodes of 10,000 keys took milliseconds, which a put waiting for the compaction's
    // end sat through); a slot that is free again has offset -1 and waits in m_freeLocations.
    std::unordered_map<StoreKey, std::size_t, KeyHash> m_durable;
    std::vector<FrameLocation> m_locations;
    std::vector<std::size_t> m_freeLocations;
    // Which pending call changed a key last.
    std::unordered_map<StoreKey, std::uint64_t, KeyHash> m_lastGen;
    // Changes made since the last turn of the event loop, to tell listeners on the next one.
    std::vector<std::pair<StoreKey, bool>> m_changesToTell;
    std::uint64_t m_genCounter = 0;

    // Values kept in two parts (a store of a record type with a RecordSplit).
    const RecordSplit *m_split = nullptr;
    std::unordered_map<quint32, KeptPart> m_parts;           // what entries refer to
    std::unordered_map<StoreKey, quint32, KeyHash> m_partOf; // the part of each entry
    std::unordered_map<quint32, PartOnDisk> m_partsOnDisk;
    quint32 m_nextPart = 1;
    qint64 m_deletedCount = 0;
    qint64 m_fileEnd = 0;

    int m_dataFd = -1;
    int m_lockFd = -1;
    bool m_heldElsewhere = false; // the open failed on the lock of another process

    // Whether a name in the store's folder may not be on the disk yet: the data file made or
    // renamed into place by this opening, or by an earlier run that stopped before it flushed the
    // folder (nothing tells those apart), or a compaction's rename whose folder flush failed. The
    // next batch then flushes the folder after the file, before its writes count as done.
    bool m_folderUnflushed = true;

    std::deque<Operation> m_queue;
    // The job on the worker that writes the data file (a batch of writes, or a compaction's
    // last step); one at a time.
    std::shared_ptr<Job> m_job;
    // A compaction's copy under way beside the batches, and one done that waits for its last
    // step.
    std::shared_ptr<Job> m_copy;
    std::shared_ptr<Job> m_copied;
    bool m_scheduled = false;
    qint64 m_diskFlushes = 0;
    int m_failWritesForTesting = 0;
    int m_failFlushesForTesting = 0;
    std::chrono::milliseconds m_slowDisk{0};
    std::chrono::milliseconds m_slowCompaction{0};
};
