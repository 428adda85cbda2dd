#include "files/disk_flush.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace DiskFlush {

bool flush(int fd, Scope scope)
{
    // fsync hands the bytes to the drive, which may keep them in its cache for a while: only a
    // full flush waits until they are on the medium. Its scope is always the whole file.
    Q_UNUSED(scope);
    int flushed;
    do {
        flushed = ::fcntl(fd, F_FULLFSYNC);
    } while (flushed != 0 && errno == EINTR);
    if (flushed == 0) {
        return true;
    }
    if (errno != ENOTSUP && errno != EINVAL) {
        return false;
    }
    // A file system that has no full flush (a network volume, some external disks): the most it
    // offers is fsync.
    do {
        flushed = ::fsync(fd);
    } while (flushed != 0 && errno == EINTR);
    return flushed == 0;
}

} // namespace DiskFlush
