#pragma once

#include "local_store/store_cipher.h"
#include "local_store/store_result.h"
#include "local_store/store_value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

class TypeRegistry;

// How a store whose file could not be read was set aside: its file was moved, bytes intact,
// to path, and the store opened empty.
struct StoreSetAside
{
    QString path;
    QString reason;
};

// One open store: key/value entries held in memory, persisted as an append-only file of
// frames (optionally AES-encrypted). Owned by its LocalStore; deleted (later) when closed or
// deleted from disk, so hold it in a QPointer across awaits.
//
// Reads never touch the file. put/putAll/deleteKey/deleteAll/clear change the memory state
// and notify listeners before they return; their file write runs later from the event loop,
// in call order. Await the returned task to learn its outcome; dropping it is fine. When the
// write fails, the call's changes are undone in memory (listeners are told of the restored
// keys), the error is logged, writeFailed() is emitted and the task gives the error.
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
    // Set when the store's file could not be read at open and was moved aside.
    const std::optional<StoreSetAside> &setAside() const { return m_setAside; }

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    bool containsKey(const StoreKey &key) const { return m_entries.count(key) != 0; }
    // The current value, or null when the key has no entry.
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
            if (std::optional<T> value = entry.second.as<T>()) {
                result.append(std::move(*value));
            }
        }
        return result;
    }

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
    // Makes the next count file writes fail as a full disk would (tests only).
    void setFailWritesForTesting(int count) { m_failWritesForTesting = count; }

    // Completion state of one queued file operation (internal).
    struct Waiter;

Q_SIGNALS:
    // After each change of a key's entry (put, delete, and the undo of a failed write).
    // deleted is true when the key has no entry now.
    void entryChanged(const StoreKey &key, bool deleted);
    // A file write failed and its changes were undone in memory, or a write was refused
    // before anything changed (a key longer than 255 bytes, a value without a stored form,
    // a value of another record type, a closed store).
    void writeFailed(const QString &error);

private:
    friend class LocalStore;

    struct Frame
    {
        StoreKey key;
        QByteArray bytes;
        bool isDelete = false;
    };
    struct Touched
    {
        StoreKey key;
        std::optional<StoreValue> previous;
        std::uint64_t previousGen = 0;
    };
    struct Operation
    {
        enum class Type { Frames, Clear, Flush } type = Type::Frames;
        std::vector<Frame> frames;
        std::vector<Touched> touched;
        std::uint64_t gen = 0;
        std::shared_ptr<Waiter> waiter;
    };
    struct FrameLocation
    {
        qint64 offset = 0;
        qint64 length = 0;
    };

    Store(QString name, QString directory, const TypeRegistry &registry,
          std::optional<std::type_index> recordType, std::optional<StoreCipher> cipher);

    // Opening: files, lock, reading every frame. Sets an error text on failure.
    StoreResult openFiles();
    StoreResult readAll();
    StoreResult setAsideFile(const QString &reason);
    void closeFiles(bool deleteLock);
    // Flushes queued operations synchronously, then closes the files.
    void close();

    QString copyPath() const;
    QString lockPath() const;
    StoreResult checkValue(const StoreValue &value) const;
    QCoro::Task<StoreResult> refuse(const QString &error);
    QCoro::Task<StoreResult> enqueue(Operation operation);
    static QCoro::Task<StoreResult> awaitWaiter(std::shared_ptr<Waiter> waiter);
    static QCoro::Task<StoreResult> ready(StoreResult result);
    void applyInMemory(const StoreKey &key, std::optional<StoreValue> value, Operation &operation);
    void notifyTouched(const Operation &operation);
    void rollBackMemory(const Operation &operation);
    void scheduleProcessing();
    void processQueue();
    StoreResult runFrames(Operation &operation);
    StoreResult runClear();
    void rollBack(const Operation &operation);
    void applyDurable(const StoreKey &key, bool isDelete, qint64 offset, qint64 length);
    bool needsCompaction() const;
    StoreResult compact();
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
    std::map<StoreKey, StoreValue> m_entries; // what readers see, in key order
    // The last frame on disk of each live key.
    std::unordered_map<StoreKey, FrameLocation, KeyHash> m_durable;
    // Which pending call changed a key last.
    std::unordered_map<StoreKey, std::uint64_t, KeyHash> m_lastGen;
    std::uint64_t m_genCounter = 0;
    qint64 m_deletedCount = 0;
    qint64 m_fileEnd = 0;

    int m_dataFd = -1;
    int m_lockFd = -1;

    std::deque<Operation> m_queue;
    bool m_processing = false;
    bool m_scheduled = false;
    bool m_compacting = false;
    int m_failWritesForTesting = 0;
};
