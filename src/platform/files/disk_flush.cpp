#include "files/disk_flush.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DiskFlush {

namespace {

bool isFolder(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What a file system that keeps no names it could be asked to flush answers. ENOTSUP and
// EOPNOTSUPP are one value on Linux and two on macOS.
constexpr std::array nothingToFlush{EINVAL, ENOTSUP, EOPNOTSUPP};

} // namespace

bool flushFolder(const QString &folder)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return false;
    }
    bool flushed = flush(fd, Scope::Everything);
    const int error = errno;
    ::close(fd);
    if (!flushed && std::ranges::find(nothingToFlush, error) != nothingToFlush.end()) {
        flushed = true;
    }
    errno = error;
    return flushed;
}

bool makeFolders(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    if (isFolder(native)) {
        return true;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash > 0 ? path.left(slash) : QStringLiteral("/");
    if (parent != path && !makeFolders(parent)) {
        return false;
    }
    if (::mkdir(native.constData(), 0777) != 0) {
        const int error = errno;
        if (error == EEXIST && isFolder(native)) {
            return true; // made meanwhile by someone else, who flushes its parent
        }
        errno = error;
        return false;
    }
    return flushFolder(parent);
}

} // namespace DiskFlush
