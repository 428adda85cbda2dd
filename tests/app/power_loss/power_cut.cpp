/*
 * Replays a recorded list of file operations on a model of a disk and, moment by moment, builds
 * the folder trees that could be found there if power failed. Disk holds the current and the
 * flushed contents side by side, with the changes between them. After an operation is applied,
 * visitMoment turns the unflushed changes of a folder or file into a list of choices, combinations
 * picks one choice per list, and build writes the picked outcome into a tree and a digest. The
 * operations must be applied in recorded order, because the flushed contents plus the pending
 * changes have to add up to the current ones.
 */
#include "power_cut.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

namespace PowerCut {

namespace {

using FileTrace::Operation;
using FileTrace::Tree;

constexpr qint64 blockSize = 4096;

// QByteArray::resize leaves added bytes uninitialized, so they are cleared here; otherwise the
// same trace could give different states and digests from run to run.
void resizeWithZeros(QByteArray &bytes, qint64 size)
{
    const qint64 old = bytes.size();
    bytes.resize(size);
    if (size > old) {
        std::memset(bytes.data() + old, 0, size_t(size - old));
    }
}

void applyBytes(QByteArray &file, const Operation &operation)
{
    // For a truncation, offset is the new size, which may also be larger than the old one.
    if (operation.kind == Operation::Kind::Truncate) {
        resizeWithZeros(file, operation.offset);
        return;
    }
    const qint64 end = operation.offset + operation.bytes.size();
    // A write that starts past the end leaves a gap of zeros: 10 bytes at 200 in a file of 100
    // give 210 bytes, with 100 to 199 zero.
    if (file.size() < end) {
        resizeWithZeros(file, end);
    }
    std::memcpy(file.data() + operation.offset, operation.bytes.constData(),
                size_t(operation.bytes.size()));
}

void applyName(std::map<QString, int> &names, const Operation &operation)
{
    switch (operation.kind) {
    case Operation::Kind::Create:
    case Operation::Kind::MakeFolder:
        names[operation.name] = operation.created;
        break;
    case Operation::Kind::Rename:
        // The old name goes before the new one is set, so that renaming a file to its own name
        // keeps it. A file that already had the new name is replaced in the map.
        if (const auto it = names.find(operation.name); it != names.end()) {
            const int node = it->second;
            names.erase(it);
            names[operation.newName] = node;
        }
        break;
    case Operation::Kind::Unlink:
        names.erase(operation.name);
        break;
    default:
        break;
    }
}

// One possible outcome for a single file or folder. A file's choice leaves kept at 0, and a
// folder's leaves bytes empty.
struct Choice
{
    QString how;
    QByteArray bytes; // of a file
    int kept = 0;     // of a folder: how many of its name changes
};

Choice fileChoice(QString how, QByteArray bytes)
{
    Choice choice;
    choice.how = std::move(how);
    choice.bytes = std::move(bytes);
    return choice;
}

// The disk as the run left it and as its flushes made it durable.
struct Disk
{
    // The outer key is a folder's node, the inner map leads from an entry's name to its node.
    // Replaying nameChanges on durableNames gives names, and replaying byteChanges on durableBytes
    // gives bytes; apply must keep both true.
    std::map<int, std::map<QString, int>> names, durableNames;
    std::map<int, std::vector<Operation>> nameChanges;
    std::map<int, QByteArray> bytes, durableBytes;
    std::map<int, std::vector<Operation>> byteChanges;
    // The last name a node had, for reports. It stays after an unlink, since the flushed folder
    // may still hold the file.
    std::map<int, QString> labels;

    explicit Disk(const Tree &start)
        : names(start.folders)
        , durableNames(start.folders)
        , bytes(start.files)
        , durableBytes(start.files)
    {
        for (const auto &[folder, entries] : start.folders) {
            for (const auto &[name, node] : entries) {
                labels[node] = name;
            }
        }
    }

    // Entries of names are never erased, so a folder still counts as one after its own name was
    // removed.
    bool isFolder(int node) const { return names.count(node) != 0; }

    void apply(const Operation &operation)
    {
        switch (operation.kind) {
        case Operation::Kind::Create:
            // Indexing adds an empty entry to both maps. The flushed one is needed when the folder
            // is flushed before the file is: the name then survives, and build looks up the file's
            // flushed bytes with at().
            bytes[operation.created];
            durableBytes[operation.created];
            break;
        case Operation::Kind::MakeFolder:
            names[operation.created];
            // A new folder starts with no durable entries, so flushing its parent saves the folder
            // itself but nothing made inside it.
            durableNames[operation.created];
            break;
        case Operation::Kind::Write:
        case Operation::Kind::Truncate:
            applyBytes(bytes[operation.node], operation);
            byteChanges[operation.node].push_back(operation);
            return;
        case Operation::Kind::Flush:
            // A flush covers one node only: a folder's flush saves its names but not the bytes of
            // its files, and a file's flush saves its bytes but not its name. Erasing the pending
            // list also means that visitMoment has nothing left to vary for that node.
            if (isFolder(operation.node)) {
                durableNames[operation.node] = names[operation.node];
                nameChanges.erase(operation.node);
            } else {
                durableBytes[operation.node] = bytes[operation.node];
                byteChanges.erase(operation.node);
            }
            return;
        case Operation::Kind::Rename:
        case Operation::Kind::Unlink:
            break;
        default:
            return;
        }
        // Here node is the folder whose names change, while created is the new entry's own node.
        applyName(names[operation.node], operation);
        nameChanges[operation.node].push_back(operation);
        // This has to follow applyName, because the renamed node is looked up under its new name.
        if (operation.kind == Operation::Kind::Rename) {
            labels[names[operation.node][operation.newName]] = operation.newName;
        } else if (operation.kind != Operation::Kind::Unlink) {
            labels[operation.created] = operation.name;
        }
    }
};

// Mixes the 4 KB blocks of after that differ from before: kept[i] says whether the i-th of them
// is taken from after; the result has size bytes.
QByteArray mixBlocks(const QByteArray &before, const QByteArray &after,
                     const std::vector<qint64> &blocks, const std::vector<bool> &kept, qint64 size)
{
    // With 5000 bytes before, 10000 after and only block 2 of the changed blocks 1 and 2 kept, the
    // result has the old bytes up to 5000, zeros up to 8192, then the last 1808 new bytes.
    QByteArray result = before;
    resizeWithZeros(result, std::max<qint64>(before.size(), after.size()));
    QByteArray padded = after;
    resizeWithZeros(padded, result.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (kept[i]) {
            const qint64 at = blocks[i] * blockSize;
            const qint64 length = std::min<qint64>(blockSize, result.size() - at);
            std::memcpy(result.data() + at, padded.constData() + at, size_t(length));
        }
    }
    // The padded result is at least as long as either version, so for the old or the new size this
    // only cuts.
    resizeWithZeros(result, size);
    return result;
}

// Lists what a file may hold after the cut: the flushed bytes, all changes, writes cut short and
// mixes of blocks. The flushed bytes must stay first, because combinations takes index 0 as the
// lost outcome.
std::vector<Choice> fileChoices(const QByteArray &durable, const std::vector<Operation> &changes,
                                const Depth &depth, std::mt19937 &random)
{
    QByteArray all = durable;
    for (const Operation &change : changes) {
        applyBytes(all, change);
    }
    std::vector<Choice> choices{fileChoice(QStringLiteral("dropped"), durable),
                                fileChoice(QStringLiteral("kept"), all)};

    std::vector<std::size_t> writes;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A cut leaves at least one byte and drops at least one, so a write needs two bytes or
        // more; with one byte the bounds of the clamp below would cross.
        if (changes[i].kind == Operation::Kind::Write && changes[i].bytes.size() > 1) {
            writes.push_back(i);
        }
    }
    if (!depth.cutEveryWrite && writes.size() > 1) {
        writes.erase(writes.begin(), writes.end() - 1);
    }
    for (const std::size_t index : writes) {
        const qsizetype size = changes[index].bytes.size();
        std::set<qsizetype> lengths;
        for (const double fraction : depth.cuts) {
            // Half of 9001 bytes gives 4500; 0.01 of 50 rounds down to 0 and is raised to 1. The
            // set drops lengths that several fractions or steps share.
            lengths.insert(std::clamp<qsizetype>(qsizetype(double(size) * fraction), 1, size - 1));
        }
        // A step of 512 in a write of 1300 bytes adds 512 and 1024. The test for a positive step
        // also keeps a step of 0 from looping forever.
        for (qsizetype length = depth.cutStep; depth.cutStep > 0 && length < size;
             length += depth.cutStep) {
            lengths.insert(length);
        }
        for (const qsizetype length : lengths) {
            Operation cut = changes[index];
            cut.bytes.truncate(length);
            QByteArray partial = durable;
            // The changes before the cut write are applied whole, truncations included, and those
            // after it are left out.
            for (std::size_t i = 0; i < index; ++i) {
                applyBytes(partial, changes[i]);
            }
            applyBytes(partial, cut);
            // The number is the position among all pending changes, so truncations are counted
            // too.
            choices.push_back(
                fileChoice(QStringLiteral("write %1 of %2 cut after %3 of its %4 bytes")
                               .arg(index + 1)
                               .arg(changes.size())
                               .arg(length)
                               .arg(changes[index].bytes.size()),
                           partial));
        }
    }

    std::vector<qint64> blocks;
    const qint64 span = std::max<qint64>(all.size(), durable.size());
    for (qint64 block = 0; block * blockSize < span; ++block) {
        const qint64 at = block * blockSize;
        // Past the end mid returns fewer bytes or none, so a block that only one version has, or
        // has in part, counts as changed. Only the final contents are compared: a block rewritten
        // twice is mixed as its last version or its flushed one.
        if (all.mid(at, blockSize) != durable.mid(at, blockSize)) {
            blocks.push_back(block);
        }
    }
    std::vector<std::vector<bool>> mixes;
    // Bit i of mask decides block i: with three blocks, mask 5 keeps the first and the third. The
    // count doubles with each block, 1024 mixes for ten, so everyMixUpTo has to stay small and
    // below the 64 bits of the shift.
    if (!blocks.empty() && blocks.size() <= std::size_t(depth.everyMixUpTo)) {
        for (quint64 mask = 0; mask < (quint64(1) << blocks.size()); ++mask) {
            std::vector<bool> kept(blocks.size());
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                kept[i] = ((mask >> i) & 1) != 0;
            }
            mixes.push_back(kept);
        }
    } else if (!blocks.empty() && depth.drawnMixes > 0) {
        std::bernoulli_distribution coin(0.5);
        for (int i = 0; i < depth.drawnMixes; ++i) {
            std::vector<bool> kept(blocks.size());
            for (std::size_t k = 0; k < blocks.size(); ++k) {
                kept[k] = coin(random);
            }
            mixes.push_back(kept);
        }
    } else if (!blocks.empty()) {
        // With five changed blocks the three patterns are 10101, 01010 and 00000. The last one has
        // the new size but none of the new blocks.
        for (const int first : {0, 1, 2}) {
            std::vector<bool> kept(blocks.size());
            for (std::size_t k = 0; k < blocks.size(); ++k) {
                kept[k] = first < 2 && int(k % 2) == first;
            }
            mixes.push_back(kept);
        }
    }
    std::vector<qint64> sizes{all.size()};
    // The old size stands for a cut at which the blocks landed but the change of size did not.
    if (depth.bothSizes && durable.size() != all.size()) {
        sizes.push_back(durable.size());
    }
    for (const std::vector<bool> &kept : mixes) {
        for (const qint64 size : sizes) {
            QString pattern;
            for (const bool k : kept) {
                pattern += k ? QLatin1Char('1') : QLatin1Char('0');
            }
            choices.push_back(fileChoice(QStringLiteral("blocks %1 of %2 kept, size %3")
                                             .arg(pattern)
                                             .arg(blocks.size())
                                             .arg(size),
                                         mixBlocks(durable, all, blocks, kept, size)));
        }
    }

    // Different bytes only.
    std::vector<Choice> distinct;
    // Different recipes often give equal bytes, as when the mix of all blocks equals the kept
    // file. The first of them stays and the order is unchanged, so the flushed bytes remain at
    // index 0.
    for (Choice &choice : choices) {
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const Choice &c) { return c.bytes == choice.bytes; })) {
            distinct.push_back(std::move(choice));
        }
    }
    return distinct;
}

// One folder or file with unflushed changes. A state takes exactly one of its choices,
// independently of the other dimensions.
struct Dimension
{
    int node = -1;
    bool folder = false;
    std::vector<Choice> choices;
};

// The combinations to build: all lost (first choices), all kept (the folders' last choice, the
// files' second), each dimension changed alone from those two, then drawn at random.
std::vector<std::vector<int>> combinations(const std::vector<Dimension> &dimensions,
                                           const Depth &depth, std::mt19937 &random)
{
    std::vector<std::vector<int>> result;
    std::set<std::vector<int>> seen;
    // Refuses a combination already present and any beyond the limit, so the order of the calls
    // below decides which ones get in.
    const auto add = [&](std::vector<int> combination) {
        if (int(result.size()) < depth.combinations && seen.insert(combination).second) {
            result.push_back(std::move(combination));
        }
    };
    std::vector<int> lost(dimensions.size(), 0);
    std::vector<int> kept(dimensions.size());
    double total = 1;
    for (std::size_t d = 0; d < dimensions.size(); ++d) {
        const int count = int(dimensions[d].choices.size());
        // A file whose changes leave its bytes as they were may have a single choice; the minimum
        // then falls back to index 0.
        kept[d] = dimensions[d].folder ? count - 1 : std::min(1, count - 1);
        total *= count;
    }
    // The product is a double because many long lists would overflow an int. When every
    // combination fits the limit, all are listed and nothing is drawn.
    if (total <= depth.combinations) {
        std::vector<int> combination(dimensions.size(), 0);
        for (;;) {
            add(combination);
            std::size_t d = 0;
            // Counts like an odometer with the first digit fastest: two and three choices give 00,
            // 10, 01, 11, 02, 12. With no dimensions it adds one empty combination, which is the
            // state with nothing pending.
            while (d < dimensions.size() && ++combination[d] == int(dimensions[d].choices.size())) {
                combination[d++] = 0;
            }
            if (d == dimensions.size()) {
                return result;
            }
        }
    }
    add(lost);
    add(kept);
    // The neighbours of the kept state come first, so under a tight limit they can use up the room
    // before those of the lost state.
    for (const std::vector<int> &corner : {kept, lost}) {
        for (std::size_t d = 0; d < dimensions.size(); ++d) {
            for (int c = 0; c < int(dimensions[d].choices.size()); ++c) {
                std::vector<int> combination = corner;
                combination[d] = c;
                add(combination);
            }
        }
    }
    // Draws may repeat earlier combinations, so the number of attempts is bounded and the result
    // can stay below the limit.
    for (int attempt = 0; attempt < depth.combinations * 8; ++attempt) {
        std::vector<int> combination(dimensions.size());
        for (std::size_t d = 0; d < dimensions.size(); ++d) {
            combination[d] = std::uniform_int_distribution<int>(
                0, int(dimensions[d].choices.size()) - 1)(random);
        }
        add(combination);
    }
    return result;
}

// Descends from folder and adds only what its names reach: a file whose new name was lost is
// absent from the tree, whatever bytes were chosen for it. Node numbers stay out of the digest,
// and the map's sorted names fix the order in which it is fed.
void build(const Disk &disk, const std::map<int, const Choice *> &chosen,
           const std::map<int, int> &keptNames, int folder, Tree &tree, QCryptographicHash &digest)
{
    std::map<QString, int> entries = disk.durableNames.at(folder);
    if (const auto it = keptNames.find(folder); it != keptNames.end()) {
        const std::vector<Operation> &changes = disk.nameChanges.at(folder);
        // Replays only the first changes, since later ones are lost first. After creating a.tmp
        // and renaming it to a, keeping one change leaves a.tmp, and keeping two leaves a.
        for (int i = 0; i < it->second; ++i) {
            applyName(entries, changes[std::size_t(i)]);
        }
    }
    tree.folders[folder] = entries;
    for (const auto &[name, node] : entries) {
        const QByteArray encodedName = name.toUtf8();
        if (disk.isFolder(node)) {
            digest.addData(QByteArrayView("D", 1));
            digest.addData(encodedName);
            // The braces mark where a folder's entries end, so a file inside it and the same file
            // beside it feed the digest differently.
            digest.addData(QByteArrayView("{", 1));
            build(disk, chosen, keptNames, node, tree, digest);
            digest.addData(QByteArrayView("}", 1));
            continue;
        }
        // A file with no choice of its own has its flushed bytes.
        const auto it = chosen.find(node);
        const QByteArray &bytes =
            it != chosen.end() ? it->second->bytes : disk.durableBytes.at(node);
        tree.files[node] = bytes;
        digest.addData(QByteArrayView("F", 1));
        digest.addData(encodedName);
        digest.addData(QByteArray(QByteArray::number(bytes.size()) + ':'));
        digest.addData(bytes);
    }
}

void visitMoment(const Disk &disk, int moment, const Depth &depth,
                 const std::function<void(const State &)> &visit)
{
    // Seeding from the moment alone makes a moment's draws repeatable and independent of how much
    // earlier moments drew. The product wraps in 32 bits, which is harmless for a seed.
    std::mt19937 random(quint32(moment) * 2654435761u + 17);
    // Files that some choice of the folders names.
    std::set<int> named;
    for (const auto *folders : {&disk.names, &disk.durableNames}) {
        for (const auto &[folder, entries] : *folders) {
            for (const auto &[name, node] : entries) {
                named.insert(node);
            }
        }
    }
    std::vector<Dimension> dimensions;
    for (const auto &[folder, changes] : disk.nameChanges) {
        Dimension dimension{folder, true, {}};
        // One more choice than there are changes, in rising order, so index 0 loses every name
        // change and the last index keeps them all, as combinations expects.
        for (int kept = 0; kept <= int(changes.size()); ++kept) {
            Choice choice;
            choice.how = QStringLiteral("%1 of %2 name changes kept").arg(kept).arg(changes.size());
            choice.kept = kept;
            dimension.choices.push_back(std::move(choice));
        }
        dimensions.push_back(std::move(dimension));
    }
    for (const auto &[node, changes] : disk.byteChanges) {
        // A file whose unlink was flushed is in neither set of names, so its contents take up no
        // combinations.
        if (named.count(node) != 0) {
            dimensions.push_back(Dimension{
                node, false, fileChoices(disk.durableBytes.at(node), changes, depth, random)});
        }
    }
    // Distinct combinations can give the same tree, for example when a file's name is lost and
    // only its bytes differ. The set starts empty at each moment, so a state may be visited again
    // at a later one.
    std::set<QByteArray> seen;
    for (const std::vector<int> &combination : combinations(dimensions, depth, random)) {
        std::map<int, const Choice *> chosen;
        std::map<int, int> keptNames;
        QStringList how;
        for (std::size_t d = 0; d < dimensions.size(); ++d) {
            const Dimension &dimension = dimensions[d];
            const Choice &choice = dimension.choices[std::size_t(combination[d])];
            if (dimension.folder) {
                keptNames[dimension.node] = choice.kept;
            } else {
                // Points into dimensions, which must not change until build has run.
                chosen[dimension.node] = &choice;
            }
            const QString label = dimension.node == 0 ? QStringLiteral("the folder")
                                  : disk.labels.count(dimension.node) != 0
                                      ? disk.labels.at(dimension.node)
                                      : QString::number(dimension.node);
            // Passing both texts in one call keeps a percent sign in a file name from being taken
            // as a placeholder.
            how.append(QStringLiteral("%1: %2").arg(label, choice.how));
        }
        State state;
        state.moment = moment;
        state.how =
            how.isEmpty() ? QStringLiteral("everything flushed") : how.join(QStringLiteral("; "));
        QCryptographicHash digest(QCryptographicHash::Sha1);
        build(disk, chosen, keptNames, 0, state.tree, digest);
        state.digest = digest.result();
        if (seen.insert(state.digest).second) {
            // The state lives only for this call; a visitor that needs it later has to copy it.
            visit(state);
        }
    }
}

} // namespace

void forEachState(const FileTrace::Trace &trace, const Depth &depth,
                  const std::function<void(const State &)> &visit)
{
    Disk disk(trace.start);
    // Everything in the trace's start counts as flushed, so moment 0 has a single state.
    visitMoment(disk, 0, depth, visit);
    for (std::size_t i = 0; i < trace.operations.size(); ++i) {
        const Operation &operation = trace.operations[i];
        disk.apply(operation);
        // Marking a write as made changes nothing on the disk. An acknowledgement does not either,
        // but its moment is visited because a caller may demand more of the same states from then
        // on.
        if (operation.kind != Operation::Kind::Issued) {
            visitMoment(disk, int(i) + 1, depth, visit);
        }
    }
}

QString describe(const FileTrace::Trace &trace, int index)
{
    // A caller may pass a state's moment less one, which is -1 for the state before the first
    // operation.
    if (index < 0 || index >= int(trace.operations.size())) {
        return QStringLiteral("the start");
    }
    const Operation &o = trace.operations[std::size_t(index)];
    switch (o.kind) {
    case Operation::Kind::Create:
        return QStringLiteral("create %1 (node %2) in node %3")
            .arg(o.name)
            .arg(o.created)
            .arg(o.node);
    case Operation::Kind::MakeFolder:
        return QStringLiteral("make folder %1 (node %2) in node %3")
            .arg(o.name)
            .arg(o.created)
            .arg(o.node);
    case Operation::Kind::Rename:
        return QStringLiteral("rename %1 to %2 in node %3").arg(o.name, o.newName).arg(o.node);
    case Operation::Kind::Unlink:
        return QStringLiteral("unlink %1 in node %2").arg(o.name).arg(o.node);
    case Operation::Kind::Write:
        return QStringLiteral("write %1 bytes at %2 to node %3")
            .arg(o.bytes.size())
            .arg(o.offset)
            .arg(o.node);
    case Operation::Kind::Truncate:
        // The offset of a truncation is the file's new size, not a position.
        return QStringLiteral("truncate node %1 to %2").arg(o.node).arg(o.offset);
    case Operation::Kind::Flush:
        return QStringLiteral("flush node %1").arg(o.node);
    case Operation::Kind::Issued:
        return QStringLiteral("write %1 made").arg(o.write);
    case Operation::Kind::Acknowledged:
        return QStringLiteral("write %1 acknowledged").arg(o.write);
    case Operation::Kind::Unsupported:
        return QStringLiteral("unsupported: %1").arg(o.name);
    }
    return {};
}

} // namespace PowerCut
