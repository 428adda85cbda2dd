// Opening a store of 5,000 records of about 4 KB (plain and encrypted) against its floor:
// reading the same bytes and computing their CRC-32 (and, for the encrypted store, decrypting
// what the open decrypts of each value: its first and its last block, for the value's kind and
// its padding); beside it the first full listing of the opened store (its values decoded).
// Writing into an encrypted store until the write is acknowledged (on disk): one 50 KB put, and
// a burst of 100 small puts queued together, each against its floor: the same frames built, the
// bytes appended to a file and flushed to disk once. The slowest put acknowledged while a store
// of 10,000 records is compacted, beside a put without a compaction. Plain stores of 1,000,
// 10,000 and 50,000 records: the open and the first full listing against reading and
// checksumming the same file. Encrypted stores of 10,000 and 50,000 records: the peak resident
// memory of a process that opens one and lists every record, against the file's size. Prints the
// figures; never fails.

#include "../support/ratio_reporter.h"
#include "../support/require_ok.h"
#include "../support/resident_memory.h"

#include "db_services/keyed_store_service.h"
#include "files/disk_flush.h"
#include "local_store/local_store.h"
#include "local_store/store_codec.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int recordCount = 5000;

// Shaped like an exam: a few fields and a list of questions whose texts are rich-text JSON.
struct BenchQuestion
{
    QString text;
    QStringList options;
    qint64 score = 0;
};

struct BenchRecord
{
    QString name;
    qint64 duration = 0;
    DateTime createdAt;
    QList<BenchQuestion> questions;
};

void registerBenchRecords(TypeRegistry &registry)
{
    requireOk(registry.registerRecord<BenchQuestion>(
        1, QStringLiteral("BenchQuestion"),
        [](RecordWriter &w, const BenchQuestion &q) {
            w.write(0, q.text);
            w.write(1, q.options);
            w.write(2, q.score);
        },
        [](RecordReader &r) -> std::optional<BenchQuestion> {
            BenchQuestion q;
            q.text = r.required<QString>(0);
            q.options = r.required<QStringList>(1);
            q.score = r.required<qint64>(2);
            return r.ok() ? std::optional(q) : std::nullopt;
        }));
    requireOk(registry.registerRecord<BenchRecord>(
        4, QStringLiteral("BenchRecord"),
        [](RecordWriter &w, const BenchRecord &e) {
            w.write(0, e.name);
            w.write(1, e.duration);
            w.write(2, e.createdAt);
            w.write(3, e.questions);
        },
        [](RecordReader &r) -> std::optional<BenchRecord> {
            BenchRecord e;
            e.name = r.required<QString>(0);
            e.duration = r.required<qint64>(1);
            e.createdAt = r.required<DateTime>(2);
            e.questions = r.required<QList<BenchQuestion>>(3);
            return r.ok() ? std::optional(e) : std::nullopt;
        }));
}

QString richText(int seed, int characters)
{
    QString words;
    while (words.size() < characters) {
        words += QStringLiteral("Solve x\u00b2 + %1x = 0 and explain each step. ").arg(seed++ % 97);
    }
    return QStringLiteral("[{\"insert\":\"") + words.left(characters) + QStringLiteral("\\n\"}]");
}

BenchRecord makeRecord(int i, int textSize)
{
    BenchRecord record;
    record.name = QStringLiteral("Exam %1").arg(i);
    record.duration = 60;
    record.createdAt = DateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i, false);
    for (int q = 0; q < 5; ++q) {
        BenchQuestion question;
        question.text = richText(i + q, textSize);
        for (int o = 0; o < 5; ++o) {
            question.options << richText(o, 40);
        }
        question.score = 2;
        record.questions.append(question);
    }
    return record;
}

const QByteArray &benchKey()
{
    static const QByteArray key = StoreCipher::generateKey();
    return key;
}

// A directory holding the two stores, written once.
class Fixture
{
public:
    static Fixture &instance()
    {
        static Fixture fixture;
        return fixture;
    }

    QString directory() const { return m_dir.path(); }
    QString file(const char *name) const
    {
        return m_dir.path() + QLatin1Char('/') + QLatin1String(name);
    }

private:
    Fixture()
    {
        LocalStore local(m_dir.path());
        registerBenchRecords(local.registry());
        for (bool encrypted : {false, true}) {
            std::optional<StoreCipher> cipher;
            if (encrypted) {
                cipher = StoreCipher::fromKey(benchKey());
            }
            const QString name = encrypted ? QStringLiteral("encrypted") : QStringLiteral("plain");
            Store *store = QCoro::waitFor(local.open<BenchRecord>(name, cipher)).store;
            std::vector<std::pair<StoreKey, StoreValue>> entries;
            for (int i = 0; i < recordCount; ++i) {
                entries.emplace_back(QStringLiteral("exam-%1").arg(i),
                                     StoreValue::fromRecord(makeRecord(i, 480)));
            }
            requireOk(QCoro::waitFor(store->putAll(std::move(entries))));
        }
    }

    QTemporaryDir m_dir;
};

// Reads the whole file into one buffer, as opening a store does.
QByteArray readWhole(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QByteArray bytes(qsizetype(QFile(path).size()), Qt::Uninitialized);
    qint64 got = 0;
    while (fd >= 0 && got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(got));
        if (n <= 0) {
            break;
        }
        got += n;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    bytes.truncate(got);
    return bytes;
}

void openStore(benchmark::State &state, bool encrypted)
{
    Fixture &fixture = Fixture::instance();
    std::optional<StoreCipher> cipher;
    if (encrypted) {
        cipher = StoreCipher::fromKey(benchKey());
    }
    const QString name = encrypted ? QStringLiteral("encrypted") : QStringLiteral("plain");
    for (auto _ : state) {
        auto local = std::make_unique<LocalStore>(fixture.directory());
        registerBenchRecords(local->registry());
        StoreOpenResult opened = QCoro::waitFor(local->open<BenchRecord>(name, cipher));
        if (!opened || opened.store->size() != recordCount) {
            state.SkipWithError("the store did not open");
            return;
        }
        state.PauseTiming(); // closing and freeing is not part of opening
        local.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(
        state.iterations() *
        QFile(fixture.file(encrypted ? "encrypted.hive" : "plain.hive")).size());
}

// The first full listing of a store just opened: every value as a record.
void firstListing(benchmark::State &state, bool encrypted)
{
    Fixture &fixture = Fixture::instance();
    std::optional<StoreCipher> cipher;
    if (encrypted) {
        cipher = StoreCipher::fromKey(benchKey());
    }
    const QString name = encrypted ? QStringLiteral("encrypted") : QStringLiteral("plain");
    for (auto _ : state) {
        state.PauseTiming();
        auto local = std::make_unique<LocalStore>(fixture.directory());
        registerBenchRecords(local->registry());
        Store *store = QCoro::waitFor(local->open<BenchRecord>(name, cipher)).store;
        state.ResumeTiming();
        if (!store || store->valuesAs<BenchRecord>().size() != recordCount) {
            state.SkipWithError("the store did not list its records");
            return;
        }
        state.PauseTiming();
        local.reset();
        state.ResumeTiming();
    }
}

// Reading the bytes and checking every frame's CRC-32; for the encrypted store also what the
// open decrypts of each value and no more: its last block (for the padding) and its first (for
// the value's kind), each under the block before it, with the key set up once.
void openFloor(benchmark::State &state, bool encrypted)
{
    Fixture &fixture = Fixture::instance();
    const QString path = fixture.file(encrypted ? "encrypted.hive" : "plain.hive");
    const auto cipher = StoreCipher::fromKey(benchKey());
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char *>(benchKey().constData()), nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    constexpr int block = StoreCipher::blockSize;
    unsigned char plain[2 * block];
    const auto decryptBlock = [context](const unsigned char *previous, unsigned char *out) {
        int written = 0;
        return EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, previous) == 1 &&
               EVP_DecryptUpdate(context, out, &written, previous + block, block) == 1 &&
               written == block;
    };
    for (auto _ : state) {
        const QByteArray bytes = readWhole(path);
        const quint32 seed = encrypted ? cipher->keyChecksum() : 0;
        qint64 offset = 0;
        quint32 sum = 0;
        while (offset + 8 <= bytes.size()) {
            const qint64 length = qFromLittleEndian<quint32>(bytes.constData() + offset);
            sum ^= storeCrc32(QByteArrayView(bytes).sliced(offset, length - 4), seed);
            if (encrypted) {
                // Key kind, length byte and key text, then IV and ciphertext.
                const qint64 keyLength = 2 + quint8(bytes[offset + 5]);
                const auto *iv = reinterpret_cast<const unsigned char *>(bytes.constData()) +
                                 offset + 4 + keyLength;
                const qint64 cipherLength = length - 8 - keyLength - block;
                if (!decryptBlock(iv + cipherLength - block, plain + block) ||
                    plain[2 * block - 1] < 1 || plain[2 * block - 1] > block ||
                    !decryptBlock(iv, plain)) {
                    state.SkipWithError("the floor could not decrypt a value");
                    break;
                }
                sum ^= plain[0];
            }
            offset += length;
        }
        benchmark::DoNotOptimize(sum);
    }
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

Store *openAutosave(LocalStore &local)
{
    registerBenchRecords(local.registry());
    return QCoro::waitFor(local.open<BenchRecord>(QStringLiteral("autosave"),
                                                  StoreCipher::fromKey(benchKey())))
        .store;
}

// An answer as the exam runners autosave it: a short rich-text document.
StoreValue smallAnswer(int i)
{
    BenchRecord record;
    record.name = QStringLiteral("Answer %1").arg(i);
    record.createdAt = DateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i, false);
    BenchQuestion answer;
    answer.text = richText(i, 120);
    record.questions.append(answer);
    return StoreValue::fromRecord(record);
}

QString burstKey(qint64 round, int i)
{
    return QStringLiteral("answer %1-%2").arg(round).arg(i);
}

void put50k(benchmark::State &state)
{
    QTemporaryDir dir;
    LocalStore local(dir.path());
    Store *store = openAutosave(local);
    const StoreValue value = StoreValue::fromRecord(makeRecord(1, 10'000)); // about 50 KB
    for (auto _ : state) {
        const StoreResult result = QCoro::waitFor(store->put(QStringLiteral("attempt"), value));
        if (!result) {
            state.SkipWithError("the put failed");
            return;
        }
    }
}

void burst100(benchmark::State &state)
{
    QTemporaryDir dir;
    LocalStore local(dir.path());
    Store *store = openAutosave(local);
    // The answers are the caller's, made before the burst, as the floor's are.
    std::vector<StoreValue> values;
    for (int i = 0; i < 100; ++i) {
        values.push_back(smallAnswer(i));
    }
    qint64 round = 0;
    for (auto _ : state) {
        std::vector<QCoro::Task<StoreResult>> writes;
        writes.reserve(100);
        for (int i = 0; i < 100; ++i) {
            writes.push_back(store->put(burstKey(round, i), values[size_t(i)]));
        }
        // Awaited as a caller awaits them, in one coroutine, rather than each in an event loop
        // of its own.
        const auto all = [](std::vector<QCoro::Task<StoreResult>> tasks) -> QCoro::Task<bool> {
            for (QCoro::Task<StoreResult> &task : tasks) {
                if (!(co_await std::move(task))) {
                    co_return false;
                }
            }
            co_return true;
        };
        if (!QCoro::waitFor(all(std::move(writes)))) {
            state.SkipWithError("a put failed");
            return;
        }
        ++round;
    }
}

// Appending bytes to a file in the same folder and flushing them to disk once.
void writeAndFlush(benchmark::State &state, const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("floor")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    for (auto _ : state) {
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
            !DiskFlush::flush(fd, DiskFlush::Scope::Data)) {
            state.SkipWithError("the floor write failed");
            break;
        }
    }
    ::close(fd);
}

// The frames the puts above append, built as the store builds them.
QByteArray encryptedFrame(const QString &key, const StoreValue &value, const TypeRegistry &registry)
{
    const auto cipher = StoreCipher::fromKey(benchKey());
    return StoreCodec::buildFrame(StoreKey(key), &value, registry, &*cipher).value_or(QByteArray());
}

void floor50k(benchmark::State &state)
{
    TypeRegistry registry;
    registerBenchRecords(registry);
    writeAndFlush(state, encryptedFrame(QStringLiteral("attempt"),
                                        StoreValue::fromRecord(makeRecord(1, 10'000)), registry));
}

// Building the 100 frames as the store builds them, appending them to a file in one write and
// flushing it to disk once.
void floorBurst100(benchmark::State &state)
{
    TypeRegistry registry;
    registerBenchRecords(registry);
    const auto cipher = StoreCipher::fromKey(benchKey());
    std::vector<StoreValue> values;
    for (int i = 0; i < 100; ++i) {
        values.push_back(smallAnswer(i));
    }
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("floor")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    qint64 round = 0;
    for (auto _ : state) {
        QByteArray frames;
        for (int i = 0; i < 100; ++i) {
            frames += StoreCodec::buildFrame(StoreKey(burstKey(round, i)), &values[size_t(i)],
                                             registry, &*cipher)
                          .value_or(QByteArray());
        }
        if (::write(fd, frames.constData(), size_t(frames.size())) != frames.size() ||
            !DiskFlush::flush(fd, DiskFlush::Scope::Data)) {
            state.SkipWithError("the floor write failed");
            break;
        }
        ++round;
    }
    ::close(fd);
}

// A store of 10,000 records with enough replacements to start a compaction; then puts, each
// awaited, until the compaction has ended. Gives the slowest put and how many were made.
struct CompactionRun
{
    double slowestPutMs = 0;
    double typicalPutMs = 0; // the median put with no compaction under way
    int putsDuring = 0;
    double compactionMs = 0;
};

CompactionRun runCompaction()
{
    CompactionRun run;
    QTemporaryDir dir;
    LocalStore local(dir.path());
    registerBenchRecords(local.registry());
    Store *store = QCoro::waitFor(local.open<BenchRecord>(QStringLiteral("big"))).store;
    if (!store) {
        return run;
    }
    constexpr int records = 10'000;
    std::vector<std::pair<StoreKey, StoreValue>> entries;
    for (int i = 0; i < records; ++i) {
        entries.emplace_back(QStringLiteral("exam-%1").arg(i),
                             StoreValue::fromRecord(makeRecord(i, 200)));
    }
    requireOk(QCoro::waitFor(store->putAll(entries)));
    // What the benchmarks before this one left for the disk to write goes first: the figure is
    // the store's, not a flush that waits behind their files.
    ::sync();
    using Clock = std::chrono::steady_clock;
    const auto timedPut = [store](int i) {
        const auto start = Clock::now();
        requireOk(QCoro::waitFor(store->put(QStringLiteral("exam-%1").arg(i),
                                            StoreValue::fromRecord(makeRecord(i, 200)))));
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> typical;
    for (int i = 0; i < 50; ++i) {
        typical.push_back(timedPut(i));
    }
    std::sort(typical.begin(), typical.end());
    run.typicalPutMs = typical[typical.size() / 2];
    // More than 15 % of the live records replaced: the write of the last starts a compaction.
    std::vector<std::pair<StoreKey, StoreValue>> replaced(entries.begin(),
                                                          entries.begin() + records / 6);
    requireOk(QCoro::waitFor(store->putAll(std::move(replaced))));
    const auto start = Clock::now();
    int i = 0;
    while (store->deletedEntryCount() > records / 10 &&
           Clock::now() - start < std::chrono::seconds(30)) {
        run.slowestPutMs = std::max(run.slowestPutMs, timedPut(i++ % records));
        ++run.putsDuring;
    }
    run.compactionMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return run;
}

// A store of count records written straight as its frames (encrypted with cipher when given),
// so that writing it keeps nothing in memory; its file's size.
qint64 writeStoreFile(const QString &directory, const QString &name, int count,
                      const StoreCipher *cipher = nullptr)
{
    TypeRegistry registry;
    registerBenchRecords(registry);
    QFile file(directory + QLatin1Char('/') + name + QStringLiteral(".hive"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const StoreValue value = StoreValue::fromRecord(makeRecord(i, 480));
        const std::optional<QByteArray> frame = StoreCodec::buildFrame(
            StoreKey(QStringLiteral("exam-%1").arg(i)), &value, registry, cipher);
        if (!frame || file.write(*frame) != frame->size()) {
            return 0;
        }
    }
    file.close();
    return file.size();
}

struct ScaleFigures
{
    int records = 0;
    qint64 fileBytes = 0;
    double floorMs = 0;
    double openMs = 0;
    double listingMs = 0;
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Reads the file and checks every frame's CRC-32, as opening must.
void readAndCheck(const QString &path)
{
    const QByteArray bytes = readWhole(path);
    qint64 offset = 0;
    quint32 sum = 0;
    while (offset + 8 <= bytes.size()) {
        const qint64 length = qFromLittleEndian<quint32>(bytes.constData() + offset);
        sum ^= storeCrc32(QByteArrayView(bytes).sliced(offset, length - 4), 0);
        offset += length;
    }
    benchmark::DoNotOptimize(sum);
}

ScaleFigures measureScale(int records)
{
    ScaleFigures figures;
    figures.records = records;
    QTemporaryDir dir;
    const QString name = QStringLiteral("scale");
    figures.fileBytes = writeStoreFile(dir.path(), name, records);
    const QString path = dir.filePath(name + QStringLiteral(".hive"));
    if (figures.fileBytes <= 0) {
        return figures;
    }
    ::sync();
    // Turns of the floor, the open and the listing (three, one for the largest store, whose
    // turn takes seconds); each figure is the middle one.
    const int turns = records >= 50000 ? 1 : 3;
    std::vector<double> floors;
    std::vector<double> opens;
    std::vector<double> listings;
    for (int turn = 0; turn < turns; ++turn) {
        auto start = std::chrono::steady_clock::now();
        readAndCheck(path);
        floors.push_back(msSince(start));

        auto local = std::make_unique<LocalStore>(dir.path());
        registerBenchRecords(local->registry());
        start = std::chrono::steady_clock::now();
        Store *store = QCoro::waitFor(local->open<BenchRecord>(name)).store;
        opens.push_back(msSince(start));
        if (!store || store->size() != records) {
            return ScaleFigures{records, figures.fileBytes};
        }
        start = std::chrono::steady_clock::now();
        {
            const QList<BenchRecord> listed = store->valuesAs<BenchRecord>();
            listings.push_back(msSince(start));
            if (listed.size() != records) {
                return ScaleFigures{records, figures.fileBytes};
            }
        }
        local.reset();
    }
    figures.floorMs = median(floors);
    figures.openMs = median(opens);
    figures.listingMs = median(listings);
    return figures;
}

void printScale(const ScaleFigures &f)
{
    const double mb = 1024.0 * 1024.0;
    std::printf("local_store: %d records (a file of %.1f MB): read and checksum = %.1f ms, open = "
                "%.1f ms, first full listing = %.1f ms\n",
                f.records, double(f.fileBytes) / mb, f.floorMs, f.openMs, f.listingMs);
    const QByteArray prefix = QStringLiteral("local_store: %1 records: ").arg(f.records).toUtf8();
    printRatioAgainstAim(QByteArray(prefix + "open / read and checksum").constData(), f.openMs,
                         f.floorMs, 2);
    if (f.floorMs > 0 && f.listingMs > 0) {
        std::printf("%sfirst full listing / read and checksum = %.2fx\n", prefix.constData(),
                    f.listingMs / f.floorMs);
    }
}

// The peak memory of a full listing is measured in a process of its own (this program, started
// with listingPeakOption), so that nothing the benchmarks before it allocated and freed stands in
// for it: the process opens the encrypted store, reads every record in key order and reports its
// resident memory before the open and its peak after the listing.
constexpr char listingPeakOption[] = "--listing-peak";
const QString listingStoreName = QStringLiteral("listed");

// How the listing process treats the records it reads.
enum class Listed {
    LetGo, // looked at and let go, one after the other: the memory the store itself needs
    Kept,  // every record kept whole, with its key, as the list pages keep theirs
};

QString keyFilePath(const QString &directory)
{
    return directory + QStringLiteral("/bench-key");
}

// The listing process: prints "listing-peak <before> <after open> <peak> <reset>" (KB; reset is
// 1 when the peak could be started anew before the open, so that it is the listing's alone).
int runListingPeak(const QString &directory, Listed listed)
{
    QFile keyFile(keyFilePath(directory));
    const std::optional<StoreCipher> cipher =
        keyFile.open(QIODevice::ReadOnly) ? StoreCipher::fromKey(keyFile.readAll()) : std::nullopt;
    if (!cipher) {
        std::printf("listing-peak failed: no key\n");
        return 1;
    }
    LocalStore local(directory);
    registerBenchRecords(local.registry());
    const bool reset = resetPeakMemory();
    const qint64 before = statusKilobytes("VmRSS");
    Store *store = QCoro::waitFor(local.open<BenchRecord>(listingStoreName, cipher)).store;
    const qint64 opened = statusKilobytes("VmRSS");
    qint64 seen = 0;
    if (store && listed == Listed::Kept) {
        const QList<std::pair<QString, BenchRecord>> all =
            KeyedStoreService<BenchRecord>(store).entries();
        seen = all.size();
    } else if (store) {
        for (const StoreKey &key : store->keys()) {
            const StoreValue value = store->get(key);
            if (const BenchRecord *record = value.recordPtr<BenchRecord>()) {
                seen += record->questions.isEmpty() ? 0 : 1;
            }
        }
    }
    const qint64 peak = statusKilobytes("VmHWM");
    if (!store || seen != store->size()) {
        std::printf("listing-peak failed: the store did not list its records\n");
        return 1;
    }
    std::printf("listing-peak %lld %lld %lld %d\n", static_cast<long long>(before),
                static_cast<long long>(opened), static_cast<long long>(peak), reset ? 1 : 0);
    return 0;
}

struct ListingPeak
{
    qint64 fileBytes = 0;
    double openedKb = -1; // resident memory the open added
    double peakKb = -1;   // resident memory added at the peak of the open and the listing
};

ListingPeak measureListingPeak(const QString &directory, qint64 fileBytes, Listed listed)
{
    ListingPeak figures{fileBytes};
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(listingPeakOption), directory,
                   listed == Listed::Kept ? QStringLiteral("kept") : QStringLiteral("let-go")});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return figures;
    }
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype at = output.indexOf("listing-peak ");
    const QList<QByteArray> words = output.mid(at + 13).split('\n').value(0).split(' ');
    if (at < 0 || words.size() != 4 || words.at(0) == "failed") {
        std::printf("local_store: the listing process failed: %s\n", output.constData());
        return figures;
    }
    const double before = words.at(0).toDouble();
    figures.openedKb = words.at(1).toDouble() - before;
    figures.peakKb = words.at(2).toDouble() - before;
    if (words.at(3) != "1") {
        std::printf("local_store: the peak could not be started anew before the open (no "
                    "/proc/self/clear_refs); it counts from the process's start\n");
    }
    return figures;
}

// An encrypted store of records, written once, and the peak memory of its full listing against
// the file's size; with keptToo, also the peak when every listed record is kept.
void printListingPeak(int records, bool keptToo)
{
    QTemporaryDir dir;
    const auto cipher = StoreCipher::fromKey(benchKey());
    QFile keyFile(keyFilePath(dir.path()));
    if (!cipher || !keyFile.open(QIODevice::WriteOnly) || keyFile.write(benchKey()) != 32) {
        std::printf("local_store: %d encrypted records: memory not measured\n", records);
        return;
    }
    keyFile.close();
    const qint64 fileBytes = writeStoreFile(dir.path(), listingStoreName, records, &*cipher);
    ::sync();
    const ListingPeak letGo = measureListingPeak(dir.path(), fileBytes, Listed::LetGo);
    const double mb = 1024.0 * 1024.0;
    std::printf("local_store: %d encrypted records (a file of %.1f MB): the open adds %.1f MB of "
                "resident memory, its peak while every record is listed %.1f MB\n",
                records, double(fileBytes) / mb, letGo.openedKb / 1024, letGo.peakKb / 1024);
    printRatioAgainstAim(
        QStringLiteral("local_store: %1 encrypted records: peak memory of a full listing / the "
                       "file")
            .arg(records)
            .toUtf8()
            .constData(),
        letGo.peakKb * 1024, double(fileBytes), 1.5);
    if (keptToo) {
        const ListingPeak kept = measureListingPeak(dir.path(), fileBytes, Listed::Kept);
        if (kept.peakKb > 0) {
            std::printf(
                "local_store: %d encrypted records: beside it, with every record kept whole "
                "as the list pages keep theirs, the peak is %.2fx the file (the records' "
                "texts are UTF-16 in memory, UTF-8 in the file)\n",
                records, kept.peakKb * 1024 / double(fileBytes));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tundro.store.debug=false"));
    if (argc == 4 && QByteArray(argv[1]) == listingPeakOption) {
        return runListingPeak(QString::fromLocal8Bit(argv[2]),
                              QByteArray(argv[3]) == "kept" ? Listed::Kept : Listed::LetGo);
    }
    benchmark::RegisterBenchmark("local_store/open_plain", openStore, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("local_store/floor_plain_read_crc", openFloor, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("local_store/first_listing_plain", firstListing, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("local_store/open_encrypted", openStore, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("local_store/floor_encrypted_read_crc_decrypt", openFloor, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("local_store/first_listing_encrypted", firstListing, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("local_store/put_50k_encrypted", put50k)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("local_store/floor_50k_write_flush", floor50k)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("local_store/burst_100_small_puts_encrypted", burst100)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("local_store/floor_burst_write_flush", floorBurst100)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto report = [&](const char *what, const char *work, const char *floor, double aim) {
        printRatioAgainstAim(what, reporter.times[work], reporter.times[floor], aim);
    };
    report("local_store: open plain / floor", "local_store/open_plain",
           "local_store/floor_plain_read_crc", 2);
    std::printf("local_store: beside it, the first full listing of the plain store = %.2f ms\n",
                reporter.times["local_store/first_listing_plain"]);
    report("local_store: open encrypted / floor", "local_store/open_encrypted",
           "local_store/floor_encrypted_read_crc_decrypt", 2);
    std::printf("local_store: beside it, the first full listing of the encrypted store = %.2f "
                "ms\n",
                reporter.times["local_store/first_listing_encrypted"]);
    report("local_store: 50 KB encrypted put, acknowledged on disk / its bytes written and "
           "flushed",
           "local_store/put_50k_encrypted", "local_store/floor_50k_write_flush", 2);
    report("local_store: burst of 100 small puts, acknowledged on disk / their frames built, "
           "written and flushed once",
           "local_store/burst_100_small_puts_encrypted", "local_store/floor_burst_write_flush", 2);
    const CompactionRun compaction = runCompaction();
    std::printf("local_store: compaction of 10,000 records took %.1f ms; %d puts were acknowledged "
                "meanwhile; a put without a compaction takes %.2f ms\n",
                compaction.compactionMs, compaction.putsDuring, compaction.typicalPutMs);
    printTimeAgainstAim("local_store: slowest put during the compaction", compaction.slowestPutMs,
                        5);
    for (const int records : {1000, 10000, 50000}) {
        printScale(measureScale(records));
    }
    printListingPeak(10000, true);
    printListingPeak(50000, false);
    benchmark::Shutdown();
    return 0;
}
