// Feeds arbitrary bytes to the store's reader with every record adapter of the application
// registered: first to the frame scanner, then as the data file of a store that is opened,
// written to and opened again. A damaged file must give an error or a set-aside file, never a
// crash, a hang or an unbounded allocation; every value read back must be written again to the
// same bytes; and a store must always read back what it wrote after opening a damaged file.
//
// The first input byte chooses: bit 0 an encrypted store, bits 1-2 both set the whole store
// (one input in four: it touches the disk). The rest is the data file.

#include "fuzz_target.h"

#include "class_services/record_adapters.h"
#include "local_store/local_store.h"
#include "local_store/store_codec.h"
#include "record_samples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdint>

namespace {

using namespace Qt::Literals::StringLiterals;

QByteArray fuzzKey()
{
    return QByteArray(32, '\x5a');
}

const StoreCipher &cipher()
{
    static const StoreCipher c = *StoreCipher::fromKey(fuzzKey());
    return c;
}

const TypeRegistry &registry()
{
    static const TypeRegistry r = [] {
        TypeRegistry registry;
        fuzzCheck(registerRecordAdapters(registry).ok());
        return registry;
    }();
    return r;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    fuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// One record of every registered type, and the plain kinds of value.
std::vector<StoreValue> seedValues()
{
    const DateTime deletedAt = Samples::localTime(40);
    return {
        StoreValue::fromRecord(Samples::question()),
        StoreValue::fromRecord(Samples::answer()),
        StoreValue::fromRecord(Samples::options()),
        StoreValue::fromRecord(Samples::exam()),
        StoreValue::fromRecord(Samples::takenExam()),
        StoreValue::fromRecord(TimeOfDay{23, 59}),
        StoreValue::fromRecord(Samples::essay()),
        StoreValue::fromRecord(Samples::essayQuestion()),
        StoreValue::fromRecord(Samples::answeredEssay()),
        StoreValue::fromRecord(Samples::answeredEssayQuestion()),
        StoreValue::fromRecord(
            BlurMonitor({Samples::localTime(41)}, {std::chrono::milliseconds(900)})),
        StoreValue::fromRecord(Samples::suspicion()),
        StoreValue::fromRecord(Samples::faceSuspicion()),
        StoreValue::fromRecord(Samples::markedEssayQuestion()),
        StoreValue::fromRecord(Samples::markedEssay()),
        StoreValue::fromRecord(Samples::essayAssignment()),
        StoreValue::fromRecord(Samples::practice()),
        StoreValue::fromRecord(Samples::assignmentQuestion()),
        StoreValue::fromRecord(Samples::answeredAssignment()),
        StoreValue::fromRecord(Samples::answeredAssignmentQuestion()),
        StoreValue::fromRecord(Samples::markedAssignmentQuestion()),
        StoreValue::fromRecord(Samples::markedAssignment()),
        StoreValue::fromRecord(Samples::objAssignmentQuestion()),
        StoreValue::fromRecord(Samples::objAnsweredAssignmentQuestion()),
        StoreValue::fromRecord(Duration(std::chrono::milliseconds(1500))),
        StoreValue::fromRecord(RecycledExam{Samples::exam(), u"Physics"_s, deletedAt}),
        StoreValue::fromRecord(
            RecycledAssignment{Samples::essayAssignment(), u"Homework"_s, deletedAt}),
        StoreValue::fromList(
            {StoreValue::fromMap(
                 {{StoreValue::fromText(u"x"_s), StoreValue::fromDoubleList({1.5})}}),
             StoreValue::fromIntList({1, 2}), StoreValue::fromBoolList({true}),
             StoreValue::fromBytes("\x01\x02"), StoreValue::fromBigInt(StoreBigInt::fromInt(-5)),
             StoreValue::fromDateTime(Samples::localTime(42).toUtc())}),
    };
}

// Store files written with the store's own writer: one per record type (small inputs mutate
// well) and one holding them all, each plain and encrypted, for the scanner and the whole store.
void writeSeeds(const QString &folder)
{
    const std::vector<StoreValue> values = seedValues();
    for (const char flags : {'\x00', '\x01', '\x06', '\x07'}) {
        const StoreCipher *c = (flags & 1) ? &cipher() : nullptr;
        QByteArray all(1, flags);
        for (size_t i = 0; i < values.size(); ++i) {
            const QByteArray frame =
                *StoreCodec::buildFrame(StoreKey(u"key%1"_s.arg(i)), &values[i], registry(), c);
            all += frame;
            if (flags < 2) {
                fuzzWriteSeed(folder, u"value%1-%2"_s.arg(i).arg(int(flags)),
                              QByteArray(1, flags) + frame);
            }
        }
        all += *StoreCodec::buildFrame(StoreKey(quint32(7)), nullptr, registry(), c);
        fuzzWriteSeed(folder, u"all-%1"_s.arg(int(flags)), all);
    }
}

// A value read from a file is written again, read again and written again to the same bytes:
// what the store reads it can always write back (compaction, undo) without change.
void checkRewrite(const StoreValue &value)
{
    QByteArray first;
    fuzzCheck(StoreCodec::writeValue(first, value, registry()).ok());
    const std::optional<StoreValue> again = StoreCodec::readValue(first, registry());
    fuzzCheck(again.has_value());
    QByteArray second;
    fuzzCheck(StoreCodec::writeValue(second, *again, registry()).ok());
    fuzzCheck(first == second);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    initializeFuzzTarget(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const bool encrypted = data[0] & 1;
    const QByteArray file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const StoreCipher *c = encrypted ? &cipher() : nullptr;

    // The store's UTF-8 check agrees with Qt's strict decoder.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(file);
    fuzzCheck(StoreCodec::isValidUtf8(file) == !decoder.hasError());

    qint64 frames = 0;
    const StoreCodec::ScanResult scan =
        StoreCodec::scanFrames(file, registry(), c, [&](StoreCodec::ScannedFrame &&frame) {
            ++frames;
            if (frame.value) {
                checkRewrite(*frame.value);
            }
        });
    fuzzCheck(scan.validEnd >= 0 && scan.validEnd <= file.size());
    fuzzCheck(frames == scan.frameCount);

    // The same bytes as one tagged value.
    if (const std::optional<StoreValue> value = StoreCodec::readValue(file, registry())) {
        checkRewrite(*value);
    }

    if ((data[0] & 6) != 6) {
        return 0;
    }
    static QTemporaryDir dir;
    const QString dataPath = dir.path() + u"/fuzz.hive"_s;
    QFile::remove(dataPath);
    writeFile(dataPath, file);
    std::optional<StoreCipher> storeCipher;
    if (encrypted) {
        storeCipher = cipher();
    }
    {
        LocalStore local(dir.path());
        fuzzCheck(registerRecordAdapters(local.registry()).ok());
        StoreOpenResult opened = QCoro::waitFor(local.openUntyped(u"fuzz"_s, storeCipher));
        fuzzCheck(opened.ok());
        opened.store->put(u"after"_s, StoreValue::fromRecord(Samples::options()));
    } // writes and closes
    {
        LocalStore local(dir.path());
        fuzzCheck(registerRecordAdapters(local.registry()).ok());
        StoreOpenResult opened = QCoro::waitFor(local.openUntyped(u"fuzz"_s, storeCipher));
        fuzzCheck(opened.ok() && !opened.setAside);
        fuzzCheck(opened.store->getAs<Options>(u"after"_s) == Samples::options());
    }
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
        QFile::remove(dir.path() + QLatin1Char('/') + name);
    }
    return 0;
}
