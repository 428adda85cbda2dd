#pragma once

#include <QString>

// Putting what was written on the disk. Every flush of the application's own files goes through
// flush(); the platform's way of flushing is chosen when the application is built
// (posix/disk_flush_posix.cpp, macos/disk_flush_macos.cpp).
namespace DiskFlush {

enum class Scope {
    // The file's bytes and what reading them back needs (its size): fdatasync where the
    // platform has it.
    Data,
    // Everything the file system keeps of the file, its times included: fsync. A folder's names
    // are flushed so.
    Everything,
};

// Puts what was written to fd on the disk, past the drive's own cache where the platform asks
// for that apart (macOS: a plain fsync there leaves the bytes in the drive's cache, which a power
// cut empties); retried when interrupted. False with errno set when the disk failed.
bool flush(int fd, Scope scope);

// Makes the names of folder durable: the files created in it, renamed into it or removed from it
// before the call. A new file survives a power cut only once its folder was flushed, whatever was
// flushed of the file itself. True as well on a file system that cannot flush a folder (it
// refuses the flush as not supported): nothing more can be done there. False with errno set when
// the folder cannot be opened or the disk failed.
bool flushFolder(const QString &folder);

// Creates folder and its missing parents, flushing the parent of each new folder, so that a
// folder made here survives a power cut with what is flushed into it later. True when folder
// exists at the end; false with errno set otherwise.
bool makeFolders(const QString &folder);

} // namespace DiskFlush
