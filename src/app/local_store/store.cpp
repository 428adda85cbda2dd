#include "local_store/store.h"

#include "local_store/store_codec.h"
#include "local_store/store_log.h"
#include "local_store/type_registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes gathered before each write of a compaction copy.
constexpr qsizetype compactionBufferSize = 64'000;

QString systemError(const QString &what, int error)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

int openFile(const QString &path, int flags)
{
    int fd;
    do {
        fd = ::open(nativePath(path).constData(), flags | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes all bytes at offset; false with errno set on failure.
bool writeAllAt(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

// Reads up to size bytes at offset; the number read, or -1 with errno set.
qint64 readAllAt(int fd, char *data, qint64 size, qint64 offset)
{
    qint64 total = 0;
    while (total < size) {
        const ssize_t got = ::pread(fd, data + total, size_t(size - total), off_t(offset + total));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

void syncDirectory(const QString &directory)
{
    const int fd = openFile(directory, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

struct Store::Waiter
{
    bool done = false;
    StoreResult result;
    std::vector<std::coroutine_handle<>> handles;

    void complete(StoreResult r)
    {
        done = true;
        result = std::move(r);
        const auto waiting = std::move(handles);
        for (std::coroutine_handle<> handle : waiting) {
            handle.resume();
        }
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
    if (!QDir().mkpath(m_directory)) {
        return StoreResult::failure(
            QStringLiteral("The store directory %1 cannot be created").arg(m_directory));
    }
    // Take the lock before touching any file, so that a store open in another process (and
    // its compaction copy) is left alone.
    m_lockFd = openFile(lockPath(), O_RDWR | O_CREAT);
    if (m_lockFd < 0) {
        return StoreResult::failure(systemError(QStringLiteral("Cannot create the lock file of "
                                                               "the store \"%1\"")
                                                    .arg(m_name),
                                                errno));
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(m_lockFd);
        m_lockFd = -1;
        if (error == EWOULDBLOCK) {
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

    const StoreCodec::ScanResult scan = StoreCodec::scanFrames(
        file, m_registry, m_cipher ? &*m_cipher : nullptr,
        [this](StoreCodec::ScannedFrame &&frame) {
            applyDurable(frame.key, !frame.value, frame.offset, frame.length);
            if (frame.value) {
                m_entries.insert_or_assign(frame.key, std::move(*frame.value));
            } else {
                m_entries.erase(frame.key);
            }
        });
    m_fileEnd = scan.validEnd;
    switch (scan.end) {
    case StoreCodec::ScanResult::End::Complete:
        return StoreResult::success();
    case StoreCodec::ScanResult::End::InvalidFrame:
        if (scan.frameCount > 0) {
            // A torn tail (a crash during an append): keep what came before it.
            qCWarning(lcStore).noquote()
                << QStringLiteral("Store \"%1\": %2; the file is cut back to %3 bytes")
                       .arg(m_name, scan.error)
                       .arg(scan.validEnd);
            if (::ftruncate(m_dataFd, off_t(scan.validEnd)) != 0) {
                return StoreResult::failure(systemError(
                    QStringLiteral("Cannot repair the store \"%1\"").arg(m_name), errno));
            }
            return StoreResult::success();
        }
        // Not even the first frame is good (another key, another kind of file): keep the
        // file intact for recovery instead of cutting it to nothing.
        return setAsideFile(
            QStringLiteral("No frame of the file can be read (%1)").arg(scan.error));
    case StoreCodec::ScanResult::End::DecodeError:
        return setAsideFile(scan.error);
    }
    return StoreResult::success();
}

StoreResult Store::setAsideFile(const QString &reason)
{
    m_entries.clear();
    m_durable.clear();
    m_deletedCount = 0;
    m_fileEnd = 0;
    ::close(m_dataFd);
    m_dataFd = -1;

    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = filePath() + QLatin1String(".unreadable-") + stamp;
    for (int n = 2; QFile::exists(target); ++n) {
        target = filePath() + QLatin1String(".unreadable-") + stamp + QLatin1Char('-') +
                 QString::number(n);
    }
    if (::rename(nativePath(filePath()).constData(), nativePath(target).constData()) != 0) {
        return StoreResult::failure(
            systemError(QStringLiteral("The store \"%1\" cannot be read (%2) and cannot be moved "
                                       "aside")
                            .arg(m_name, reason),
                        errno));
    }
    syncDirectory(m_directory);
    m_dataFd = openFile(filePath(), O_RDWR | O_CREAT | O_TRUNC);
    if (m_dataFd < 0) {
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot create the store \"%1\"").arg(m_name), errno));
    }
    m_setAside = StoreSetAside{target, reason};
    qCWarning(lcStore).noquote()
        << QStringLiteral("Store \"%1\" cannot be read: %2. Its file was moved to %3 and the "
                          "store opens empty.")
               .arg(m_name, reason, target);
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
    if (!m_processing) {
        processQueue();
    }
    closeFiles(true);
}

StoreValue Store::get(const StoreKey &key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? StoreValue() : it->second;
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
        result.append(entry.second);
    }
    return result;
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
    for (const auto &[key, value] : entries) {
        if (StoreResult checked = checkValue(value); !checked) {
            return refuse(checked.error);
        }
        QString error;
        std::optional<QByteArray> frame = StoreCodec::buildFrame(
            key, &value, m_registry, m_cipher ? &*m_cipher : nullptr, &error);
        if (!frame) {
            return refuse(
                QStringLiteral("Cannot store the entry \"%1\": %2").arg(key.toString(), error));
        }
        operation.frames.push_back(Frame{key, std::move(*frame), false});
    }
    if (operation.frames.empty()) {
        return ready(StoreResult::success());
    }
    operation.gen = ++m_genCounter;
    for (auto &[key, value] : entries) {
        applyInMemory(key, std::move(value), operation);
    }
    notifyTouched(operation);
    return enqueue(std::move(operation));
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
        operation.frames.push_back(Frame{key, std::move(*frame), true});
        applyInMemory(key, std::nullopt, operation);
    }
    if (operation.frames.empty()) {
        return ready(StoreResult::success());
    }
    notifyTouched(operation);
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
    notifyTouched(operation);
    return enqueue(std::move(operation));
}

QCoro::Task<StoreResult> Store::flush()
{
    if (m_queue.empty() && !m_processing) {
        return ready(StoreResult::success());
    }
    Operation operation;
    operation.type = Operation::Type::Flush;
    return enqueue(std::move(operation));
}

void Store::applyInMemory(const StoreKey &key, std::optional<StoreValue> value,
                          Operation &operation)
{
    const bool seen = std::any_of(operation.touched.begin(), operation.touched.end(),
                                  [&key](const Touched &t) { return t.key == key; });
    if (!seen) {
        Touched touched;
        touched.key = key;
        if (const auto it = m_entries.find(key); it != m_entries.end()) {
            touched.previous = it->second;
        }
        if (const auto it = m_lastGen.find(key); it != m_lastGen.end()) {
            touched.previousGen = it->second;
        }
        operation.touched.push_back(std::move(touched));
    }
    m_lastGen[key] = operation.gen;
    if (value) {
        m_entries.insert_or_assign(key, std::move(*value));
    } else {
        m_entries.erase(key);
    }
}

void Store::notifyTouched(const Operation &operation)
{
    // Copy the keys: a listener may change the store.
    std::vector<StoreKey> touched;
    touched.reserve(operation.touched.size());
    for (const Touched &t : operation.touched) {
        touched.push_back(t.key);
    }
    QPointer<Store> self(this);
    for (const StoreKey &key : touched) {
        if (!self) {
            return;
        }
        Q_EMIT entryChanged(key, !containsKey(key));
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
            m_entries.insert_or_assign(it->key, *it->previous);
        } else {
            m_entries.erase(it->key);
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
    operation.waiter = waiter;
    m_queue.push_back(std::move(operation));
    scheduleProcessing();
    return awaitWaiter(std::move(waiter));
}

void Store::scheduleProcessing()
{
    if (m_scheduled || m_processing) {
        return;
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

void Store::processQueue()
{
    if (m_processing) {
        return;
    }
    m_processing = true;
    std::vector<std::pair<std::shared_ptr<Waiter>, StoreResult>> finished;
    while (!m_queue.empty()) {
        Operation operation = std::move(m_queue.front());
        m_queue.pop_front();
        StoreResult result;
        switch (operation.type) {
        case Operation::Type::Frames:
            result = runFrames(operation);
            break;
        case Operation::Type::Clear:
            result = runClear();
            break;
        case Operation::Type::Flush:
            break;
        }
        if (!result) {
            rollBack(operation);
            reportWriteFailure(result.error);
        } else if (operation.type == Operation::Type::Frames && needsCompaction()) {
            if (StoreResult compacted = compact(); !compacted) {
                qCWarning(lcStore).noquote()
                    << QStringLiteral("Store \"%1\": compaction failed: %2")
                           .arg(m_name, compacted.error);
            }
        }
        finished.emplace_back(std::move(operation.waiter), std::move(result));
    }
    // Nothing is pending now, so no call can be undone any more.
    m_lastGen.clear();
    m_processing = false;
    // Resume the waiting coroutines last: they may change or close this store.
    for (auto &[waiter, result] : finished) {
        if (waiter) {
            waiter->complete(std::move(result));
        }
    }
}

StoreResult Store::runFrames(Operation &operation)
{
    if (m_dataFd < 0) {
        return StoreResult::failure(QStringLiteral("The store \"%1\" is closed").arg(m_name));
    }
    QByteArray buffer;
    if (operation.frames.size() == 1) {
        buffer = operation.frames.front().bytes;
    } else {
        qsizetype total = 0;
        for (const Frame &frame : operation.frames) {
            total += frame.bytes.size();
        }
        buffer.reserve(total);
        for (const Frame &frame : operation.frames) {
            buffer.append(frame.bytes);
        }
    }
    const qint64 oldEnd = m_fileEnd;
    bool written;
    int error = 0;
    if (m_failWritesForTesting > 0) {
        --m_failWritesForTesting;
        // Leave part of the frame behind, as a full disk would.
        writeAllAt(m_dataFd, buffer.constData(), buffer.size() / 2, oldEnd);
        written = false;
        error = ENOSPC;
    } else {
        written = writeAllAt(m_dataFd, buffer.constData(), buffer.size(), oldEnd);
        error = errno;
    }
    if (!written) {
        if (::ftruncate(m_dataFd, off_t(oldEnd)) != 0) {
            qCWarning(lcStore).noquote() << systemError(
                QStringLiteral("Store \"%1\": cannot cut back a failed write").arg(m_name), errno);
        }
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot write to the store \"%1\"").arg(m_name), error));
    }
    m_fileEnd = oldEnd + buffer.size();
    qint64 offset = oldEnd;
    for (const Frame &frame : operation.frames) {
        applyDurable(frame.key, frame.isDelete, offset, frame.bytes.size());
        offset += frame.bytes.size();
    }
    return StoreResult::success();
}

StoreResult Store::runClear()
{
    if (m_dataFd < 0) {
        return StoreResult::failure(QStringLiteral("The store \"%1\" is closed").arg(m_name));
    }
    if (m_failWritesForTesting > 0) {
        --m_failWritesForTesting;
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot clear the store \"%1\"").arg(m_name), ENOSPC));
    }
    if (::ftruncate(m_dataFd, 0) != 0) {
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot clear the store \"%1\"").arg(m_name), errno));
    }
    m_fileEnd = 0;
    m_durable.clear();
    m_deletedCount = 0;
    return StoreResult::success();
}

void Store::rollBack(const Operation &operation)
{
    // Keys that a later call changed again keep that call's value; that call's own undo now
    // leads back to what this call had replaced.
    for (const Touched &touched : operation.touched) {
        for (Operation &later : m_queue) {
            for (Touched &t : later.touched) {
                if (t.key == touched.key && t.previousGen == operation.gen) {
                    t.previous = touched.previous;
                    t.previousGen = touched.previousGen;
                }
            }
        }
    }
    std::vector<StoreKey> restored;
    for (const Touched &touched : operation.touched) {
        const auto it = m_lastGen.find(touched.key);
        if (it != m_lastGen.end() && it->second == operation.gen) {
            restored.push_back(touched.key);
        }
    }
    rollBackMemory(operation);
    QPointer<Store> self(this);
    for (const StoreKey &key : restored) {
        if (!self) {
            return;
        }
        Q_EMIT entryChanged(key, !containsKey(key));
    }
}

void Store::applyDurable(const StoreKey &key, bool isDelete, qint64 offset, qint64 length)
{
    const auto it = m_durable.find(key);
    if (isDelete) {
        if (it != m_durable.end()) {
            m_durable.erase(it);
            ++m_deletedCount;
        }
        return;
    }
    if (it != m_durable.end()) {
        ++m_deletedCount;
        it->second = FrameLocation{offset, length};
    } else {
        m_durable.emplace(key, FrameLocation{offset, length});
    }
}

bool Store::needsCompaction() const
{
    if (m_deletedCount <= 60) {
        return false;
    }
    return m_durable.empty() || double(m_deletedCount) / double(m_durable.size()) > 0.15;
}

StoreResult Store::compact()
{
    if (m_compacting || m_dataFd < 0) {
        return StoreResult::success();
    }
    m_compacting = true;
    const auto done = qScopeGuard([this] { m_compacting = false; });

    struct Live
    {
        qint64 offset;
        qint64 length;
        StoreKey key;
    };
    std::vector<Live> live;
    live.reserve(m_durable.size());
    for (const auto &[key, location] : m_durable) {
        live.push_back(Live{location.offset, location.length, key});
    }
    std::sort(live.begin(), live.end(),
              [](const Live &a, const Live &b) { return a.offset < b.offset; });

    const int copyFd = openFile(copyPath(), O_WRONLY | O_CREAT | O_TRUNC);
    if (copyFd < 0) {
        return StoreResult::failure(systemError(QStringLiteral("Cannot create the copy"), errno));
    }
    auto abandon = [&](const QString &error) {
        ::close(copyFd);
        ::unlink(nativePath(copyPath()).constData());
        return StoreResult::failure(error);
    };

    QByteArray pending;
    pending.reserve(compactionBufferSize + 4096);
    qint64 copyEnd = 0;
    auto writeOut = [&]() {
        if (!writeAllAt(copyFd, pending.constData(), pending.size(), copyEnd)) {
            return false;
        }
        copyEnd += pending.size();
        pending.clear();
        return true;
    };
    for (const Live &frame : live) {
        const qsizetype start = pending.size();
        pending.resize(start + frame.length);
        const qint64 got = readAllAt(m_dataFd, pending.data() + start, frame.length, frame.offset);
        if (got != frame.length) {
            return abandon(QStringLiteral("The data file ends inside a live frame"));
        }
        if (pending.size() >= compactionBufferSize && !writeOut()) {
            return abandon(systemError(QStringLiteral("Cannot write the copy"), errno));
        }
    }
    if (!pending.isEmpty() && !writeOut()) {
        return abandon(systemError(QStringLiteral("Cannot write the copy"), errno));
    }
    if (::fsync(copyFd) != 0) {
        return abandon(systemError(QStringLiteral("Cannot write the copy"), errno));
    }
    ::close(copyFd);

    // The lock stays held throughout, so no other process can slip in between.
    if (::rename(nativePath(copyPath()).constData(), nativePath(filePath()).constData()) != 0) {
        const int error = errno;
        ::unlink(nativePath(copyPath()).constData());
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot replace the data file"), error));
    }
    syncDirectory(m_directory);
    ::close(m_dataFd);
    m_dataFd = openFile(filePath(), O_RDWR);
    if (m_dataFd < 0) {
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot reopen the compacted data file"), errno));
    }
    qint64 offset = 0;
    for (const Live &frame : live) {
        m_durable[frame.key] = FrameLocation{offset, frame.length};
        offset += frame.length;
    }
    m_fileEnd = offset;
    m_deletedCount = 0;
    qCDebug(lcStore).noquote() << QStringLiteral("Store \"%1\" compacted to %2 frames, %3 bytes")
                                      .arg(m_name)
                                      .arg(live.size())
                                      .arg(offset);
    return StoreResult::success();
}

void Store::reportWriteFailure(const QString &error)
{
    qCWarning(lcStore).noquote()
        << QStringLiteral("Store \"%1\": a write failed and was undone: %2").arg(m_name, error);
    Q_EMIT writeFailed(error);
}
