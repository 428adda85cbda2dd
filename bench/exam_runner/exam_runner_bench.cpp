// One autosave of the exam runner: an answer of a 100-question exam with ten pictures (of 200 KB:
// a 2 MB attempt; of 1 MB: a 10 MB attempt) put into the encrypted in-progress store, against
// its floor in the same run. The store keeps the exam content once, so an autosave writes the
// answers and the attempt's state.
// - The part the event loop waits for (the runner does not await its puts; the write and the
//   flush run on the store's worker): aim under 2 ms for both attempts.
// - The whole autosave, acknowledged on disk, against encrypting (AES-256-CBC) as many bytes as
//   it writes, writing them at the end of a file and flushing it with fdatasync: aim within 2x.
//   The store compacts its file once more than 60 replaced frames make up over 15% of its
//   entries, so every so many autosaves also copy the live frames (the whole attempt) into a
//   new file; a second floor adds that copy, written and flushed, at the same period.
// - The in-progress file over 300 autosaves, compactions included, against the attempt's own
//   size (the attempt written whole once): aim under 3x.
// Prints the figures against their aims; never fails.

#include "../support/ratio_reporter.h"
#include "../support/require_ok.h"

#include "class_services/record_adapters.h"
#include "class_services/taken_exam.h"
#include "large_screens/taking_tests/new_attempt.h"
#include "local_store/local_store.h"
#include "local_store/store_codec.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr int questionCount = 100;
constexpr int pictureCount = 10;

QString richText(const QString &text)
{
    return QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(text);
}

// An attempt as the runner holds it, answered halfway.
TakenExam makeAttempt(qsizetype pictureBytes)
{
    Exam exam;
    exam.name = QStringLiteral("Physics 1");
    exam.id = QStringLiteral("exam-1");
    exam.type = QStringLiteral("downloaded");
    for (int i = 0; i < questionCount; ++i) {
        Question q;
        q.question = richText(QStringLiteral("Question %1: a ball is thrown upwards at %1 m/s; "
                                             "how high does it rise before it falls back?")
                                  .arg(i));
        q.options = Options{
            richText(QStringLiteral("%1 m").arg(i)), richText(QStringLiteral("%1 m").arg(i * 2)),
            richText(QStringLiteral("%1 m").arg(i * 3)),
            richText(QStringLiteral("%1 m").arg(i * 4)), QStringLiteral("[{\"insert\":\"\\n\"}]")};
        q.correctanswer = QStringLiteral("B");
        q.iscomplete = true;
        if (i % (questionCount / pictureCount) == 0) {
            QByteArray picture(pictureBytes, Qt::Uninitialized);
            QRandomGenerator generator(quint32(i + 1));
            generator.fillRange(reinterpret_cast<quint32 *>(picture.data()),
                                picture.size() / qsizetype(sizeof(quint32)));
            q.image = picture;
        }
        exam.questions.append(q);
    }
    TakenExam attempt = convertAttempt(exam, QStringLiteral("S-17"), QStringLiteral("Ada Obi"),
                                       DateTime::fromMSecsSinceEpoch(1'780'000'000'000, false));
    for (int i = 0; i < questionCount / 2; ++i) {
        attempt.answers[i].useranswer = QStringLiteral("C");
        attempt.answers[i].isanswered = true;
    }
    return attempt;
}

const QByteArray &benchKey()
{
    static const QByteArray key = LocalStore::generateSecureKey();
    return key;
}

// The two attempts, by their size in MB.
qsizetype pictureBytesOf(int megabytes)
{
    return qsizetype(megabytes) * 1024 * 1024 / pictureCount;
}

// What the runs below found, by attempt size: the bytes one autosave appends, and the attempt's
// own size (its frame when written whole).
std::map<int, qint64> g_autosaveBytes;
std::map<int, qint64> g_attemptBytes;
// How many autosaves make one compaction, by attempt size (0 when none ran).
std::map<int, qint64> g_compactionPeriod;

struct OpenStore
{
    QTemporaryDir dir;
    std::unique_ptr<LocalStore> local;
    Store *store = nullptr;
};

std::unique_ptr<OpenStore> openPending(benchmark::State &state)
{
    auto open = std::make_unique<OpenStore>();
    open->local = std::make_unique<LocalStore>(open->dir.path());
    if (!registerRecordAdapters(open->local->registry()).ok()) {
        state.SkipWithError("the record adapters did not register");
        return nullptr;
    }
    open->store =
        QCoro::waitFor(open->local->open<TakenExam>(QStringLiteral("pending_full_submissions"),
                                                    StoreCipher::fromKey(benchKey())))
            .store;
    if (!open->store) {
        state.SkipWithError("the store did not open");
        return nullptr;
    }
    return open;
}

// As a key press does: the attempt read back from the store, one answer changed.
TakenExam nextAnswer(Store *store, int &answer)
{
    TakenExam attempt = *store->getAs<TakenExam>(QStringLiteral("exam-1"));
    Answer &changed = attempt.answers[answer++ % questionCount];
    changed.useranswer =
        changed.useranswer == QLatin1String("A") ? QStringLiteral("D") : QStringLiteral("A");
    changed.isanswered = true;
    return attempt;
}

void autosave(benchmark::State &state, int megabytes)
{
    auto open = openPending(state);
    if (!open) {
        return;
    }
    Store *store = open->store;
    const TakenExam first = makeAttempt(pictureBytesOf(megabytes));
    {
        TypeRegistry registry;
        (void)registerRecordAdapters(registry);
        const StoreValue whole = StoreValue::fromRecord(first);
        const auto cipher = StoreCipher::fromKey(benchKey());
        g_attemptBytes[megabytes] =
            StoreCodec::buildFrame(StoreKey(QStringLiteral("exam-1")), &whole, registry, &*cipher)
                .value_or(QByteArray())
                .size();
    }
    requireOk(QCoro::waitFor(store->put(QStringLiteral("exam-1"), StoreValue::fromRecord(first))));
    const QString file = store->filePath();
    int answer = 0;
    {
        const qint64 before = QFile(file).size();
        requireOk(QCoro::waitFor(store->put(QStringLiteral("exam-1"),
                                            StoreValue::fromRecord(nextAnswer(store, answer)))));
        g_autosaveBytes[megabytes] = QFile(file).size() - before;
    }
    qint64 compactions = 0;
    for (auto _ : state) {
        const qint64 replaced = store->deletedEntryCount();
        const StoreResult result = QCoro::waitFor(store->put(
            QStringLiteral("exam-1"), StoreValue::fromRecord(nextAnswer(store, answer))));
        if (!result) {
            state.SkipWithError("the put failed");
            return;
        }
        if (store->deletedEntryCount() < replaced) {
            ++compactions;
        }
    }
    g_compactionPeriod[megabytes] = compactions > 0 ? qint64(state.iterations()) / compactions : 0;
    state.SetBytesProcessed(state.iterations() * g_autosaveBytes[megabytes]);
}

// The part of one autosave that the event loop waits for: put() itself; the write and its flush
// run on the store's worker.
void autosaveOnTheEventLoop(benchmark::State &state, int megabytes)
{
    auto open = openPending(state);
    if (!open) {
        return;
    }
    Store *store = open->store;
    requireOk(QCoro::waitFor(store->put(
        QStringLiteral("exam-1"), StoreValue::fromRecord(makeAttempt(pictureBytesOf(megabytes))))));
    int answer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const TakenExam attempt = nextAnswer(store, answer);
        state.ResumeTiming();
        QCoro::Task<StoreResult> written =
            store->put(QStringLiteral("exam-1"), StoreValue::fromRecord(attempt));
        state.PauseTiming();
        requireOk(QCoro::waitFor(std::move(written)));
        state.ResumeTiming();
    }
}

// Encrypts plain into cipher with AES-256-CBC under a fresh IV, as the store encrypts a frame.
int encryptInto(EVP_CIPHER_CTX *context, unsigned char *iv, const QByteArray &plain,
                QByteArray &cipher)
{
    iv[0]++;
    int out = 0;
    auto *target = reinterpret_cast<unsigned char *>(cipher.data());
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char *>(benchKey().constData()), iv);
    EVP_EncryptUpdate(context, target, &out,
                      reinterpret_cast<const unsigned char *>(plain.constData()),
                      int(plain.size()));
    int total = out;
    EVP_EncryptFinal_ex(context, target + total, &out);
    return total + out;
}

// Encrypting as many bytes as one autosave writes, writing them at the end of a file and flushing
// it to disk, as the store writes and flushes a batch.
void floorWriteAndFlush(benchmark::State &state, int megabytes)
{
    const qint64 bytes = g_autosaveBytes[megabytes];
    if (bytes <= 0) {
        state.SkipWithError("the autosave did not run first");
        return;
    }
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("floor")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("the file did not open");
        return;
    }
    QByteArray plain(std::max<qint64>(bytes - 16 - 16, 1), 'x');
    QByteArray cipher(bytes + 32, Qt::Uninitialized);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    unsigned char iv[16] = {};
    off_t end = 0;
    for (auto _ : state) {
        const int total = encryptInto(context, iv, plain, cipher);
        qint64 written = 0;
        while (written < total) {
            const ssize_t n =
                ::pwrite(fd, cipher.constData() + written, size_t(total - written), end + written);
            if (n <= 0) {
                state.SkipWithError("the write failed");
                break;
            }
            written += n;
        }
        end += written;
        if (::fdatasync(fd) != 0) {
            state.SkipWithError("the flush failed");
            break;
        }
    }
    EVP_CIPHER_CTX_free(context);
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The floor above, and at the store's compaction period the compaction's own writing: the
// attempt's bytes (its live frames) copied into a new file 64 KB at a time, flushed, and put in
// place of the old file, whose blocks are then freed.
void floorWithCompaction(benchmark::State &state, int megabytes)
{
    const qint64 bytes = g_autosaveBytes[megabytes];
    const qint64 period = g_compactionPeriod[megabytes];
    const qint64 attempt = g_attemptBytes[megabytes];
    if (bytes <= 0 || period <= 0 || attempt <= 0) {
        state.SkipWithError("the autosave did not run first, or it never compacted");
        return;
    }
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("floor")));
    const QByteArray copyPath = path + "c";
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("the file did not open");
        return;
    }
    QByteArray plain(std::max<qint64>(bytes - 16 - 16, 1), 'x');
    QByteArray cipher(bytes + 32, Qt::Uninitialized);
    const QByteArray chunk(64 * 1024, 'y');
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    unsigned char iv[16] = {};
    off_t end = 0;
    qint64 count = 0;
    const auto writeAll = [&state](int to, const char *data, qint64 size, off_t at) {
        qint64 written = 0;
        while (written < size) {
            const ssize_t n = ::pwrite(to, data + written, size_t(size - written), at + written);
            if (n <= 0) {
                state.SkipWithError("the write failed");
                return false;
            }
            written += n;
        }
        return true;
    };
    for (auto _ : state) {
        const int total = encryptInto(context, iv, plain, cipher);
        if (!writeAll(fd, cipher.constData(), total, end) || ::fdatasync(fd) != 0) {
            state.SkipWithError("the write or flush failed");
            break;
        }
        end += total;
        if (++count % period != 0) {
            continue;
        }
        const int copy = ::open(copyPath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool copied = copy >= 0;
        for (qint64 at = 0; copied && at < attempt; at += chunk.size()) {
            copied = writeAll(copy, chunk.constData(), std::min<qint64>(chunk.size(), attempt - at),
                              off_t(at));
        }
        if (!copied || ::fdatasync(copy) != 0 || ::rename(copyPath.constData(), path.constData())) {
            state.SkipWithError("the compaction's copy failed");
            break;
        }
        ::close(fd);
        fd = copy;
        end = attempt;
    }
    EVP_CIPHER_CTX_free(context);
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The in-progress file over 300 autosaves (compactions included): its largest size.
std::map<int, qint64> g_largestFile;

void fileGrowth(benchmark::State &state, int megabytes)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto open = openPending(state);
        if (!open) {
            return;
        }
        Store *store = open->store;
        requireOk(QCoro::waitFor(
            store->put(QStringLiteral("exam-1"),
                       StoreValue::fromRecord(makeAttempt(pictureBytesOf(megabytes))))));
        state.ResumeTiming();
        int answer = 0;
        qint64 largest = 0;
        for (int i = 0; i < 300; ++i) {
            requireOk(QCoro::waitFor(store->put(
                QStringLiteral("exam-1"), StoreValue::fromRecord(nextAnswer(store, answer)))));
            largest = std::max(largest, QFile(store->filePath()).size());
        }
        g_largestFile[megabytes] = largest;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tundro.*.debug=false"));
    for (int megabytes : {2, 10}) {
        const std::string size = std::to_string(megabytes) + "mb";
        benchmark::RegisterBenchmark(("exam_runner/autosave_acknowledged_" + size).c_str(),
                                     autosave, megabytes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("exam_runner/floor_encrypt_write_and_flush_" + size).c_str(),
                                     floorWriteAndFlush, megabytes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("exam_runner/floor_with_the_compactions_copy_" + size).c_str(), floorWithCompaction,
            megabytes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("exam_runner/autosave_on_the_event_loop_" + size).c_str(),
                                     autosaveOnTheEventLoop, megabytes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("exam_runner/file_over_300_autosaves_" + size).c_str(),
                                     fileGrowth, megabytes)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (int megabytes : {2, 10}) {
        const std::string size = std::to_string(megabytes) + "mb";
        const std::string label = "exam_runner (" + std::to_string(megabytes) + " MB attempt)";
        std::printf("%s: one autosave writes %.1f KB of an attempt of %.1f MB\n", label.c_str(),
                    double(g_autosaveBytes[megabytes]) / 1024.0,
                    double(g_attemptBytes[megabytes]) / (1024.0 * 1024.0));
        printTimeAgainstAim((label + ": one autosave on the event loop").c_str(),
                            reporter.times["exam_runner/autosave_on_the_event_loop_" + size], 2);
        printRatioAgainstAim(
            (label + ": autosave acknowledged on disk / encrypt, write and flush its bytes")
                .c_str(),
            reporter.times["exam_runner/autosave_acknowledged_" + size],
            reporter.times["exam_runner/floor_encrypt_write_and_flush_" + size], 2);
        std::printf("%s: the store compacted once every %lld autosaves\n", label.c_str(),
                    static_cast<long long>(g_compactionPeriod[megabytes]));
        printRatioAgainstAim(
            (label + ": autosave acknowledged on disk / the same with the compaction's copy at its "
                     "period")
                .c_str(),
            reporter.times["exam_runner/autosave_acknowledged_" + size],
            reporter.times["exam_runner/floor_with_the_compactions_copy_" + size], 2);
        printRatioAgainstAim(
            (label + ": largest in-progress file over 300 autosaves / the attempt").c_str(),
            double(g_largestFile[megabytes]), double(g_attemptBytes[megabytes]), 3);
    }
    benchmark::Shutdown();
    return 0;
}
