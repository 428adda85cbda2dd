#include "files/disk_flush.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace DiskFlush {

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
    if (!flushed && (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP)) {
        flushed = true; // the file system keeps no names it could be asked to flush
    }
    errno = error;
    return flushed;
}

} // namespace DiskFlush
