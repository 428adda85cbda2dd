// Feeds arbitrary bytes to the store's reader: first to the frame scanner, then as the data
// file of a store that is opened, written to and opened again. A damaged file must give an
// error or a set-aside file, never a crash, a hang or an unbounded allocation, and a store must
// always read back what it wrote after opening a damaged file.

#include "local_store/local_store.h"
#include "local_store/store_codec.h"
#include "test_records.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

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
        registerTestRecords(registry);
        return registry;
    }();
    return r;
}

void check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Valid store files to start from, written with the store's own writer.
void writeSeeds(const QString &directory)
{
    QDir().mkpath(directory);
    const Sample sample{QStringLiteral("name"),
                        3,
                        DateTime::fromMSecsSinceEpoch(1000, true),
                        {QStringLiteral("a"), QStringLiteral("b")}};
    const std::vector<StoreValue> values{
        StoreValue::fromRecord(sample),
        StoreValue::fromRecord(Binned{sample, QStringLiteral("k"), 99}),
        StoreValue::fromList(
            {StoreValue::fromMap(
                 {{StoreValue::fromText(QStringLiteral("x")), StoreValue::fromDoubleList({1.5})}}),
             StoreValue::fromIntList({1, 2}), StoreValue::fromBoolList({true}),
             StoreValue::fromBytes("\x01\x02"), StoreValue::fromBigInt(StoreBigInt::fromInt(-5))}),
    };
    for (int encrypted = 0; encrypted < 2; ++encrypted) {
        QByteArray file(1, char(encrypted));
        for (size_t i = 0; i < values.size(); ++i) {
            file += *StoreCodec::buildFrame(StoreKey(QStringLiteral("key%1").arg(i)), &values[i],
                                            registry(), encrypted ? &cipher() : nullptr);
        }
        file += *StoreCodec::buildFrame(StoreKey(quint32(7)), nullptr, registry(),
                                        encrypted ? &cipher() : nullptr);
        writeFile(directory + QStringLiteral("/seed%1").arg(encrypted), file);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    const QByteArray seeds = qgetenv("TUNDRO_FUZZ_WRITE_SEEDS");
    if (!seeds.isEmpty()) {
        writeSeeds(QString::fromLocal8Bit(seeds));
        std::exit(0);
    }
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
    check(StoreCodec::isValidUtf8(file) == !decoder.hasError());

    qint64 frames = 0;
    const StoreCodec::ScanResult scan =
        StoreCodec::scanFrames(file, registry(), c, [&](StoreCodec::ScannedFrame &&) { ++frames; });
    check(scan.validEnd >= 0 && scan.validEnd <= file.size());
    check(frames == scan.frameCount);

    // The whole store over the same bytes (one input in four: it touches the disk).
    if ((data[0] & 6) != 6) {
        return 0;
    }
    static QTemporaryDir dir;
    const QString dataPath = dir.path() + QStringLiteral("/fuzz.hive");
    QFile::remove(dataPath);
    writeFile(dataPath, file);
    std::optional<StoreCipher> storeCipher;
    if (encrypted) {
        storeCipher = cipher();
    }
    {
        LocalStore local(dir.path());
        registerTestRecords(local.registry());
        StoreOpenResult opened =
            QCoro::waitFor(local.openUntyped(QStringLiteral("fuzz"), storeCipher));
        check(opened.ok());
        opened.store->put(QStringLiteral("after"), StoreValue::fromInt(42));
    } // writes and closes
    {
        LocalStore local(dir.path());
        registerTestRecords(local.registry());
        StoreOpenResult opened =
            QCoro::waitFor(local.openUntyped(QStringLiteral("fuzz"), storeCipher));
        check(opened.ok() && !opened.setAside);
        check(opened.store->get(QStringLiteral("after")) == StoreValue::fromInt(42));
    }
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
        QFile::remove(dir.path() + QLatin1Char('/') + name);
    }
    return 0;
}
