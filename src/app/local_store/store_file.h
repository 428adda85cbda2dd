#pragma once

#include "local_store/store_result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <vector>

// File work of a store: plain POSIX calls on descriptors, free of any store state, so that it can
// run on a worker thread (writes and their flush, compaction) or on the caller's thread (opening,
// closing). Nothing here touches Qt objects.
namespace StoreFile {

QByteArray nativePath(const QString &path);
QString systemError(const QString &what, int error);
// open(2) with O_CLOEXEC and mode 0600, retried on EINTR; -1 with errno set on failure.
int openFile(const QString &path, int flags);
// Opens the lock file at path (flags: O_CREAT to create it) and takes its exclusive flock without
// waiting. A holder removes its lock file when it lets go, so a lock can land on a file that no
// longer has the name: such a lock is dropped and taken again on the file that path names now.
// The descriptor holding the lock, or -1 with errno set (EWOULDBLOCK: another holder has it).
int lockFile(const QString &path, int flags);
// Writes all bytes at offset; false with errno set on failure.
bool writeAllAt(int fd, const char *data, qint64 size, qint64 offset);
// Writes the byte arrays one after another from offset, gathered into as few writes as the
// system allows, retrying short writes; false with errno set on failure.
bool writeAllAt(int fd, const std::vector<QByteArrayView> &pieces, qint64 offset);
// Reads up to size bytes at offset; the number read, or -1 with errno set.
qint64 readAllAt(int fd, char *data, qint64 size, qint64 offset);

// A free name beside path for a copy that is kept for recovery: path + ".unreadable-<UTC time>"
// (with "-2", "-3", ... when that name is taken).
QString unreadableCopyPath(const QString &path);
// Moves the file at path to unreadableCopyPath(path); the new path, or an error.
StoreResult moveAside(const QString &path, QString *target);
// Writes bytes (the whole file as read) to a new file unreadableCopyPath(path), flushed to disk;
// the original stays in place.
StoreResult copyAside(const QString &path, QByteArrayView bytes, QString *target);

// One call's part of a batch of writes.
struct BatchPart
{
    enum class Kind { Frames, Clear, Flush };
    Kind kind = Kind::Frames;
    std::vector<QByteArray> frames; // the call's frames, in order
    bool failForTesting = false;    // fail as a full disk would, leaving half the bytes behind
};

struct BatchOutcome
{
    bool ok = true;
    qint64 offset = 0; // where the part's frames start in the file
    QString error;
    // On failure: whether the file went back to how it was before the part (false for a clear
    // whose flush failed: the file is empty all the same).
    bool undone = true;
};

struct Batch
{
    int fd = -1;
    qint64 start = 0; // the end of the file before the batch
    QString storeName;
    std::vector<BatchPart> parts;
    std::chrono::milliseconds syncDelay{0}; // a slow disk, for tests
    bool failSyncForTesting = false;        // the flush to disk fails, for tests
    // The file's folder, when a name in it may not be on the disk yet (the file was made or
    // renamed into place): flushed after the file, before anything written counts as done.
    QString folder;
};

struct BatchResult
{
    std::vector<BatchOutcome> outcomes; // one per part, in order
    qint64 end = 0;                     // the end of the file after the batch
    bool flushed = false;               // fdatasync ran
    bool folderFlushed = false;         // and the batch's folder was flushed after it
};

// Appends every part's frames in order with one gathering write (pwritev), then flushes the file
// to disk once with fdatasync, and then the batch's folder when it names one. Should that write
// fail, the parts are written one by one instead (a part that fails is cut off again and the next
// part goes where it would have gone). When a flush fails, every part that was written counts as
// failed and the file is cut back to the batch's start (a cleared file stays cleared: there is
// nothing to go back to).
BatchResult runBatch(const Batch &batch);

struct LiveFrame
{
    qint64 offset = 0;
    qint64 length = 0;
    std::size_t owner = 0; // the caller's own: which of its entries the frame is of
};

// The first step of a compaction: the live frames copied into a new file beside the data file.
struct CopyResult
{
    int fd = -1;    // the copy, open for reading and writing; -1 on failure
    qint64 end = 0; // its size
    QString error;
};

// Copies the live frames (sorted by offset) through a 64,000-byte buffer into copyPath and
// flushes it to disk. Writes to the data file may go on meanwhile behind the frames copied (at
// or after their end). On failure the copy is removed.
CopyResult copyLiveFrames(int dataFd, const QString &copyPath, const std::vector<LiveFrame> &live);

struct CompactionResult
{
    int fd = -1; // the new data file (the copy under the data file's name)
    QString error;
    bool folderFlushed = false; // the rename is on the disk
};

// Appends the bytes from .. to of the data file (frames written to it since the copy began) to
// the copy and flushes it; the copy's end moves on. On failure the copy is closed and removed.
StoreResult appendToCopy(int dataFd, CopyResult &copy, const QString &copyPath, qint64 from,
                         qint64 to);

// Frees the blocks of a data file that a compaction replaced, given its last descriptor, and
// closes it. For a worker: it takes a while for a big store.
void releaseReplaced(int fd);

// The last step, while nothing else writes to the data file: appends what was written to it since
// the copy caught up (from .. to; when there is nothing, the copy needs no flush) and renames the
// copy over dataPath. On failure the copy is closed and removed and the data file stays as it is.
CompactionResult finishCompaction(int dataFd, CopyResult copy, qint64 from, qint64 to,
                                  const QString &dataPath, const QString &copyPath,
                                  const QString &directory);

} // namespace StoreFile
