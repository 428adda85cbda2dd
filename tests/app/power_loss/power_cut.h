#pragma once

#include "file_trace.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// The states that a power cut can leave on the disk at each moment of a recorded run, under the
// strict reading of fsync(2): the bytes written to a file since its last flush may be lost, kept,
// kept in part (the last write cut short) or kept block by block (4 KB blocks reach the disk in any
// order, and the file's new size may land without them: those read as zeros); the names made,
// renamed or removed in a folder since that folder's last flush may be lost, the later ones
// first (a new file's name is on the disk only once its folder was flushed, whatever was flushed
// of the file).
namespace PowerCut {

// How many of the possible states are built at each moment.
struct Depth
{
    // Cut points, as fractions of a write's length; of the last unflushed write of a file, or of
    // every one.
    std::vector<double> cuts{0.5};
    bool cutEveryWrite = false;
    // And every so many bytes along a write, when not 0.
    int cutStep = 0;
    // Mixes of a file's unflushed 4 KB blocks: every mix up to this many blocks, else drawnMixes
    // drawn at random; with neither, three (every other block from the first, from the second,
    // none). bothSizes adds each mix at the file's old size.
    int everyMixUpTo = 0;
    int drawnMixes = 0;
    bool bothSizes = false;
    // At most this many combinations of the choices of the folders and files at one moment: all
    // of them lost, all kept, each one changed from those two, then drawn at random.
    int combinations = 16;
};

struct State
{
    int moment = 0; // the state follows operations [0, moment) of the trace
    QString how;    // what it keeps of the changes not flushed
    FileTrace::Tree tree;
    QByteArray digest; // the same for the same names and bytes
};

// Calls visit for every state that a power cut leaves at the start, after each operation that
// changes the disk and after each acknowledgement (a state once per moment).
void forEachState(const FileTrace::Trace &trace, const Depth &depth,
                  const std::function<void(const State &)> &visit);

// What an operation did, for reports.
QString describe(const FileTrace::Trace &trace, int index);

} // namespace PowerCut
