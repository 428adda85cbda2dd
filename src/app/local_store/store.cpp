#include "local_store/store.h"

#include "local_store/store_codec.h"
#include "local_store/store_file.h"
#include "local_store/store_log.h"
#include "local_store/type_registry.h"

#include "core/running_work.h"
#include "files/disk_flush.h"

#include <QFile>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <span>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace StoreFile;

namespace {

// The worker threads of every store's file work. One job per store runs at a time; jobs of
// different stores may run side by side.
// How many times a compaction's copy catches up with the writes made beside it before its last
// step takes the rest.
constexpr int maxCatchUps = 3;
// The least that decoded values may keep of their stored bytes (see Store).
constexpr qint64 kMinDecodedBudget = 512 * 1024;

// The owner of a live frame that is a part's, not a key's.
constexpr std::size_t noLocation = std::numeric_limits<std::size_t>::max();

QThreadPool &storeWorkers()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(4);
        pool.setExpiryTimeout(30'000);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

} // namespace

// A batch of writes or a step of a compaction, run on a worker (or here, when draining). The
// worker fills in the result; the store takes it on its own thread.
struct Store::Job
{
    enum class Kind {
        Batch,
        // A compaction's copy of the live frames; batches go on writing beside it.
        Copy,
        // The copy catching up with what those batches wrote meanwhile, beside the next ones.
        CatchUp,
        // The compaction's last step: the frames written meanwhile, then the rename. Runs alone.
        Switch,
    };
    Kind kind = Kind::Batch;

    std::vector<Operation> operations; // of a batch, in call order
    StoreFile::Batch batch;
    StoreFile::BatchResult batchResult;

    int dataFd = -1; // of a compaction
    QString dataPath;
    QString copyPath;
    QString directory;
    std::vector<StoreFile::LiveFrame> liveFrames; // by file offset
    qint64 snapshotEnd = 0;                       // the end of the data file when the copy began
    qint64 snapshotDeleted = 0;                   // the stale frames counted then
    qint64 copiedTo = 0;  // how much of the data file the copy holds (from snapshotEnd on)
    qint64 catchUpTo = 0; // the end of the data file when the catching up began
    int catchUps = 0;
    qint64 tailEnd = 0;                     // the end of the data file when the switch began
    std::chrono::milliseconds copyDelay{0}; // a large file, for tests
    StoreFile::CopyResult copy;
    StoreFile::CompactionResult compaction;

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;  // guarded by mutex
    bool taken = false; // the store's thread only

    // Makes a finished compaction job ready to run its next step.
    void rearm()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = false;
        taken = false;
    }

    void run()
    {
        switch (kind) {
        case Kind::Batch:
            batchResult = StoreFile::runBatch(batch);
            break;
        case Kind::Copy:
            if (copyDelay.count() > 0) {
                std::this_thread::sleep_for(copyDelay);
            }
            // In file order, which the copy keeps.
            std::sort(liveFrames.begin(), liveFrames.end(),
                      [](const StoreFile::LiveFrame &a, const StoreFile::LiveFrame &b) {
                          return a.offset < b.offset;
                      });
            copy = StoreFile::copyLiveFrames(dataFd, copyPath, liveFrames);
            copiedTo = snapshotEnd;
            break;
        case Kind::CatchUp:
            if (StoreFile::appendToCopy(dataFd, copy, copyPath, copiedTo, catchUpTo)) {
                copiedTo = catchUpTo;
            }
            break;
        case Kind::Switch:
            compaction = StoreFile::finishCompaction(dataFd, copy, copiedTo, tailEnd, dataPath,
                                                     copyPath, directory);
            break;
        }
    }
};

struct Store::Waiter
{
    bool done = false;
    StoreResult result;
    std::vector<std::coroutine_handle<>> handles;
    // The write runs until its outcome is known, and the application waits for it before it
    // ends (a window about to close).
    RunningWork::Job running;

    void complete(StoreResult r)
    {
        done = true;
        result = std::move(r);
        const auto waiting = std::move(handles);
        for (std::coroutine_handle<> handle : waiting) {
            handle.resume();
        }
        // Last: a waiting caller that goes on with its next write has started it by now.
        running.end();
    }
};

namespace {

struct WaiterAwaitable
{
    std::shared_ptr<Store::Waiter> waiter;

    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> handle) { waiter->handles.push_back(handle); }
    StoreResult await_resume() const { return waiter->result; }
};

} // namespace

Store::Store(QString name, QString directory, const TypeRegistry &registry,
             std::optional<std::type_index> recordType, std::optional<StoreCipher> cipher)
    : m_name(std::move(name))
    , m_directory(std::move(directory))
    , m_registry(registry)
    , m_recordType(recordType)
    , m_cipher(std::move(cipher))
    , m_split(recordType ? registry.splitFor(*recordType) : nullptr)
{}

Store::~Store()
{
    close();
}

QString Store::filePath() const
{
    return m_directory + QLatin1Char('/') + m_name + QLatin1String(".hive");
}

QString Store::copyPath() const
{
    return m_directory + QLatin1Char('/') + m_name + QLatin1String(".hivec");
}

QString Store::lockPath() const
{
    return m_directory + QLatin1Char('/') + m_name + QLatin1String(".lock");
}

StoreResult Store::openFiles()
{
    if (!DiskFlush::makeFolders(m_directory)) {
        return StoreResult::failure(systemError(
            QStringLiteral("The store directory %1 cannot be created").arg(m_directory), errno));
    }
    // Take the lock before touching any file, so that a store open in another process (and
    // its compaction copy) is left alone.
    m_lockFd = lockFile(lockPath(), O_CREAT);
    if (m_lockFd < 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            m_heldElsewhere = true;
            return StoreResult::failure(
                QStringLiteral("The store \"%1\" is in use by another process").arg(m_name));
        }
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot lock the store \"%1\"").arg(m_name), error));
    }

    // A data file is complete: a leftover compaction copy is stale. Without a data file a
    // compaction copy is complete (it is renamed only after it was written in full).
    const QByteArray data = nativePath(filePath());
    const QByteArray copy = nativePath(copyPath());
    struct stat info;
    if (::stat(data.constData(), &info) == 0) {
        ::unlink(copy.constData());
    } else if (::stat(copy.constData(), &info) == 0) {
        if (::rename(copy.constData(), data.constData()) != 0) {
            const int error = errno;
            closeFiles(true);
            return StoreResult::failure(
                systemError(QStringLiteral("Cannot restore the compacted file of the store "
                                           "\"%1\"")
                                .arg(m_name),
                            error));
        }
    }
    m_dataFd = openFile(filePath(), O_RDWR | O_CREAT);
    if (m_dataFd < 0) {
        const int error = errno;
        closeFiles(true);
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot open the store \"%1\"").arg(m_name), error));
    }
    StoreResult result = readAll();
    if (!result) {
        closeFiles(true);
    }
    return result;
}

StoreResult Store::readAll()
{
    struct stat info;
    if (::fstat(m_dataFd, &info) != 0) {
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot read the store \"%1\"").arg(m_name), errno));
    }
    QByteArray file(qsizetype(info.st_size), Qt::Uninitialized);
    const qint64 got = readAllAt(m_dataFd, file.data(), file.size(), 0);
    if (got < 0) {
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot read the store \"%1\"").arg(m_name), errno));
    }
    file.truncate(got);

    // Heads that cannot be joined with their part count as entries that cannot be read.
    qint64 unjoined = 0;
    QString unjoinedError;
    StoreCodec::ScanResult scan = StoreCodec::scanFrames(
        file, m_registry, m_cipher ? &*m_cipher : nullptr,
        [this, &unjoined, &unjoinedError](StoreCodec::ScannedFrame &&frame) {
            if (m_split && frame.key.isInt()) {
                const quint32 part = frame.key.toInt();
                if (!frame.deleted) {
                    m_parts.insert_or_assign(part, KeptPart{std::move(*frame.value), {}});
                    placePart(part, frame.offset, frame.length);
                }
                m_nextPart = std::max(m_nextPart, part + 1);
                return;
            }
            std::optional<quint32> part;
            if (frame.value) {
                if (const SplitHead *head = frame.value->recordPtr<SplitHead>()) {
                    QString error;
                    std::optional<StoreValue> whole = joinHead(*head, &error);
                    if (!whole) {
                        if (unjoined++ == 0) {
                            unjoinedError =
                                QStringLiteral("The frame at offset %1 cannot be read: %2")
                                    .arg(frame.offset)
                                    .arg(error);
                        }
                        return;
                    }
                    part = head->partKey;
                    frame.value = std::move(whole);
                }
            }
            applyDurable(frame.key, frame.deleted, frame.offset, frame.length, part);
            if (frame.deleted) {
                m_entries.erase(frame.key);
            } else {
                m_entries.insert_or_assign(
                    frame.key, Entry{std::move(frame.value), frame.valueOffset, frame.valueLength});
            }
            if (part) {
                m_partOf.insert_or_assign(frame.key, *part);
            } else {
                m_partOf.erase(frame.key);
            }
        },
        // Values kept in two parts are decoded at once: the head names its part.
        m_split != nullptr);
    m_undecoded = std::count_if(m_entries.begin(), m_entries.end(),
                                [](const auto &entry) { return !entry.second.value; });
    if (m_undecoded > 0) {
        m_opened = file;
    }
    m_decodedBudget = std::max<qint64>(kMinDecodedBudget, file.size() / 8);
    if (m_split) {
        dropUnusedParts();
    }
    if (unjoined > 0) {
        if (scan.undecodableCount == 0) {
            scan.undecodableError = unjoinedError;
        }
        scan.undecodableCount += unjoined;
    }
    m_fileEnd = scan.validEnd;

    if (scan.end == StoreCodec::ScanResult::End::Damaged && scan.validEnd == 0) {
        // Not even the first frame is good (another key, another kind of file): keep the file
        // intact for recovery instead of cutting it to nothing.
        return setAsideFile(
            QStringLiteral("No frame of the file can be read (%1)").arg(scan.error));
    }
    if (scan.end == StoreCodec::ScanResult::End::Damaged) {
        // More than a torn tail would be cut: keep the whole file first.
        QString reason = scan.error;
        if (scan.undecodableCount > 0) {
            reason += QStringLiteral("; %1 earlier entries cannot be read (%2)")
                          .arg(scan.undecodableCount)
                          .arg(scan.undecodableError);
        }
        if (StoreResult kept = keepCopy(file, StoreSetAside::Kind::Damaged, reason); !kept) {
            return kept;
        }
    } else if (scan.undecodableCount > 0) {
        const QString reason = QStringLiteral("%1 entries cannot be read (%2)")
                                   .arg(scan.undecodableCount)
                                   .arg(scan.undecodableError);
        if (StoreResult kept = keepCopy(file, StoreSetAside::Kind::UndecodableEntries, reason);
            !kept) {
            return kept;
        }
    }
    if (scan.end != StoreCodec::ScanResult::End::Complete) {
        if (scan.end == StoreCodec::ScanResult::End::TornTail) {
            // What a crash during an append leaves; nothing that was acknowledged is lost.
            qCInfo(lcStore).noquote()
                << QStringLiteral("Store \"%1\": %2; the torn tail is cut off at %3 bytes")
                       .arg(m_name, scan.error)
                       .arg(scan.validEnd);
        }
        if (::ftruncate(m_dataFd, off_t(scan.validEnd)) != 0) {
            return StoreResult::failure(
                systemError(QStringLiteral("Cannot repair the store \"%1\"").arg(m_name), errno));
        }
    }
    if (scan.undecodableCount > 0) {
        // The entries that cannot be read live on in the copy; without them in the data file
        // the next opening is clean.
        compactHere();
    }
    return StoreResult::success();
}

StoreResult Store::setAsideFile(const QString &reason)
{
    m_entries.clear();
    m_opened.clear();
    m_undecoded = 0;
    m_decoded.clear();
    m_decodedBytes = 0;
    clearDurable();
    m_parts.clear();
    m_partOf.clear();
    m_partsOnDisk.clear();
    m_deletedCount = 0;
    m_fileEnd = 0;
    ::close(m_dataFd);
    m_dataFd = -1;

    QString target;
    if (StoreResult moved = moveAside(filePath(), &target); !moved) {
        return StoreResult::failure(
            QStringLiteral("The store \"%1\" cannot be read (%2) and cannot be moved aside: %3")
                .arg(m_name, reason, moved.error));
    }
    m_dataFd = openFile(filePath(), O_RDWR | O_CREAT | O_TRUNC);
    if (m_dataFd < 0) {
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot create the store \"%1\"").arg(m_name), errno));
    }
    m_setAside = StoreSetAside{StoreSetAside::Kind::Unreadable, target, reason};
    qCWarning(lcStore).noquote()
        << QStringLiteral("Store \"%1\" cannot be read: %2. Its file was moved to %3 and the "
                          "store opens empty.")
               .arg(m_name, reason, target);
    return StoreResult::success();
}

StoreResult Store::keepCopy(QByteArrayView file, StoreSetAside::Kind kind, const QString &reason)
{
    QString target;
    if (StoreResult copied = copyAside(filePath(), file, &target); !copied) {
        // Without the copy nothing may be cut: refuse to open rather than lose entries.
        return StoreResult::failure(
            QStringLiteral("The store \"%1\" is damaged (%2) and no copy of it can be kept: %3")
                .arg(m_name, reason, copied.error));
    }
    m_setAside = StoreSetAside{kind, target, reason};
    qCWarning(lcStore).noquote()
        << QStringLiteral("Store \"%1\" is partly unreadable: %2. A copy of the whole file was "
                          "kept at %3; the store opens with %4 readable entries.")
               .arg(m_name, reason, target)
               .arg(m_entries.size());
    return StoreResult::success();
}

void Store::closeFiles(bool deleteLock)
{
    if (m_dataFd >= 0) {
        ::close(m_dataFd);
        m_dataFd = -1;
    }
    if (m_lockFd >= 0) {
        if (deleteLock) {
            ::unlink(nativePath(lockPath()).constData());
        }
        ::close(m_lockFd); // releases the lock
        m_lockFd = -1;
    }
}

void Store::close()
{
    drain();
    closeFiles(true);
}

int Store::closeKeepingLock()
{
    drain();
    if (m_dataFd >= 0) {
        ::close(m_dataFd);
        m_dataFd = -1;
    }
    return std::exchange(m_lockFd, -1);
}

StoreValue Store::get(const StoreKey &key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? StoreValue() : valueOf(it->first, it->second);
}

StoreValue Store::valueOf(const StoreKey &key, const Entry &entry) const
{
    if (entry.value) {
        return *entry.value;
    }
    const QByteArrayView stored = QByteArrayView(m_opened).sliced(entry.rawOffset, entry.rawLength);
    QString error;
    std::optional<StoreValue> value;
    if (m_cipher) {
        if (const std::optional<QByteArray> plain = m_cipher->decrypt(stored)) {
            value = StoreCodec::readValue(*plain, m_registry, &error);
        } else {
            error = QStringLiteral("A value cannot be decrypted");
        }
    } else {
        value = StoreCodec::readValue(stored, m_registry, &error);
    }
    if (!value) {
        // Reads as null from now on; the frame stays in the file and in the copy.
        const_cast<Store *>(this)->keepUndecodable(error);
        value = StoreValue();
    }
    entry.value = std::move(value);
    const StoreValue result = *entry.value;
    if (--m_undecoded == 0) {
        m_opened = QByteArray(); // every entry has been read: the bytes are not needed any more
        m_decoded.clear();
        m_decodedBytes = 0;
    } else {
        trimDecoded(key, entry);
    }
    return result;
}

void Store::trimDecoded(const StoreKey &key, const Entry &kept) const
{
    m_decoded.emplace_back(key, kept.rawLength);
    m_decodedBytes += kept.rawLength;
    while (m_decodedBytes > m_decodedBudget && m_decoded.size() > 1) {
        const auto [first, length] = m_decoded.front();
        m_decoded.pop_front();
        m_decodedBytes -= length;
        const auto it = m_entries.find(first);
        // Only a value that can be decoded again from the bytes read at open is let go.
        if (it != m_entries.end() && it->second.value && it->second.rawLength > 0) {
            it->second.value.reset();
            ++m_undecoded;
        }
    }
}

void Store::keepUndecodable(const QString &error)
{
    qCWarning(lcStore).noquote()
        << QStringLiteral("Store \"%1\": a value cannot be read: %2").arg(m_name, error);
    if (m_setAside) {
        return; // a copy of the file as read at open is kept already
    }
    QString target;
    if (StoreResult copied = copyAside(filePath(), m_opened, &target); !copied) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("Store \"%1\": no copy of it can be kept: %2")
                   .arg(m_name, copied.error);
        return;
    }
    m_setAside = StoreSetAside{StoreSetAside::Kind::UndecodableEntries, target, error};
    // Told on a later turn of the event loop: this runs in the middle of a read.
    QMetaObject::invokeMethod(
        this, [this, setAside = *m_setAside] { Q_EMIT entriesSetAside(setAside); },
        Qt::QueuedConnection);
}

QList<StoreKey> Store::keys() const
{
    QList<StoreKey> result;
    result.reserve(qsizetype(m_entries.size()));
    for (const auto &entry : m_entries) {
        result.append(entry.first);
    }
    return result;
}

QStringList Store::textKeys() const
{
    QStringList result;
    for (const auto &entry : m_entries) {
        if (entry.first.isText()) {
            result.append(entry.first.toText());
        }
    }
    return result;
}

QList<StoreValue> Store::values() const
{
    QList<StoreValue> result;
    result.reserve(qsizetype(m_entries.size()));
    for (const auto &entry : m_entries) {
        result.append(valueOf(entry.first, entry.second));
    }
    return result;
}

QString Store::checkKey(const StoreKey &key)
{
    QByteArray scratch;
    return StoreCodec::writeKey(scratch, key).error;
}

StoreResult Store::checkValue(const StoreValue &value) const
{
    if (!m_recordType) {
        return StoreResult::success();
    }
    const StoreRecord *record = value.record();
    if (!record || record->type() != *m_recordType) {
        return StoreResult::failure(
            QStringLiteral("The store \"%1\" holds %2 values, not %3")
                .arg(m_name, m_registry.typeName(*m_recordType), value.debugString().left(80)));
    }
    return StoreResult::success();
}

QCoro::Task<StoreResult> Store::ready(StoreResult result)
{
    co_return result;
}

QCoro::Task<StoreResult> Store::awaitWaiter(std::shared_ptr<Waiter> waiter)
{
    // A named awaitable: GCC 12 destroys the temporary of "co_return co_await T{...}" twice,
    // which released the waiter once too often when a coroutine awaited two writes in a row.
    WaiterAwaitable awaitable{std::move(waiter)};
    StoreResult result = co_await awaitable;
    co_return result;
}

QCoro::Task<StoreResult> Store::refuse(const QString &error)
{
    qCWarning(lcStore).noquote() << QStringLiteral("Store \"%1\": %2").arg(m_name, error);
    Q_EMIT writeFailed(error);
    return ready(StoreResult::failure(error));
}

QCoro::Task<StoreResult> Store::put(StoreKey key, StoreValue value)
{
    std::vector<std::pair<StoreKey, StoreValue>> entries;
    entries.emplace_back(std::move(key), std::move(value));
    return putAll(std::move(entries));
}

QCoro::Task<StoreResult> Store::putAll(std::vector<std::pair<StoreKey, StoreValue>> entries)
{
    if (!isOpen()) {
        return refuse(QStringLiteral("The store is closed"));
    }
    Operation operation;
    operation.frames.reserve(entries.size());
    std::vector<std::pair<quint32, KeptPart>> newParts;
    std::vector<std::optional<quint32>> parts(entries.size());
    quint32 nextPart = m_nextPart;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto &[key, value] = entries[i];
        if (StoreResult checked = checkValue(value); !checked) {
            return refuse(checked.error);
        }
        if (m_split && value.record() && value.record()->type() == m_split->type) {
            quint32 part = 0;
            if (StoreResult built =
                    buildSplitFrames(key, value, operation, newParts, nextPart, part);
                !built) {
                return refuse(QStringLiteral("Cannot store the entry \"%1\": %2")
                                  .arg(key.toString(), built.error));
            }
            parts[i] = part;
            continue;
        }
        QString error;
        std::optional<QByteArray> frame = StoreCodec::buildFrame(
            key, &value, m_registry, m_cipher ? &*m_cipher : nullptr, &error);
        if (!frame) {
            return refuse(
                QStringLiteral("Cannot store the entry \"%1\": %2").arg(key.toString(), error));
        }
        operation.frames.push_back(Frame{.key = key, .bytes = std::move(*frame)});
    }
    if (operation.frames.empty()) {
        return ready(StoreResult::success());
    }
    m_nextPart = nextPart;
    for (auto &[partKey, part] : newParts) {
        m_parts.insert_or_assign(partKey, std::move(part));
    }
    for (quint32 held : operation.heldParts) {
        ++m_partsOnDisk.at(held).holds;
    }
    operation.gen = ++m_genCounter;
    for (size_t i = 0; i < entries.size(); ++i) {
        applyInMemory(entries[i].first, std::move(entries[i].second), operation, parts[i]);
    }
    if (m_split) {
        dropUnusedParts();
    }
    return enqueue(std::move(operation));
}

StoreResult Store::buildSplitFrames(const StoreKey &key, const StoreValue &value,
                                    Operation &operation,
                                    std::vector<std::pair<quint32, KeptPart>> &newParts,
                                    quint32 &nextPart, quint32 &part)
{
    const StoreCipher *cipher = m_cipher ? &*m_cipher : nullptr;
    const StoreRecord &record = *value.record();
    // The part the entry had (or that an earlier entry of this call gave it) when it still
    // holds: nothing but the head is built.
    const KeptPart *kept = nullptr;
    std::optional<quint32> reused;
    for (auto it = newParts.rbegin(); it != newParts.rend() && !reused; ++it) {
        if (m_split->holdsPart(it->second.value, record)) {
            reused = it->first;
            kept = &it->second;
        }
    }
    if (const auto it = m_partOf.find(key); !reused && it != m_partOf.end()) {
        if (const auto keptIt = m_parts.find(it->second);
            keptIt != m_parts.end() && m_split->holdsPart(keptIt->second.value, record)) {
            reused = it->second;
            kept = &keptIt->second;
        }
    }
    QString error;
    if (reused && m_partsOnDisk.count(*reused) != 0) {
        operation.heldParts.push_back(*reused);
    } else if (reused) {
        // Written by a call that has not reached the disk: written again with this one, so that
        // this head never lands without its part should that call fail.
        const bool inThisCall = std::any_of(
            operation.frames.begin(), operation.frames.end(),
            [&reused](const Frame &frame) { return frame.isPart && frame.key == *reused; });
        if (!inThisCall) {
            QByteArray bytes = kept->frame;
            if (bytes.isEmpty()) {
                std::optional<QByteArray> built = StoreCodec::buildFrame(
                    StoreKey(*reused), &kept->value, m_registry, cipher, &error);
                if (!built) {
                    return StoreResult::failure(error);
                }
                bytes = std::move(*built);
                if (const auto keptIt = m_parts.find(*reused); keptIt != m_parts.end()) {
                    keptIt->second.frame = bytes;
                }
            }
            operation.frames.push_back(
                Frame{.key = StoreKey(*reused), .bytes = std::move(bytes), .isPart = true});
        }
    } else {
        const quint32 partKey = nextPart++;
        StoreValue partValue = m_split->part(record);
        std::optional<QByteArray> built =
            StoreCodec::buildFrame(StoreKey(partKey), &partValue, m_registry, cipher, &error);
        if (!built) {
            return StoreResult::failure(error);
        }
        operation.frames.push_back(
            Frame{.key = StoreKey(partKey), .bytes = *built, .isPart = true});
        newParts.emplace_back(partKey, KeptPart{std::move(partValue), std::move(*built)});
        reused = partKey;
    }
    std::optional<QByteArray> head = StoreCodec::buildHeadFrame(
        key, m_split->headTypeId, *reused, m_split->rest(record), m_registry, cipher, &error);
    if (!head) {
        return StoreResult::failure(error);
    }
    operation.frames.push_back(Frame{.key = key, .bytes = std::move(*head), .part = *reused});
    part = *reused;
    return StoreResult::success();
}

std::optional<StoreValue> Store::joinHead(const SplitHead &head, QString *error) const
{
    if (!m_split) {
        *error = QStringLiteral("A record kept in two parts is in a store that does not keep "
                                "them");
        return std::nullopt;
    }
    const auto kept = m_parts.find(head.partKey);
    if (kept == m_parts.end()) {
        *error = QStringLiteral("The kept part %1 of a record is missing").arg(head.partKey);
        return std::nullopt;
    }
    std::optional<StoreRecord> whole = m_split->join(head.rest, kept->second.value, error);
    if (!whole) {
        return std::nullopt;
    }
    return StoreValue::fromRecord(std::move(*whole));
}

QCoro::Task<StoreResult> Store::deleteKey(StoreKey key)
{
    return deleteAll(QList<StoreKey>{std::move(key)});
}

QCoro::Task<StoreResult> Store::deleteAll(QList<StoreKey> keys)
{
    if (!isOpen()) {
        return refuse(QStringLiteral("The store is closed"));
    }
    Operation operation;
    operation.gen = ++m_genCounter;
    for (const StoreKey &key : keys) {
        if (!containsKey(key)) {
            continue; // nothing to delete, nothing to write
        }
        QString error;
        std::optional<QByteArray> frame = StoreCodec::buildFrame(
            key, nullptr, m_registry, m_cipher ? &*m_cipher : nullptr, &error);
        if (!frame) {
            // An existing key always has a form; this cannot happen, but never half-apply.
            rollBackMemory(operation);
            return refuse(error);
        }
        operation.frames.push_back(Frame{.key = key, .bytes = std::move(*frame), .isDelete = true});
        applyInMemory(key, std::nullopt, operation);
    }
    if (operation.frames.empty()) {
        return ready(StoreResult::success());
    }
    if (m_split) {
        dropUnusedParts();
    }
    return enqueue(std::move(operation));
}

QCoro::Task<StoreResult> Store::clear()
{
    if (!isOpen()) {
        return refuse(QStringLiteral("The store is closed"));
    }
    Operation operation;
    operation.type = Operation::Type::Clear;
    operation.gen = ++m_genCounter;
    const QList<StoreKey> all = keys();
    for (const StoreKey &key : all) {
        applyInMemory(key, std::nullopt, operation);
    }
    // No later write may count on a part written before the file is emptied.
    m_parts.clear();
    return enqueue(std::move(operation));
}

QCoro::Task<StoreResult> Store::flush()
{
    if (m_queue.empty() && !m_job && !m_copy && !m_copied) {
        return ready(StoreResult::success());
    }
    Operation operation;
    operation.type = Operation::Type::Flush;
    return enqueue(std::move(operation));
}

void Store::applyInMemory(const StoreKey &key, std::optional<StoreValue> value,
                          Operation &operation, std::optional<quint32> part)
{
    // One walk of the ordered entries per key: a burst of puts into a large store spends most
    // of its time comparing keys.
    auto entry = m_entries.lower_bound(key);
    const bool exists = entry != m_entries.end() && entry->first == key;
    const bool seen = std::any_of(operation.touched.begin(), operation.touched.end(),
                                  [&key](const Touched &t) { return t.key == key; });
    if (!seen) {
        Touched touched;
        touched.key = key;
        if (exists) {
            touched.previous = valueOf(entry->first, entry->second);
        }
        if (const auto it = m_lastGen.find(key); it != m_lastGen.end()) {
            touched.previousGen = it->second;
        }
        if (const auto it = m_partOf.find(key); it != m_partOf.end()) {
            touched.previousPart = it->second;
        }
        operation.touched.push_back(std::move(touched));
    }
    m_lastGen[key] = operation.gen;
    if (value && exists) {
        entry->second = Entry{std::move(*value)};
    } else if (value) {
        m_entries.emplace_hint(entry, key, Entry{std::move(*value)});
    } else if (exists) {
        m_entries.erase(entry);
    }
    if (part) {
        m_partOf.insert_or_assign(key, *part);
    } else {
        m_partOf.erase(key);
    }
}

void Store::notifyTouched(const Operation &operation)
{
    // On a later turn of the event loop, behind the write that is queued now: a listener that
    // writes the same key queues its write after this one. The changes of the calls made before
    // that turn are told together, in call order.
    const bool told = !m_changesToTell.empty();
    for (const Touched &t : operation.touched) {
        m_changesToTell.emplace_back(t.key, !containsKey(t.key));
    }
    if (told || m_changesToTell.empty()) {
        return;
    }
    QMetaObject::invokeMethod(this, &Store::tellChanges, Qt::QueuedConnection);
}

void Store::tellChanges()
{
    const std::vector<std::pair<StoreKey, bool>> changes = std::exchange(m_changesToTell, {});
    QPointer<Store> self(this);
    for (const auto &[key, deleted] : changes) {
        if (!self) {
            return; // a listener closed the store
        }
        Q_EMIT entryChanged(key, deleted);
    }
}

void Store::rollBackMemory(const Operation &operation)
{
    // Undo in reverse so that the first recorded previous value wins.
    for (auto it = operation.touched.rbegin(); it != operation.touched.rend(); ++it) {
        if (m_lastGen.count(it->key) == 0 || m_lastGen.at(it->key) != operation.gen) {
            continue;
        }
        if (it->previous) {
            m_entries.insert_or_assign(it->key, Entry{*it->previous});
        } else {
            m_entries.erase(it->key);
        }
        if (it->previousPart) {
            m_partOf.insert_or_assign(it->key, *it->previousPart);
        } else {
            m_partOf.erase(it->key);
        }
        if (it->previousGen != 0) {
            m_lastGen[it->key] = it->previousGen;
        } else {
            m_lastGen.erase(it->key);
        }
    }
}

QCoro::Task<StoreResult> Store::enqueue(Operation operation)
{
    auto waiter = std::make_shared<Waiter>();
    waiter->running = RunningWork::instance().start(QStringLiteral("a write of ") + m_name);
    operation.waiter = waiter;
    m_queue.push_back(std::move(operation));
    scheduleProcessing();
    notifyTouched(m_queue.back());
    return awaitWaiter(std::move(waiter));
}

void Store::scheduleProcessing()
{
    if (m_scheduled || m_job) {
        return; // the running job schedules the next batch when it ends
    }
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scheduled = false;
            processQueue();
        },
        Qt::QueuedConnection);
}

bool Store::waitsForCompaction(const Operation &operation) const
{
    // A clear would cut the file under the copy; a flush promises that the compaction is done.
    return (m_copy || m_copied) && operation.type != Operation::Type::Frames;
}

void Store::processQueue()
{
    if (m_job || m_queue.empty() || waitsForCompaction(m_queue.front())) {
        return;
    }
    startJob(takeBatch());
}

std::shared_ptr<Store::Job> Store::takeBatch()
{
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::Batch;
    job->batch.fd = m_dataFd;
    job->batch.start = m_fileEnd;
    job->batch.storeName = m_name;
    job->batch.syncDelay = m_slowDisk;
    if (m_folderUnflushed) {
        job->batch.folder = m_directory;
    }
    // Everything queued goes in one batch with one flush, except that a clear goes alone: a
    // batch whose flush fails is cut back to its start, which a clear has wiped out.
    while (!m_queue.empty() && !waitsForCompaction(m_queue.front())) {
        const bool isClear = m_queue.front().type == Operation::Type::Clear;
        if (isClear && !job->operations.empty()) {
            break;
        }
        Operation operation = std::move(m_queue.front());
        m_queue.pop_front();
        StoreFile::BatchPart part;
        switch (operation.type) {
        case Operation::Type::Frames:
            part.kind = StoreFile::BatchPart::Kind::Frames;
            part.frames.reserve(operation.frames.size());
            for (const Frame &frame : operation.frames) {
                part.frames.push_back(frame.bytes);
            }
            break;
        case Operation::Type::Clear:
            part.kind = StoreFile::BatchPart::Kind::Clear;
            break;
        case Operation::Type::Flush:
            part.kind = StoreFile::BatchPart::Kind::Flush;
            break;
        }
        if (part.kind != StoreFile::BatchPart::Kind::Flush && m_failWritesForTesting > 0) {
            --m_failWritesForTesting;
            part.failForTesting = true;
        }
        job->batch.parts.push_back(std::move(part));
        job->operations.push_back(std::move(operation));
        if (isClear) {
            break;
        }
    }
    const bool writes = std::any_of(job->batch.parts.begin(), job->batch.parts.end(),
                                    [](const StoreFile::BatchPart &part) {
                                        return part.kind != StoreFile::BatchPart::Kind::Flush;
                                    });
    if (writes && m_failFlushesForTesting > 0) {
        --m_failFlushesForTesting;
        job->batch.failSyncForTesting = true;
    }
    return job;
}

void Store::startJob(std::shared_ptr<Job> job)
{
    if (job->kind == Job::Kind::Copy || job->kind == Job::Kind::CatchUp) {
        m_copy = job;
    } else {
        m_job = job;
    }
    if (m_dataFd < 0) {
        runJobHere(job); // closed: every write fails at once
        return;
    }
    Store *store = this;
    storeWorkers().start([store, job] {
        job->run();
        const std::lock_guard<std::mutex> lock(job->mutex);
        job->done = true;
        // Posted while the store still exists: it waits for done before it can be destroyed,
        // and a destroyed store's posted calls are dropped.
        QMetaObject::invokeMethod(
            store, [store, job] { store->finishJob(job); }, Qt::QueuedConnection);
        job->finished.notify_all();
    });
}

void Store::runJobHere(const std::shared_ptr<Job> &job)
{
    if (job->kind == Job::Kind::Copy || job->kind == Job::Kind::CatchUp) {
        m_copy = job;
    } else {
        m_job = job;
    }
    job->run();
    {
        const std::lock_guard<std::mutex> lock(job->mutex);
        job->done = true;
    }
    finishJob(job);
}

void Store::waitForJob(std::shared_ptr<Job> job)
{
    if (!job) {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(job->mutex);
        job->finished.wait(lock, [&job] { return job->done; });
    }
    finishJob(job);
}

void Store::drain()
{
    QPointer<Store> self(this);
    while (self && (m_job || m_copy || m_copied || !m_queue.empty())) {
        if (m_job) {
            waitForJob(m_job);
        } else if (m_copy) {
            waitForJob(m_copy);
        } else if (m_copied) {
            runJobHere(switchJob());
        } else {
            runJobHere(takeBatch());
        }
    }
}

void Store::compactHere()
{
    runJobHere(compactionJob());
    waitForJob(m_job); // the last step, started as soon as the copy was done
}

void Store::finishJob(const std::shared_ptr<Job> &job)
{
    if (job->taken) {
        return; // drain() took it already
    }
    job->taken = true;
    if (m_job == job) {
        m_job.reset();
    }
    if (m_copy == job) {
        m_copy.reset();
    }
    switch (job->kind) {
    case Job::Kind::Batch:
        finishBatch(*job);
        break;
    case Job::Kind::Copy:
    case Job::Kind::CatchUp:
        finishCopy(job);
        break;
    case Job::Kind::Switch:
        finishCompaction(*job);
        break;
    }
    // The worker may hold the job a moment longer: let go of the values here, on this thread.
    job->operations.clear();
    job->batch.parts.clear();
}

void Store::finishBatch(Job &job)
{
    const StoreFile::BatchResult &result = job.batchResult;
    if (result.flushed) {
        ++m_diskFlushes;
    }
    if (result.folderFlushed) {
        m_folderUnflushed = false;
    }
    m_fileEnd = result.end;
    std::vector<std::pair<std::shared_ptr<Waiter>, StoreResult>> finished;
    finished.reserve(job.operations.size());
    for (size_t i = 0; i < job.operations.size(); ++i) {
        Operation &operation = job.operations[i];
        const StoreFile::BatchOutcome &outcome = result.outcomes[i];
        if (outcome.ok) {
            if (operation.type == Operation::Type::Frames) {
                qint64 offset = outcome.offset;
                for (const Frame &frame : operation.frames) {
                    if (frame.isPart) {
                        placePart(frame.key.toInt(), offset, frame.bytes.size());
                    } else {
                        applyDurable(frame.key, frame.isDelete, offset, frame.bytes.size(),
                                     frame.part);
                    }
                    offset += frame.bytes.size();
                }
            } else if (operation.type == Operation::Type::Clear) {
                clearDurable();
                m_partsOnDisk.clear();
                m_deletedCount = 0;
            }
        } else {
            // A clear whose flush failed has emptied the file all the same: memory and the
            // index of the frames on disk stay empty with it. Anything else failed leaves the
            // file as it was, and so memory.
            if (operation.type == Operation::Type::Clear && !outcome.undone) {
                clearDurable();
                m_deletedCount = 0;
            } else {
                rollBack(operation, std::span<Operation>(job.operations).subspan(i + 1));
            }
            reportWriteFailure(outcome.error);
        }
        for (quint32 held : operation.heldParts) {
            if (const auto it = m_partsOnDisk.find(held); it != m_partsOnDisk.end()) {
                --it->second.holds;
            }
        }
        finished.emplace_back(std::move(operation.waiter),
                              outcome.ok ? StoreResult::success()
                                         : StoreResult::failure(outcome.error));
    }
    if (m_split) {
        dropUnusedParts();
    }
    if (m_queue.empty()) {
        // Nothing is pending now, so no call can be undone any more.
        m_lastGen.clear();
    }
    if (m_copied) {
        startJob(switchJob()); // the copy waited for this batch
    } else {
        if (m_dataFd >= 0 && !m_copy && needsCompaction()) {
            startJob(compactionJob()); // beside the batches that follow
        }
        if (!m_queue.empty()) {
            scheduleProcessing();
        }
    }
    // Resume the waiting coroutines last: they may change or close this store.
    for (auto &[waiter, waiterResult] : finished) {
        if (waiter) {
            waiter->complete(std::move(waiterResult));
        }
    }
}

std::shared_ptr<Store::Job> Store::compactionJob()
{
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::Copy;
    job->dataFd = m_dataFd;
    job->snapshotEnd = m_fileEnd;
    job->snapshotDeleted = m_deletedCount;
    job->copyDelay = m_slowCompaction;
    job->dataPath = filePath();
    job->copyPath = copyPath();
    job->directory = m_directory;
    job->liveFrames.reserve(m_durable.size() + m_partsOnDisk.size());
    for (std::size_t slot = 0; slot < m_locations.size(); ++slot) {
        const FrameLocation &location = m_locations[slot];
        if (location.offset >= 0) {
            job->liveFrames.push_back(StoreFile::LiveFrame{location.offset, location.length, slot});
        }
    }
    // Parts are few; they are found by their offset when the copy is done.
    for (const auto &[part, onDisk] : m_partsOnDisk) {
        job->liveFrames.push_back(
            StoreFile::LiveFrame{onDisk.location.offset, onDisk.location.length, noLocation});
    }
    return job;
}

void Store::finishCopy(const std::shared_ptr<Job> &job)
{
    if (job->copy.fd < 0) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("Store \"%1\": compaction failed: %2").arg(m_name, job->copy.error);
    } else if (m_dataFd < 0) {
        ::close(job->copy.fd); // closed meanwhile
        ::unlink(nativePath(job->copyPath).constData());
    } else if (m_fileEnd > job->copiedTo && job->catchUps < maxCatchUps) {
        // Writes landed meanwhile: the copy catches up beside the writes, so that the last
        // step, which writes hold for, has little or nothing left to copy and flush.
        job->kind = Job::Kind::CatchUp;
        job->catchUpTo = m_fileEnd;
        ++job->catchUps;
        job->rearm();
        startJob(job);
        return;
    } else {
        m_copied = job;
        if (!m_job) {
            startJob(switchJob());
        }
        return;
    }
    if (!m_job && !m_queue.empty()) {
        scheduleProcessing(); // a clear or a flush waited for the compaction
    }
}

std::shared_ptr<Store::Job> Store::switchJob()
{
    std::shared_ptr<Job> job = std::move(m_copied);
    m_copied.reset();
    job->kind = Job::Kind::Switch;
    job->dataFd = m_dataFd;
    job->tailEnd = m_fileEnd;
    job->rearm();
    return job;
}

void Store::finishCompaction(Job &job)
{
    const StoreFile::CompactionResult &result = job.compaction;
    if (result.fd >= 0) {
        // The old file has no name any more: closing its last descriptor frees its blocks at
        // once, which for a big store holds up this thread and, through the file system's
        // journal, the next flush of the new file. A worker frees them a step at a time.
        storeWorkers().start([oldFd = m_dataFd] { StoreFile::releaseReplaced(oldFd); });
        m_dataFd = result.fd;
        // The folder's flush after the rename took every earlier name change with it.
        m_folderUnflushed = !result.folderFlushed;
        // Frames of the copy sit one after another from 0, in the order of their old offsets
        // (the copy's job sorted them); those written during the copy follow them in the order
        // they were written.
        const std::vector<StoreFile::LiveFrame> &frames = job.liveFrames;
        std::vector<qint64> movedTo;
        movedTo.reserve(frames.size());
        qint64 offset = 0;
        for (const StoreFile::LiveFrame &frame : frames) {
            movedTo.push_back(offset);
            offset += frame.length;
        }
        const qint64 shift = offset - job.snapshotEnd;
        // A key's frame that was live when the copy began still has its old offset in its slot
        // (a frame written since lies at or past the old end, and a freed slot has -1): it
        // moved into the copy. The rest were written during the copy and moved with its tail.
        std::vector<bool> moved(m_locations.size(), false);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::size_t slot = frames[i].owner;
            if (slot < m_locations.size() && m_locations[slot].offset == frames[i].offset) {
                m_locations[slot].offset = movedTo[i];
                moved[slot] = true;
            }
        }
        for (std::size_t slot = 0; slot < m_locations.size(); ++slot) {
            if (!moved[slot] && m_locations[slot].offset >= job.snapshotEnd) {
                m_locations[slot].offset += shift;
            }
        }
        for (auto &[part, onDisk] : m_partsOnDisk) {
            FrameLocation &location = onDisk.location;
            if (location.offset >= job.snapshotEnd) {
                location.offset += shift;
                continue;
            }
            const auto it = std::lower_bound(
                frames.begin(), frames.end(), location.offset,
                [](const StoreFile::LiveFrame &frame, qint64 at) { return frame.offset < at; });
            if (it != frames.end() && it->offset == location.offset) {
                location.offset = movedTo[std::size_t(it - frames.begin())];
            }
        }
        m_fileEnd = job.tailEnd + shift;
        m_deletedCount = std::max<qint64>(0, m_deletedCount - job.snapshotDeleted);
        qCDebug(lcStore).noquote()
            << QStringLiteral("Store \"%1\" compacted to %2 frames, %3 bytes")
                   .arg(m_name)
                   .arg(job.liveFrames.size())
                   .arg(offset);
    } else {
        qCWarning(lcStore).noquote()
            << QStringLiteral("Store \"%1\": compaction failed: %2").arg(m_name, result.error);
    }
    if (!m_queue.empty()) {
        scheduleProcessing();
    }
}

void Store::rollBack(const Operation &operation, std::span<Operation> later)
{
    // Keys that a later call changed again keep that call's value; that call's own undo now
    // leads back to what this call had replaced.
    const auto relink = [&operation](Operation &other) {
        for (const Touched &touched : operation.touched) {
            for (Touched &t : other.touched) {
                if (t.key == touched.key && t.previousGen == operation.gen) {
                    t.previous = touched.previous;
                    t.previousGen = touched.previousGen;
                    t.previousPart = touched.previousPart;
                }
            }
        }
    };
    for (Operation &other : later) {
        relink(other);
    }
    for (Operation &other : m_queue) {
        relink(other);
    }
    std::vector<StoreKey> restored;
    for (const Touched &touched : operation.touched) {
        const auto it = m_lastGen.find(touched.key);
        if (it != m_lastGen.end() && it->second == operation.gen) {
            restored.push_back(touched.key);
        }
    }
    rollBackMemory(operation);
    if (m_split) {
        dropUnusedParts();
    }
    QPointer<Store> self(this);
    for (const StoreKey &key : restored) {
        if (!self) {
            return;
        }
        Q_EMIT entryChanged(key, !containsKey(key));
    }
}

void Store::applyDurable(const StoreKey &key, bool isDelete, qint64 offset, qint64 length,
                         std::optional<quint32> part)
{
    const auto it = m_durable.find(key);
    if (it != m_durable.end() && m_locations[it->second].part) {
        releaseHead(*m_locations[it->second].part);
    }
    if (!isDelete && part) {
        if (const auto kept = m_partsOnDisk.find(*part); kept != m_partsOnDisk.end()) {
            ++kept->second.heads;
        }
    }
    if (isDelete) {
        if (it != m_durable.end()) {
            m_locations[it->second] = FrameLocation{-1, 0, std::nullopt};
            m_freeLocations.push_back(it->second);
            m_durable.erase(it);
            ++m_deletedCount;
        }
        return;
    }
    if (it != m_durable.end()) {
        ++m_deletedCount;
        m_locations[it->second] = FrameLocation{offset, length, part};
        return;
    }
    std::size_t slot;
    if (!m_freeLocations.empty()) {
        slot = m_freeLocations.back();
        m_freeLocations.pop_back();
        m_locations[slot] = FrameLocation{offset, length, part};
    } else {
        slot = m_locations.size();
        m_locations.push_back(FrameLocation{offset, length, part});
    }
    m_durable.emplace(key, slot);
}

void Store::clearDurable()
{
    m_durable.clear();
    m_locations.clear();
    m_freeLocations.clear();
}

void Store::placePart(quint32 part, qint64 offset, qint64 length)
{
    const auto it = m_partsOnDisk.find(part);
    if (it != m_partsOnDisk.end()) {
        ++m_deletedCount; // the part's earlier frame is stale now
        it->second.location = FrameLocation{offset, length, std::nullopt};
    } else {
        m_partsOnDisk.emplace(part, PartOnDisk{FrameLocation{offset, length, std::nullopt}});
    }
    if (const auto kept = m_parts.find(part); kept != m_parts.end()) {
        kept->second.frame.clear(); // on disk: a later head refers to it there
    }
}

void Store::releaseHead(quint32 part)
{
    if (const auto it = m_partsOnDisk.find(part); it != m_partsOnDisk.end()) {
        --it->second.heads;
    }
}

void Store::dropUnusedParts()
{
    for (auto it = m_partsOnDisk.begin(); it != m_partsOnDisk.end();) {
        if (it->second.heads <= 0 && it->second.holds <= 0) {
            ++m_deletedCount;
            it = m_partsOnDisk.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_parts.begin(); it != m_parts.end();) {
        const quint32 part = it->first;
        const bool used = std::any_of(m_partOf.begin(), m_partOf.end(),
                                      [part](const auto &entry) { return entry.second == part; });
        it = used ? std::next(it) : m_parts.erase(it);
    }
}

bool Store::needsCompaction() const
{
    if (m_deletedCount <= 60) {
        return false;
    }
    return m_durable.empty() || double(m_deletedCount) / double(m_durable.size()) > 0.15;
}

void Store::reportWriteFailure(const QString &error)
{
    qCWarning(lcStore).noquote()
        << QStringLiteral("Store \"%1\": a write failed and was undone: %2").arg(m_name, error);
    QPointer<Store> self(this);
    Q_EMIT writeFailed(error);
    if (self) {
        Q_EMIT fileWriteFailed(error);
    }
}
