#include "file_trace.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

using FileTrace::Operation;

namespace {

// Read without a lock on every call the process makes: the calls pass straight through while it
// is off.
std::atomic<bool> g_tracing{false};

template<class F> F realCall(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

class Recorder
{
public:
    // Held around each real call on the folder and its recording, so that the recording has the
    // calls of every thread in the order they were made.
    std::recursive_mutex mutex;

    void start(const QString &root)
    {
        m_root = QFile::encodeName(QDir::cleanPath(root)).toStdString();
        m_nodes.clear();
        m_descriptors.clear();
        m_trace = {};
        m_nextNode = 0;
        snapshot(QDir::cleanPath(root));
    }

    FileTrace::Trace stop()
    {
        m_descriptors.clear();
        m_nodes.clear();
        return std::exchange(m_trace, {});
    }

    // Whether path (absolute) names the folder or something below it.
    bool below(const char *path) const
    {
        if (path == nullptr || m_root.empty()) {
            return false;
        }
        const std::size_t length = m_root.size();
        return std::strncmp(path, m_root.c_str(), length) == 0 &&
               (path[length] == '\0' || path[length] == '/');
    }

    bool traced(int fd) const { return m_descriptors.count(fd) != 0; }

    void opened(int fd, const char *path, int flags, bool existed)
    {
        struct stat info;
        if (::fstat(fd, &info) != 0) {
            unsupported("fstat after open", path);
            return;
        }
        int node = -1;
        if (!existed) {
            node = m_nextNode++;
            m_nodes[{info.st_dev, info.st_ino}] = node;
            add(placed(Operation::Kind::Create, path, node));
        } else if (const auto it = m_nodes.find({info.st_dev, info.st_ino}); it != m_nodes.end()) {
            node = it->second;
            if ((flags & O_TRUNC) != 0 && S_ISREG(info.st_mode)) {
                Operation truncate = operation(Operation::Kind::Truncate, node);
                truncate.offset = 0;
                add(std::move(truncate));
            }
        } else {
            unsupported("open of a file made outside the recording", path);
        }
        if ((flags & O_APPEND) != 0) {
            unsupported("open for appending", path);
        }
        m_descriptors[fd] = node;
    }

    void openedElsewhere(int fd) { m_descriptors.erase(fd); }

    void madeFolder(const char *path)
    {
        struct stat info;
        if (::stat(path, &info) != 0) {
            unsupported("stat after mkdir", path);
            return;
        }
        const int node = m_nextNode++;
        m_nodes[{info.st_dev, info.st_ino}] = node;
        add(placed(Operation::Kind::MakeFolder, path, node));
    }

    void renamed(const char *from, const char *to)
    {
        const auto [folder, name] = split(from);
        const auto [toFolder, newName] = split(to);
        if (folder != toFolder) {
            unsupported("rename into another folder", from);
            return;
        }
        Operation rename = operation(Operation::Kind::Rename, nodeOf(folder));
        rename.name = QFile::decodeName(name.c_str());
        rename.newName = QFile::decodeName(newName.c_str());
        add(std::move(rename));
    }

    void unlinked(const char *path)
    {
        const auto [folder, name] = split(path);
        Operation unlink = operation(Operation::Kind::Unlink, nodeOf(folder));
        unlink.name = QFile::decodeName(name.c_str());
        add(std::move(unlink));
    }

    void written(int fd, qint64 offset, QByteArray bytes)
    {
        Operation write = operation(Operation::Kind::Write, m_descriptors.at(fd));
        write.offset = offset;
        write.bytes = std::move(bytes);
        add(std::move(write));
    }

    void truncated(int fd, qint64 size)
    {
        Operation truncate = operation(Operation::Kind::Truncate, m_descriptors.at(fd));
        truncate.offset = size;
        add(std::move(truncate));
    }

    void flushed(int fd) { add(operation(Operation::Kind::Flush, m_descriptors.at(fd))); }

    void closed(int fd) { m_descriptors.erase(fd); }

    void mark(Operation::Kind kind, int write)
    {
        Operation marked = operation(kind, -1);
        marked.write = write;
        add(std::move(marked));
    }

    void unsupported(const char *call, const char *path)
    {
        Operation refused = operation(Operation::Kind::Unsupported, -1);
        refused.name = QStringLiteral("%1: %2").arg(QLatin1String(call), QFile::decodeName(path));
        add(std::move(refused));
    }

private:
    void add(Operation operation)
    {
        if (operation.kind != Operation::Kind::Unsupported && operation.node < 0 &&
            operation.kind != Operation::Kind::Issued &&
            operation.kind != Operation::Kind::Acknowledged) {
            operation.kind = Operation::Kind::Unsupported;
            operation.name =
                QStringLiteral("a call on a file or folder made outside the recording");
        }
        m_trace.operations.push_back(std::move(operation));
    }

    static std::pair<std::string, std::string> split(const char *path)
    {
        const std::string whole(path);
        const std::size_t slash = whole.rfind('/');
        return {whole.substr(0, slash), whole.substr(slash + 1)};
    }

    int nodeOf(const std::string &path) const
    {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) {
            return -1;
        }
        const auto it = m_nodes.find({info.st_dev, info.st_ino});
        return it == m_nodes.end() ? -1 : it->second;
    }

    static Operation operation(Operation::Kind kind, int node)
    {
        Operation o;
        o.kind = kind;
        o.node = node;
        return o;
    }

    Operation placed(Operation::Kind kind, const char *path, int node) const
    {
        const auto [folder, name] = split(path);
        Operation o = operation(kind, nodeOf(folder));
        o.created = node;
        o.name = QFile::decodeName(name.c_str());
        return o;
    }

    int snapshot(const QString &path)
    {
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
            return -1;
        }
        const int node = m_nextNode++;
        m_nodes[{info.st_dev, info.st_ino}] = node;
        if (S_ISDIR(info.st_mode)) {
            m_trace.start.folders[node]; // an empty folder is a folder too
            const QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
            for (const QString &name : names) {
                const int child = snapshot(path + QLatin1Char('/') + name);
                if (child >= 0) {
                    m_trace.start.folders[node][name] = child;
                }
            }
        } else {
            QFile file(path);
            m_trace.start.files[node] =
                file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        return node;
    }

    std::string m_root;
    std::map<std::pair<dev_t, ino_t>, int> m_nodes;
    std::unordered_map<int, int> m_descriptors; // open descriptors of nodes: their node
    FileTrace::Trace m_trace;
    int m_nextNode = 0;
};

Recorder &recorder()
{
    static Recorder *const instance = new Recorder; // never destroyed: calls may come at exit
    return *instance;
}

bool tracing()
{
    return g_tracing.load(std::memory_order_acquire);
}

QByteArray gathered(const struct iovec *vectors, int count, ssize_t size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < count && bytes.size() < size; ++i) {
        const qsizetype take =
            std::min<qsizetype>(qsizetype(vectors[i].iov_len), size - bytes.size());
        bytes.append(static_cast<const char *>(vectors[i].iov_base), take);
    }
    return bytes;
}

// The call's path when it is absolute, or nothing (a path relative to a descriptor).
const char *absolute(int dirfd, const char *path)
{
    if (path != nullptr && (path[0] == '/' || dirfd == AT_FDCWD)) {
        return path;
    }
    return nullptr;
}

template<class Open> int tracedOpen(Open real, int dirfd, const char *path, int flags, mode_t mode)
{
    if (!tracing()) {
        return real(dirfd, path, flags, mode);
    }
    Recorder &r = recorder();
    const std::lock_guard<std::recursive_mutex> lock(r.mutex);
    const char *full = absolute(dirfd, path);
    const bool below = tracing() && full != nullptr && full[0] == '/' && r.below(full);
    if (!below && full == nullptr && r.traced(dirfd)) {
        r.unsupported("open relative to a folder", path);
    }
    struct stat info;
    const bool existed = below && ::stat(full, &info) == 0;
    const int fd = real(dirfd, path, flags, mode);
    const int error = errno;
    if (fd >= 0 && tracing()) {
        if (!below) {
            r.openedElsewhere(fd);
        } else if ((flags & O_TMPFILE) == O_TMPFILE) {
            r.unsupported("open of an unnamed file", full);
        } else {
            r.opened(fd, full, flags, existed);
        }
    }
    errno = error;
    return fd;
}

mode_t modeOf(int flags, va_list args)
{
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        return va_arg(args, mode_t);
    }
    return 0;
}

// A call that changes a path below the folder: made under the lock, then recorded.
template<class Call, class Note> int pathCall(const char *path, Call call, Note note)
{
    if (!tracing()) {
        return call();
    }
    Recorder &r = recorder();
    const std::lock_guard<std::recursive_mutex> lock(r.mutex);
    const int result = call();
    const int error = errno;
    if (result == 0 && tracing() && path != nullptr && r.below(path)) {
        note(r);
    }
    errno = error;
    return result;
}

// A call on a descriptor: made under the lock when the descriptor is of the folder, then recorded.
template<class Result, class Call, class Note> Result descriptorCall(int fd, Call call, Note note)
{
    if (!tracing()) {
        return call();
    }
    Recorder &r = recorder();
    std::unique_lock<std::recursive_mutex> lock(r.mutex);
    if (!tracing() || !r.traced(fd)) {
        lock.unlock();
        return call();
    }
    const Result result = call();
    const int error = errno;
    note(r, result);
    errno = error;
    return result;
}

QByteArray bytesOf(const void *data, ssize_t size)
{
    return QByteArray(static_cast<const char *>(data), size);
}

// A write to fd at offset, or at its position when offset is -1; bytes(written) gives what went.
template<class Call, class Bytes> ssize_t tracedWrite(int fd, qint64 offset, Call call, Bytes bytes)
{
    return descriptorCall<ssize_t>(
        fd,
        [&] {
            if (offset < 0) {
                offset = ::lseek(fd, 0, SEEK_CUR);
            }
            return call();
        },
        [&](Recorder &r, ssize_t written) {
            if (written > 0) {
                r.written(fd, offset, bytes(written));
            }
        });
}

template<class Call> int tracedTruncate(int fd, qint64 size, Call call)
{
    return descriptorCall<int>(fd, call, [&](Recorder &r, int result) {
        if (result == 0) {
            r.truncated(fd, size);
        }
    });
}

template<class Call> int tracedFlush(int fd, Call call)
{
    return descriptorCall<int>(fd, call, [&](Recorder &r, int result) {
        if (result == 0) {
            r.flushed(fd);
        }
    });
}

} // namespace

#define TRACED extern "C" __attribute__((visibility("default")))

TRACED int open(const char *path, int flags, ...)
{
    static const auto real = realCall<int (*)(const char *, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return tracedOpen([](int, const char *p, int f, mode_t m) { return real(p, f, m); }, AT_FDCWD,
                      path, flags, mode);
}

TRACED int openat(int dirfd, const char *path, int flags, ...)
{
    static const auto real = realCall<int (*)(int, const char *, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return tracedOpen([](int d, const char *p, int f, mode_t m) { return real(d, p, f, m); }, dirfd,
                      path, flags, mode);
}

TRACED int mkdir(const char *path, mode_t mode) __THROW
{
    static const auto real = realCall<int (*)(const char *, mode_t)>("mkdir");
    return pathCall(
        path, [&] { return real(path, mode); }, [&](Recorder &r) { r.madeFolder(path); });
}

TRACED int rename(const char *from, const char *to) __THROW
{
    static const auto real = realCall<int (*)(const char *, const char *)>("rename");
    if (tracing()) {
        Recorder &r = recorder();
        const std::lock_guard<std::recursive_mutex> lock(r.mutex);
        if (r.below(from) != r.below(to)) {
            r.unsupported("rename across the folder's edge", from);
        }
    }
    return pathCall(
        from, [&] { return real(from, to); }, [&](Recorder &r) { r.renamed(from, to); });
}

TRACED int renameat(int fromFd, const char *from, int toFd, const char *to) __THROW
{
    static const auto real = realCall<int (*)(int, const char *, int, const char *)>("renameat");
    const char *fullFrom = absolute(fromFd, from);
    const char *fullTo = absolute(toFd, to);
    return pathCall(
        fullFrom, [&] { return real(fromFd, from, toFd, to); },
        [&](Recorder &r) {
            if (fullTo == nullptr) {
                r.unsupported("rename relative to a folder", from);
            } else {
                r.renamed(fullFrom, fullTo);
            }
        });
}

TRACED int renameat2(int fromFd, const char *from, int toFd, const char *to,
                     unsigned int flags) __THROW
{
    static const auto real =
        realCall<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    const char *fullFrom = absolute(fromFd, from);
    const char *fullTo = absolute(toFd, to);
    return pathCall(
        fullFrom, [&] { return real(fromFd, from, toFd, to, flags); },
        [&](Recorder &r) {
            if (fullTo == nullptr || (flags & ~RENAME_NOREPLACE) != 0) {
                r.unsupported("rename relative to a folder or exchanging", from);
            } else {
                r.renamed(fullFrom, fullTo);
            }
        });
}

TRACED int unlink(const char *path) __THROW
{
    static const auto real = realCall<int (*)(const char *)>("unlink");
    return pathCall(
        path, [&] { return real(path); }, [&](Recorder &r) { r.unlinked(path); });
}

TRACED int rmdir(const char *path) __THROW
{
    static const auto real = realCall<int (*)(const char *)>("rmdir");
    return pathCall(
        path, [&] { return real(path); }, [&](Recorder &r) { r.unlinked(path); });
}

TRACED int unlinkat(int dirfd, const char *path, int flags) __THROW
{
    static const auto real = realCall<int (*)(int, const char *, int)>("unlinkat");
    const char *full = absolute(dirfd, path);
    return pathCall(
        full, [&] { return real(dirfd, path, flags); }, [&](Recorder &r) { r.unlinked(full); });
}

TRACED ssize_t write(int fd, const void *data, size_t size)
{
    static const auto real = realCall<ssize_t (*)(int, const void *, size_t)>("write");
    return tracedWrite(
        fd, -1, [&] { return real(fd, data, size); },
        [&](ssize_t written) { return bytesOf(data, written); });
}

TRACED ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    static const auto real = realCall<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    return tracedWrite(
        fd, offset, [&] { return real(fd, data, size, offset); },
        [&](ssize_t written) { return bytesOf(data, written); });
}

TRACED ssize_t writev(int fd, const struct iovec *vectors, int count)
{
    static const auto real = realCall<ssize_t (*)(int, const struct iovec *, int)>("writev");
    return tracedWrite(
        fd, -1, [&] { return real(fd, vectors, count); },
        [&](ssize_t written) { return gathered(vectors, count, written); });
}

TRACED ssize_t pwritev(int fd, const struct iovec *vectors, int count, off_t offset)
{
    static const auto real =
        realCall<ssize_t (*)(int, const struct iovec *, int, off_t)>("pwritev");
    return tracedWrite(
        fd, offset, [&] { return real(fd, vectors, count, offset); },
        [&](ssize_t written) { return gathered(vectors, count, written); });
}

TRACED int ftruncate(int fd, off_t size) __THROW
{
    static const auto real = realCall<int (*)(int, off_t)>("ftruncate");
    return tracedTruncate(fd, size, [&] { return real(fd, size); });
}

TRACED int fsync(int fd)
{
    static const auto real = realCall<int (*)(int)>("fsync");
    return tracedFlush(fd, [&] { return real(fd); });
}

TRACED int fdatasync(int fd)
{
    static const auto real = realCall<int (*)(int)>("fdatasync");
    return tracedFlush(fd, [&] { return real(fd); });
}

// The large-file names of the calls above: the same calls on a 64-bit system.
static_assert(sizeof(off_t) == sizeof(off64_t));
TRACED int open64(const char *path, int flags, ...) __attribute__((alias("open")));
TRACED int openat64(int dirfd, const char *path, int flags, ...) __attribute__((alias("openat")));
TRACED ssize_t pwrite64(int fd, const void *data, size_t size, off64_t offset)
    __attribute__((alias("pwrite")));
TRACED ssize_t pwritev64(int fd, const struct iovec *vectors, int count, off64_t offset)
    __attribute__((alias("pwritev")));
TRACED int ftruncate64(int fd, off64_t size) __THROW __attribute__((alias("ftruncate")));

TRACED int close(int fd)
{
    static const auto real = realCall<int (*)(int)>("close");
    return descriptorCall<int>(
        fd, [&] { return real(fd); }, [&](Recorder &r, int) { r.closed(fd); });
}

namespace FileTrace {

void start(const QString &root)
{
    Recorder &r = recorder();
    const std::lock_guard<std::recursive_mutex> lock(r.mutex);
    r.start(root);
    g_tracing.store(true, std::memory_order_release);
}

Trace stop()
{
    Recorder &r = recorder();
    const std::lock_guard<std::recursive_mutex> lock(r.mutex);
    g_tracing.store(false, std::memory_order_release);
    return r.stop();
}

void issued(int write)
{
    Recorder &r = recorder();
    const std::lock_guard<std::recursive_mutex> lock(r.mutex);
    if (tracing()) {
        r.mark(Operation::Kind::Issued, write);
    }
}

void acknowledged(int write)
{
    Recorder &r = recorder();
    const std::lock_guard<std::recursive_mutex> lock(r.mutex);
    if (tracing()) {
        r.mark(Operation::Kind::Acknowledged, write);
    }
}

} // namespace FileTrace
