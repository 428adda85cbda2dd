#include "local_store/store_file.h"

#include "files/disk_flush.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace StoreFile {

namespace {

// Bytes gathered before each write of a compaction copy.
constexpr qsizetype compactionBufferSize = 64'000;

// Cuts what a failed write left behind off the file again. Should even that fail, the bytes
// stay behind the file's end as the store knows it: the next write goes over them, and an
// opening before that cuts them as a torn tail.
bool cutBack(int fd, qint64 size)
{
    return ::ftruncate(fd, off_t(size)) == 0;
}

bool flushToDisk(int fd)
{
    return DiskFlush::flush(fd, DiskFlush::Scope::Data);
}

// Puts a part of a compaction copy on the disk as soon as it is written. The store's own
// flushes wait for the file system's journal, which would otherwise take with it whatever of
// the copy is still in memory: a put would wait for the whole copy.
void settleOnDisk(int fd, qint64 offset, qint64 length)
{
#ifdef __linux__
    ::sync_file_range(fd, off_t(offset), off_t(length),
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                          SYNC_FILE_RANGE_WAIT_AFTER);
#else
    Q_UNUSED(fd);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

bool exists(const QString &path)
{
    struct stat info;
    return ::stat(nativePath(path).constData(), &info) == 0;
}

} // namespace

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemError(const QString &what, int error)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

int openFile(const QString &path, int flags)
{
    int fd;
    do {
        fd = ::open(nativePath(path).constData(), flags | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int lockFile(const QString &path, int flags)
{
    const QByteArray native = nativePath(path);
    for (;;) {
        const int fd = openFile(path, O_RDWR | flags);
        if (fd < 0) {
            return -1;
        }
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        struct stat held;
        if (locked != 0 || ::fstat(fd, &held) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        struct stat named;
        const bool found = ::stat(native.constData(), &named) == 0;
        if (found && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            return fd;
        }
        const int error = errno;
        ::close(fd);
        if (found || error == ENOENT) {
            // The holder before removed the file between the open and the lock: whoever locks
            // the file now at path would hold the store beside this descriptor.
            continue;
        }
        errno = error;
        return -1;
    }
}

bool writeAllAt(int fd, const char *data, qint64 size, qint64 offset)
{
    return writeAllAt(fd, std::vector<QByteArrayView>{QByteArrayView(data, size)}, offset);
}

bool writeAllAt(int fd, const std::vector<QByteArrayView> &pieces, qint64 offset)
{
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (QByteArrayView piece : pieces) {
        if (!piece.isEmpty()) {
            vectors.push_back(iovec{const_cast<char *>(piece.data()), size_t(piece.size())});
        }
    }
    const long maxVectors = std::max(1L, ::sysconf(_SC_IOV_MAX));
    size_t next = 0;
    while (next < vectors.size()) {
        const int count = int(std::min<size_t>(vectors.size() - next, size_t(maxVectors)));
        const ssize_t written = ::pwritev(fd, vectors.data() + next, count, off_t(offset));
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
        offset += written;
        // A short write: skip what went out and go on from inside the piece it stopped in.
        size_t left = size_t(written);
        while (left > 0 && left >= vectors[next].iov_len) {
            left -= vectors[next].iov_len;
            ++next;
        }
        if (left > 0) {
            vectors[next].iov_base = static_cast<char *>(vectors[next].iov_base) + left;
            vectors[next].iov_len -= left;
        }
    }
    return true;
}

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

QString unreadableCopyPath(const QString &path)
{
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QLatin1String(".unreadable-") + stamp;
    QString target = base;
    for (int n = 2; exists(target); ++n) {
        target = base + QLatin1Char('-') + QString::number(n);
    }
    return target;
}

StoreResult moveAside(const QString &path, QString *target)
{
    *target = unreadableCopyPath(path);
    if (::rename(nativePath(path).constData(), nativePath(*target).constData()) != 0) {
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot move %1 aside").arg(path), errno));
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    DiskFlush::flushFolder(slash > 0 ? path.left(slash) : QStringLiteral("."));
    return StoreResult::success();
}

StoreResult copyAside(const QString &path, QByteArrayView bytes, QString *target)
{
    *target = unreadableCopyPath(path);
    const int fd = openFile(*target, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot create the copy %1").arg(*target), errno));
    }
    const bool written = writeAllAt(fd, bytes.data(), bytes.size(), 0) &&
                         DiskFlush::flush(fd, DiskFlush::Scope::Everything);
    const int error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(nativePath(*target).constData());
        return StoreResult::failure(
            systemError(QStringLiteral("Cannot write the copy %1").arg(*target), error));
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    DiskFlush::flushFolder(slash > 0 ? path.left(slash) : QStringLiteral("."));
    return StoreResult::success();
}

namespace {

qint64 partSize(const BatchPart &part)
{
    qint64 size = 0;
    for (const QByteArray &frame : part.frames) {
        size += frame.size();
    }
    return size;
}

// The common case in one write: every part appended at once. False (nothing counts as written)
// when the batch holds anything else or the write fails; the caller then goes part by part.
bool writeBatchAtOnce(const Batch &batch, BatchResult &result)
{
    for (const BatchPart &part : batch.parts) {
        if (part.kind == BatchPart::Kind::Clear || part.failForTesting) {
            return false;
        }
    }
    std::vector<QByteArrayView> pieces;
    qint64 end = batch.start;
    for (const BatchPart &part : batch.parts) {
        BatchOutcome outcome;
        outcome.offset = end;
        for (const QByteArray &frame : part.frames) {
            pieces.emplace_back(frame);
            end += frame.size();
        }
        result.outcomes.push_back(std::move(outcome));
    }
    if (!writeAllAt(batch.fd, pieces, batch.start)) {
        cutBack(batch.fd, batch.start);
        result.outcomes.clear();
        return false;
    }
    result.end = end;
    return true;
}

} // namespace

BatchResult runBatch(const Batch &batch)
{
    BatchResult result;
    result.outcomes.reserve(batch.parts.size());
    qint64 end = batch.start;
    bool changed = false;
    bool cleared = false;
    const QString cannotWrite =
        QStringLiteral("Cannot write to the store \"%1\"").arg(batch.storeName);
    if (writeBatchAtOnce(batch, result)) {
        end = result.end;
        changed = end > batch.start;
    } else {
        for (const BatchPart &part : batch.parts) {
            BatchOutcome outcome;
            outcome.offset = end;
            switch (part.kind) {
            case BatchPart::Kind::Frames: {
                const qint64 size = partSize(part);
                std::vector<QByteArrayView> pieces(part.frames.begin(), part.frames.end());
                int error = 0;
                bool written;
                if (part.failForTesting) {
                    // Leave part of the frames behind, as a full disk would.
                    if (!part.frames.empty()) {
                        writeAllAt(batch.fd, part.frames.front().constData(),
                                   part.frames.front().size() / 2, end);
                    }
                    written = false;
                    error = ENOSPC;
                } else {
                    written = writeAllAt(batch.fd, pieces, end);
                    error = errno;
                }
                if (written) {
                    end += size;
                    changed = changed || size > 0;
                } else {
                    cutBack(batch.fd, end);
                    outcome.ok = false;
                    outcome.error = systemError(cannotWrite, error);
                }
                break;
            }
            case BatchPart::Kind::Clear:
                if (part.failForTesting) {
                    outcome.ok = false;
                    outcome.error = systemError(
                        QStringLiteral("Cannot clear the store \"%1\"").arg(batch.storeName),
                        ENOSPC);
                } else if (::ftruncate(batch.fd, 0) != 0) {
                    outcome.ok = false;
                    outcome.error = systemError(
                        QStringLiteral("Cannot clear the store \"%1\"").arg(batch.storeName),
                        errno);
                } else {
                    end = 0;
                    changed = true;
                    cleared = true;
                }
                break;
            case BatchPart::Kind::Flush:
                break;
            }
            result.outcomes.push_back(std::move(outcome));
        }
    }
    result.end = end;
    if (!changed) {
        return result;
    }
    if (batch.syncDelay.count() > 0) {
        std::this_thread::sleep_for(batch.syncDelay);
    }
    result.flushed = true;
    QString cannotFlush = QStringLiteral("Cannot flush the store \"%1\" to disk");
    if (batch.failSyncForTesting) {
        errno = EIO;
    } else if (flushToDisk(batch.fd)) {
        // A name the folder does not have on the disk yet takes everything written under it.
        if (batch.folder.isEmpty() || DiskFlush::flushFolder(batch.folder)) {
            result.folderFlushed = !batch.folder.isEmpty();
            return result;
        }
        cannotFlush = QStringLiteral("Cannot flush the folder of the store \"%1\" to disk");
    }
    // Nothing written by this batch is known to be on disk: none of it counts as written.
    const QString error = systemError(cannotFlush.arg(batch.storeName), errno);
    if (!cleared && cutBack(batch.fd, batch.start)) {
        result.end = batch.start;
    }
    for (size_t i = 0; i < batch.parts.size(); ++i) {
        BatchOutcome &outcome = result.outcomes[i];
        if (outcome.ok && batch.parts[i].kind != BatchPart::Kind::Flush) {
            outcome.ok = false;
            outcome.error = error;
            outcome.undone = !cleared;
        }
    }
    return result;
}

CopyResult copyLiveFrames(int dataFd, const QString &copyPath, const std::vector<LiveFrame> &live)
{
    CopyResult result;
    const int copyFd = openFile(copyPath, O_RDWR | O_CREAT | O_TRUNC);
    if (copyFd < 0) {
        result.error = systemError(QStringLiteral("Cannot create the copy"), errno);
        return result;
    }
    auto abandon = [&](const QString &error) {
        ::close(copyFd);
        ::unlink(nativePath(copyPath).constData());
        result.error = error;
        return result;
    };

    QByteArray pending;
    pending.reserve(compactionBufferSize + 4096);
    qint64 copyEnd = 0;
    auto writeOut = [&]() {
        if (!writeAllAt(copyFd, pending.constData(), pending.size(), copyEnd)) {
            return false;
        }
        settleOnDisk(copyFd, copyEnd, pending.size());
        copyEnd += pending.size();
        pending.clear();
        return true;
    };
    for (const LiveFrame &frame : live) {
        const qsizetype start = pending.size();
        pending.resize(start + frame.length);
        const qint64 got = readAllAt(dataFd, pending.data() + start, frame.length, frame.offset);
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
    if (!flushToDisk(copyFd)) {
        return abandon(systemError(QStringLiteral("Cannot write the copy"), errno));
    }
    result.fd = copyFd;
    result.end = copyEnd;
    return result;
}

StoreResult appendToCopy(int dataFd, CopyResult &copy, const QString &copyPath, qint64 from,
                         qint64 to)
{
    const auto abandon = [&](const QString &error) {
        ::close(copy.fd);
        ::unlink(nativePath(copyPath).constData());
        copy.fd = -1;
        copy.error = error;
        return StoreResult::failure(error);
    };
    if (to <= from) {
        return StoreResult::success();
    }
    QByteArray buffer(std::min<qint64>(compactionBufferSize, to - from), Qt::Uninitialized);
    for (qint64 at = from; at < to;) {
        const qint64 chunk = std::min<qint64>(buffer.size(), to - at);
        if (readAllAt(dataFd, buffer.data(), chunk, at) != chunk) {
            return abandon(
                QStringLiteral("The data file ends inside a frame written during the compaction"));
        }
        if (!writeAllAt(copy.fd, buffer.constData(), chunk, copy.end)) {
            return abandon(systemError(QStringLiteral("Cannot write the copy"), errno));
        }
        copy.end += chunk;
        at += chunk;
    }
    if (!flushToDisk(copy.fd)) {
        return abandon(systemError(QStringLiteral("Cannot write the copy"), errno));
    }
    return StoreResult::success();
}

void releaseReplaced(int fd)
{
    // Freeing the blocks a step at a time keeps each journal commit, and the flush of a put
    // that waits for it, small. Not too small: each step adds its own work to a commit that a
    // put's flush waits for (on a file system that discards freed blocks as it commits, a
    // discard of its own). Steps of 4 MB kept a put during a compaction of 10,000 records under
    // 5 ms, and cost the autosaves beside a 10 MB compaction a quarter less than steps of 256 KB.
    // Each step is committed here, by a flush of the old file: left to the next commit, it went
    // with the flush of whichever put came next, and the first put after the switch waited for
    // the step (up to 7.4 ms here, against at most 3.7 ms with the steps committed here).
    constexpr off_t step = 4 * 1024 * 1024;
    struct stat info;
    if (::fstat(fd, &info) == 0) {
        for (off_t size = info.st_size - step; size > 0; size -= step) {
            if (::ftruncate(fd, size) != 0) {
                break;
            }
            flushToDisk(fd);
        }
    }
    ::close(fd);
}

CompactionResult finishCompaction(int dataFd, CopyResult copy, qint64 from, qint64 to,
                                  const QString &dataPath, const QString &copyPath,
                                  const QString &directory)
{
    CompactionResult result;
    if (StoreResult appended = appendToCopy(dataFd, copy, copyPath, from, to); !appended) {
        result.error = appended.error;
        return result;
    }
    // The store's lock stays held throughout, so no other process can slip in between.
    if (::rename(nativePath(copyPath).constData(), nativePath(dataPath).constData()) != 0) {
        const int error = errno;
        ::close(copy.fd);
        ::unlink(nativePath(copyPath).constData());
        result.error = systemError(QStringLiteral("Cannot replace the data file"), error);
        return result;
    }
    // Writes acknowledged from now on go to the copy: its name must be durable first (else the
    // next batch flushes the folder before its writes count as done).
    result.folderFlushed = DiskFlush::flushFolder(directory);
    result.fd = copy.fd;
    return result;
}

} // namespace StoreFile
