// One autosave of the exam runner: the whole attempt of a 100-question exam with ten 200 KB
// pictures put into the encrypted in-progress store, against its floor in the same run.
// - The whole autosave (encoding, encryption, the write and the store's flush to disk) against
//   encrypting (AES-256-CBC) as many bytes, writing them at the end of a file and flushing it
//   with fdatasync, as the store does after every batch: aim within 2x.
// - The part the event loop waits for (the runner does not await its puts, so the write and the
//   flush run on the store's worker): encoding and encrypting the attempt: aim under 16 ms, so
//   answering by keyboard never stutters; beside it encrypting as many bytes alone.
// Prints the figures against their aims; never fails.

#include "../support/ratio_reporter.h"
#include "../support/require_ok.h"

#include "class_services/record_adapters.h"
#include "class_services/taken_exam.h"
#include "large_screens/taking_tests/new_attempt.h"
#include "local_store/local_store.h"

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

#include <cstdio>

namespace {

constexpr int questionCount = 100;
constexpr int pictureCount = 10;
constexpr qsizetype pictureBytes = 200 * 1024;

QString richText(const QString &text)
{
    return QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(text);
}

// An attempt as the runner holds it, answered halfway.
TakenExam makeAttempt()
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

// The bytes one autosave appends to the store's file.
qint64 g_autosaveBytes = 0;

void autosave(benchmark::State &state)
{
    QTemporaryDir dir;
    LocalStore local(dir.path());
    if (!registerRecordAdapters(local.registry()).ok()) {
        state.SkipWithError("the record adapters did not register");
        return;
    }
    Store *store = QCoro::waitFor(local.open<TakenExam>(QStringLiteral("pending_full_submissions"),
                                                        StoreCipher::fromKey(benchKey())))
                       .store;
    if (!store) {
        state.SkipWithError("the store did not open");
        return;
    }
    TakenExam attempt = makeAttempt();
    const QString file = store->filePath();
    const qint64 before = QFile(file).size();
    requireOk(
        QCoro::waitFor(store->put(QStringLiteral("exam-1"), StoreValue::fromRecord(attempt))));
    g_autosaveBytes = QFile(file).size() - before;
    int answer = 0;
    for (auto _ : state) {
        // As a key press does: one answer changes, the whole attempt is put.
        Answer &changed = attempt.answers[answer++ % questionCount];
        changed.useranswer =
            changed.useranswer == QLatin1String("A") ? QStringLiteral("D") : QStringLiteral("A");
        changed.isanswered = true;
        const StoreResult result =
            QCoro::waitFor(store->put(QStringLiteral("exam-1"), StoreValue::fromRecord(attempt)));
        if (!result) {
            state.SkipWithError("the put failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_autosaveBytes);
}

// The part of one autosave that the event loop waits for: encoding and encrypting the attempt
// in put(); the write itself and its flush run on the store's worker.
void autosaveOnTheEventLoop(benchmark::State &state)
{
    QTemporaryDir dir;
    LocalStore local(dir.path());
    if (!registerRecordAdapters(local.registry()).ok()) {
        state.SkipWithError("the record adapters did not register");
        return;
    }
    Store *store = QCoro::waitFor(local.open<TakenExam>(QStringLiteral("pending_full_submissions"),
                                                        StoreCipher::fromKey(benchKey())))
                       .store;
    if (!store) {
        state.SkipWithError("the store did not open");
        return;
    }
    TakenExam attempt = makeAttempt();
    int answer = 0;
    for (auto _ : state) {
        Answer &changed = attempt.answers[answer++ % questionCount];
        changed.useranswer =
            changed.useranswer == QLatin1String("A") ? QStringLiteral("D") : QStringLiteral("A");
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

// Encrypting as many bytes, writing them at the end of a file and flushing it to disk, as the
// store writes and flushes a batch.
void floor(benchmark::State &state)
{
    if (g_autosaveBytes <= 0) {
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
    QByteArray plain(g_autosaveBytes - 16 - 16, 'x');
    QByteArray cipher(g_autosaveBytes, Qt::Uninitialized);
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
    state.SetBytesProcessed(state.iterations() * g_autosaveBytes);
}

// Encrypting as many bytes alone, the floor of the event loop's part.
void encryptionFloor(benchmark::State &state)
{
    if (g_autosaveBytes <= 0) {
        state.SkipWithError("the autosave did not run first");
        return;
    }
    QByteArray plain(g_autosaveBytes - 16 - 16, 'x');
    QByteArray cipher(g_autosaveBytes, Qt::Uninitialized);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    unsigned char iv[16] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(encryptInto(context, iv, plain, cipher));
    }
    EVP_CIPHER_CTX_free(context);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tundro.*.debug=false"));
    benchmark::RegisterBenchmark("exam_runner/autosave_100_questions_10_pictures", autosave)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("exam_runner/floor_encrypt_write_and_flush", floor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("exam_runner/autosave_on_the_event_loop", autosaveOnTheEventLoop)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("exam_runner/floor_encrypt", encryptionFloor)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("exam_runner: one autosave writes %.1f KB and takes %.2f ms with its flush\n",
                double(g_autosaveBytes) / 1024.0,
                reporter.times["exam_runner/autosave_100_questions_10_pictures"]);
    printRatioAgainstAim("exam_runner: autosave / encrypt, write and flush as many bytes",
                         reporter.times["exam_runner/autosave_100_questions_10_pictures"],
                         reporter.times["exam_runner/floor_encrypt_write_and_flush"], 2);
    printTimeAgainstAim("exam_runner: one autosave on the event loop",
                        reporter.times["exam_runner/autosave_on_the_event_loop"], 16);
    std::printf("exam_runner: of which encrypting as many bytes alone = %.2f ms\n",
                reporter.times["exam_runner/floor_encrypt"]);
    benchmark::Shutdown();
    return 0;
}
