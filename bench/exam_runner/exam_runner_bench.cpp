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
//   new file; a second floor adds that copy, written and flushed, at the same period. The
//   autosaves and the two floors are timed in turns (a compaction period of autosaves, then as
//   many writes of each floor), so that all three meet the machine as it is at the time, and
//   are compared by their medians.
// - The in-progress file over 300 autosaves, compactions included, against the attempt's own
//   size (the attempt written whole once): aim under 3x.
// Prints the figures against their aims; never fails.

#include "../support/ratio_reporter.h"
#include "../support/require_ok.h"

#include "class_services/record_adapters.h"
#include "class_services/taken_exam.h"
#include "files/disk_flush.h"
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
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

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

// What the turns below found, by attempt size: the bytes one autosave appends, and the attempt's
// own size (its frame when written whole).
std::map<int, qint64> g_autosaveBytes;
std::map<int, qint64> g_attemptBytes;

struct OpenStore
{
    QTemporaryDir dir;
    std::unique_ptr<LocalStore> local;
    Store *store = nullptr;
};

// The in-progress store, open and empty; null (with why in failure) when it did not open.
std::unique_ptr<OpenStore> openPending(const char **failure)
{
    auto open = std::make_unique<OpenStore>();
    open->local = std::make_unique<LocalStore>(open->dir.path());
    if (!registerRecordAdapters(open->local->registry()).ok()) {
        *failure = "the record adapters did not register";
        return nullptr;
    }
    open->store =
        QCoro::waitFor(open->local->open<TakenExam>(QStringLiteral("pending_full_submissions"),
                                                    StoreCipher::fromKey(benchKey())))
            .store;
    if (!open->store) {
        *failure = "the store did not open";
        return nullptr;
    }
    return open;
}

std::unique_ptr<OpenStore> openPending(benchmark::State &state)
{
    const char *failure = nullptr;
    std::unique_ptr<OpenStore> open = openPending(&failure);
    if (!open) {
        state.SkipWithError(failure);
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

// The autosaves of one attempt, in a store kept open across turns so that its compactions come
// at their own period: each an answer changed and put, awaited until it is flushed to disk.
class Autosaves
{
public:
    // Opens the store, puts the attempt whole, and notes the bytes of the attempt's frame and of
    // one autosave; false (with why in failure) when that did not work.
    bool start(int megabytes, const char **failure)
    {
        m_open = openPending(failure);
        if (!m_open) {
            return false;
        }
        const TakenExam first = makeAttempt(pictureBytesOf(megabytes));
        {
            TypeRegistry registry;
            (void)registerRecordAdapters(registry);
            const StoreValue whole = StoreValue::fromRecord(first);
            const auto cipher = StoreCipher::fromKey(benchKey());
            g_attemptBytes[megabytes] = StoreCodec::buildFrame(StoreKey(QStringLiteral("exam-1")),
                                                               &whole, registry, &*cipher)
                                            .value_or(QByteArray())
                                            .size();
        }
        Store *store = m_open->store;
        if (!QCoro::waitFor(store->put(QStringLiteral("exam-1"), StoreValue::fromRecord(first)))) {
            *failure = "the attempt was not stored";
            return false;
        }
        const QString file = store->filePath();
        const qint64 before = QFile(file).size();
        if (!run(1)) {
            *failure = "the put failed";
            return false;
        }
        g_autosaveBytes[megabytes] = QFile(file).size() - before;
        return true;
    }

    // count autosaves; false when a put failed.
    bool run(qint64 count)
    {
        Store *store = m_open->store;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 replaced = store->deletedEntryCount();
            const StoreResult result = QCoro::waitFor(store->put(
                QStringLiteral("exam-1"), StoreValue::fromRecord(nextAnswer(store, m_answer))));
            if (!result) {
                return false;
            }
            ++m_done;
            noteCompaction(replaced);
        }
        return true;
    }

    // Until the compaction running beside the autosaves, if any, is done; false when the store
    // failed.
    bool settle()
    {
        const qint64 replaced = m_open->store->deletedEntryCount();
        if (!QCoro::waitFor(m_open->store->flush())) {
            return false;
        }
        noteCompaction(replaced);
        return true;
    }

    qint64 done() const { return m_done; }
    // For each compaction done, the autosave whose put started it (counted from 1).
    const std::vector<qint64> &compactionStarts() const { return m_compactionStarts; }

private:
    // A compaction just done leaves fewer replaced frames than there were before: those of the
    // autosaves since the one that started it.
    void noteCompaction(qint64 replacedBefore)
    {
        if (const qint64 left = m_open->store->deletedEntryCount(); left < replacedBefore) {
            m_compactionStarts.push_back(m_done - left);
        }
    }

    std::unique_ptr<OpenStore> m_open;
    int m_answer = 0;
    qint64 m_done = 0;
    std::vector<qint64> m_compactionStarts;
};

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

// A floor, in a file kept open across turns: encrypting as many bytes as one autosave writes,
// writing them at the end of the file and flushing it to disk, as the store writes and flushes a
// batch. With a period, every period-th time also the compaction's own writing: the attempt's
// bytes (its live frames) copied into a new file 64 KB at a time, flushed, and put in place of
// the old file, whose blocks are then freed.
class FloorFile
{
    Q_DISABLE_COPY_MOVE(FloorFile)

public:
    // firstCopyAfter: how many times it writes before its first copy (of period at most).
    FloorFile(qint64 autosaveBytes, qint64 attemptBytes, qint64 period, qint64 firstCopyAfter)
        : m_path(QFile::encodeName(m_dir.filePath(QStringLiteral("floor"))))
        , m_copyPath(m_path + "c")
        , m_plain(std::max<qint64>(autosaveBytes - 16 - 16, 1), 'x')
        , m_cipher(autosaveBytes + 32, Qt::Uninitialized)
        , m_attemptBytes(attemptBytes)
        , m_period(period)
        , m_count(period > 0 ? period - firstCopyAfter : 0)
        , m_fd(::open(m_path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
        , m_context(EVP_CIPHER_CTX_new())
    {}

    ~FloorFile()
    {
        EVP_CIPHER_CTX_free(m_context);
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool opened() const { return m_fd >= 0; }

    // count times; false when a write, a flush or a copy failed.
    bool run(qint64 count)
    {
        for (qint64 i = 0; i < count; ++i) {
            const int total = encryptInto(m_context, m_iv, m_plain, m_cipher);
            if (!writeAll(m_fd, m_cipher.constData(), total, m_end) ||
                !DiskFlush::flush(m_fd, DiskFlush::Scope::Data)) {
                return false;
            }
            m_end += total;
            if (m_period > 0 && ++m_count % m_period == 0 && !copy()) {
                return false;
            }
        }
        return true;
    }

private:
    static bool writeAll(int to, const char *data, qint64 size, off_t at)
    {
        qint64 written = 0;
        while (written < size) {
            const ssize_t n = ::pwrite(to, data + written, size_t(size - written), at + written);
            if (n <= 0) {
                return false;
            }
            written += n;
        }
        return true;
    }

    bool copy()
    {
        const int copy =
            ::open(m_copyPath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool copied = copy >= 0;
        for (qint64 at = 0; copied && at < m_attemptBytes; at += m_chunk.size()) {
            copied = writeAll(copy, m_chunk.constData(),
                              std::min<qint64>(m_chunk.size(), m_attemptBytes - at), off_t(at));
        }
        if (!copied || !DiskFlush::flush(copy, DiskFlush::Scope::Data) ||
            ::rename(m_copyPath.constData(), m_path.constData()) != 0 || !syncFolder()) {
            if (copy >= 0) {
                ::close(copy);
            }
            return false;
        }
        ::close(m_fd);
        m_fd = copy;
        m_end = m_attemptBytes;
        return true;
    }

    // The rename is durable only once the folder is flushed, as the store flushes it before it
    // acknowledges a write to the new file.
    bool syncFolder() const { return DiskFlush::flushFolder(m_dir.path()); }

    QTemporaryDir m_dir;
    const QByteArray m_path;
    const QByteArray m_copyPath;
    const QByteArray m_plain;
    QByteArray m_cipher;
    const QByteArray m_chunk = QByteArray(64 * 1024, 'y');
    const qint64 m_attemptBytes;
    const qint64 m_period;
    qint64 m_count;
    int m_fd;
    EVP_CIPHER_CTX *m_context;
    unsigned char m_iv[16] = {};
    off_t m_end = 0;
};

// What the turns of one attempt size found.
struct TurnsResult
{
    const char *failure = nullptr; // why nothing was measured; null when the turns ran
    qint64 period = 0;             // autosaves per compaction, as the turns found it
    int turns = 0;                 // counted
    double autosaveMs = 0;         // per autosave, the middle of the turns
    double floorMs = 0;            // the plain floor, per write, the middle of the turns
    double floorWithCopyMs = 0;    // the floor with the compaction's copy, the same
};

constexpr int countedTurns = 15;

// The autosave and its two floors, timed in turns, so that all three meet the machine as it is
// at the time (a build or other writes to the disk beside the benchmark), and compared by their
// middle times. One turn is one compaction period of autosaves, then as many writes of each floor,
// the side that goes first rotating from turn to turn; each side keeps its store or its file
// across turns, so that the compactions and the floor's copies come at their period. The first
// turn warms all three up and is not counted.
TurnsResult autosaveInTurns(int megabytes)
{
    TurnsResult result;
    Autosaves autosaves;
    if (!autosaves.start(megabytes, &result.failure)) {
        return result;
    }
    // The store compacts once so many autosaves have replaced their frames: the period is the
    // distance between the autosaves that started compactions, over the first four of them.
    // Each compaction is let finish before the next autosave here, since one that took longer
    // than the period would put the next one off.
    constexpr int compactionsForPeriod = 4;
    constexpr qint64 autosaveLimit = 5000;
    while (qsizetype(autosaves.compactionStarts().size()) < compactionsForPeriod) {
        if (autosaves.done() >= autosaveLimit) {
            result.failure = "the store never compacted";
            return result;
        }
        if (!autosaves.run(1) || !autosaves.settle()) {
            result.failure = "the put failed";
            return result;
        }
    }
    const std::vector<qint64> &starts = autosaves.compactionStarts();
    qint64 period = autosaveLimit;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        period = std::min(period, starts[i] - starts[i - 1]);
    }
    // Each turn begins with the autosave that starts a compaction, and the floor with the copy
    // copies first, so that a turn holds one compaction whole.
    qint64 nextStart = starts.back() + period;
    while (nextStart <= autosaves.done()) {
        nextStart += period;
    }
    if (!autosaves.run(nextStart - 1 - autosaves.done())) {
        result.failure = "the put failed";
        return result;
    }
    FloorFile plain(g_autosaveBytes[megabytes], g_attemptBytes[megabytes], 0, 0);
    FloorFile withCopy(g_autosaveBytes[megabytes], g_attemptBytes[megabytes], period, 1);
    if (!plain.opened() || !withCopy.opened()) {
        result.failure = "a floor's file did not open";
        return result;
    }
    const std::function<bool()> sides[] = {
        // The turn ends when the compaction it started is done, so that none of it falls into
        // a floor's turn.
        [&] { return autosaves.run(period) && autosaves.settle(); },
        [&] { return plain.run(period); },
        [&] { return withCopy.run(period); },
    };
    constexpr int sideCount = std::size(sides);
    std::vector<double> times[sideCount];
    const qsizetype compactionsBefore = qsizetype(autosaves.compactionStarts().size());
    for (int turn = 0; turn <= countedTurns; ++turn) {
        for (int k = 0; k < sideCount; ++k) {
            const int side = (turn + k) % sideCount;
            const auto start = std::chrono::steady_clock::now();
            if (!sides[side]()) {
                result.failure = side == 0 ? "the put failed" : "a floor's write failed";
                return result;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            if (turn > 0) {
                times[side].push_back(ms / double(period));
            }
        }
    }
    // As often as the store compacted over the turns.
    const qsizetype compactions =
        qsizetype(autosaves.compactionStarts().size()) - compactionsBefore;
    result.period = compactions > 0 ? (countedTurns + 1) * period / compactions : 0;
    result.turns = countedTurns;
    result.autosaveMs = median(times[0]);
    result.floorMs = median(times[1]);
    result.floorWithCopyMs = median(times[2]);
    return result;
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
        benchmark::RegisterBenchmark(("exam_runner/autosave_on_the_event_loop_" + size).c_str(),
                                     autosaveOnTheEventLoop, megabytes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("exam_runner/file_over_300_autosaves_" + size).c_str(),
                                     fileGrowth, megabytes)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    std::map<int, TurnsResult> turns;
    for (int megabytes : {2, 10}) {
        turns[megabytes] = autosaveInTurns(megabytes);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (int megabytes : {2, 10}) {
        const std::string size = std::to_string(megabytes) + "mb";
        const std::string label = "exam_runner (" + std::to_string(megabytes) + " MB attempt)";
        const TurnsResult &result = turns[megabytes];
        std::printf("%s: one autosave writes %.1f KB of an attempt of %.1f MB\n", label.c_str(),
                    double(g_autosaveBytes[megabytes]) / 1024.0,
                    double(g_attemptBytes[megabytes]) / (1024.0 * 1024.0));
        printTimeAgainstAim((label + ": one autosave on the event loop").c_str(),
                            reporter.times["exam_runner/autosave_on_the_event_loop_" + size], 2);
        if (result.failure) {
            std::printf("%s: autosave acknowledged on disk: not measured: %s\n", label.c_str(),
                        result.failure);
        } else {
            std::printf("%s: encrypt, write and flush its bytes = %.3f ms; the same with the "
                        "compaction's copy at its period = %.3f ms; autosave acknowledged on "
                        "disk = %.3f ms (each per autosave, middle of %d turns)\n",
                        label.c_str(), result.floorMs, result.floorWithCopyMs, result.autosaveMs,
                        result.turns);
        }
        printRatioAgainstAim(
            (label + ": autosave acknowledged on disk / encrypt, write and flush its bytes")
                .c_str(),
            result.autosaveMs, result.floorMs, 2);
        std::printf("%s: the store compacted once every %lld autosaves\n", label.c_str(),
                    static_cast<long long>(result.period));
        if (!result.failure && result.floorMs > 0 && result.autosaveMs > 2 * result.floorMs &&
            result.autosaveMs <= 2 * result.floorWithCopyMs) {
            // The store's compaction rule (more than 60 replaced frames making over 15% of its
            // entries) copies the whole attempt once a period; the plain floor has no such copy.
            // Said only when that copy accounts for the miss (the aim is met against the floor
            // that has it).
            std::printf("%s: why the plain floor's aim is missed: once every %lld autosaves the "
                        "store copies the whole attempt (%.1f MB) into a new file, which adds "
                        "%.3f ms per autosave to the floor itself (the next line compares with "
                        "that floor)\n",
                        label.c_str(), static_cast<long long>(result.period),
                        double(g_attemptBytes[megabytes]) / (1024.0 * 1024.0),
                        result.floorWithCopyMs - result.floorMs);
        }
        printRatioAgainstAim(
            (label + ": autosave acknowledged on disk / the same with the compaction's copy at its "
                     "period")
                .c_str(),
            result.autosaveMs, result.floorWithCopyMs, 2);
        printRatioAgainstAim(
            (label + ": largest in-progress file over 300 autosaves / the attempt").c_str(),
            double(g_largestFile[megabytes]), double(g_attemptBytes[megabytes]), 3);
    }
    benchmark::Shutdown();
    return 0;
}
