#include "files/disk_flush.h"

#include <cerrno>

#include <unistd.h>

namespace DiskFlush {

bool flush(int fd, Scope scope)
{
    int flushed;
    do {
        flushed = scope == Scope::Data ? ::fdatasync(fd) : ::fsync(fd);
    } while (flushed != 0 && errno == EINTR);
    return flushed == 0;
}

} // namespace DiskFlush
