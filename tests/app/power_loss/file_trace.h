#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

// A recording of every change that this process makes to the files and folders below one folder,
// in the order they were made, with the test's own marks (a write made, a write acknowledged)
// between them. It stands in for the C library's calls that change files (open, mkdir, the
// writes, ftruncate, fsync and fdatasync, rename, unlink, close): this executable defines them,
// so that the store's calls and those of the libraries it uses reach the recording first, and the
// recording then makes the real call. Calls on anything outside the folder pass straight through.
//
// Files and folders are nodes (the folder itself is node 0); a node stays the same file through
// renames, as an inode does.
namespace FileTrace {

struct Operation
{
    enum class Kind {
        Create,       // a new empty file node `created` under `name` in folder `node`
        MakeFolder,   // a new empty folder node `created` under `name` in folder `node`
        Rename,       // in folder `node`, `name` becomes `newName` (replacing what had that name)
        Unlink,       // `name` leaves folder `node`
        Write,        // `bytes` written to file `node` at `offset`
        Truncate,     // file `node` cut or extended to `offset` bytes
        Flush,        // fsync or fdatasync of `node`: a file's bytes, or a folder's names
        Issued,       // the test made its write number `write`
        Acknowledged, // the store reported write number `write` done
        Unsupported,  // a call that the recording cannot follow reached the folder (`name`)
    };
    Kind kind = Kind::Flush;
    int node = -1;
    int created = -1;
    QString name;
    QString newName;
    qint64 offset = 0;
    QByteArray bytes;
    int write = -1;
};

// Files and folders below the traced folder: the names in each folder and the bytes of each file.
struct Tree
{
    std::map<int, std::map<QString, int>> folders;
    std::map<int, QByteArray> files;
};

struct Trace
{
    Tree start; // everything below the folder when the recording began, taken as on the disk
    std::vector<Operation> operations;
};

// Starts recording below root, an absolute path of an existing folder.
void start(const QString &root);
// Ends the recording and hands it over.
Trace stop();
// The test's marks, recorded in order with the calls around them.
void issued(int write);
void acknowledged(int write);

} // namespace FileTrace
