// Opening the history of a practice with 500 attempts of 50 questions: the page reads and
// decodes the stored list, filters it and lays out its rows, beside reading and decoding the
// same stored list alone in the same run. Prints the ratio against the aim; never fails.

#include "../support/ratio_reporter.h"
#include "../support/require_ok.h"

#include "class_services/record_adapters.h"
#include "constants/store_paths.h"
#include "db_services/app_local_store.h"
#include "db_services/practice_attempts.h"
#include "db_services/user_profile.h"
#include "lists/list_scaffold.h"
#include "practices/practice_history_page.h"

#include "core/service_registry.h"
#include "credentials/credential_store_fake.h"
#include "local_store/local_store.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Both benchmarks compare the size of the list they read with this count, so a short read ends the
// run with an error instead of giving a time for less work.
constexpr int kAttempts = 500;
constexpr int kQuestions = 50;
const QString kPracticeId = QStringLiteral("practice-1");

// The raw string keeps \n as a backslash and an n, which JSON reads as a newline. The line goes in
// unescaped, so it must hold no quotes or backslashes.
QString document(const QString &line)
{
    return QStringLiteral(R"([{"insert":"%1\n"}])").arg(line);
}

PracticeAttemptEntry makeAttempt(int n)
{
    PracticeAttemptEntry entry;
    // The remainders keep the day within 1 to 28 and the minute within 0 to 59, so the date is
    // valid for every n: 30 gives 3 March, 9:30. The pair repeats after 420 attempts, so attempt
    // 420 has the same timestamp as attempt 0.
    entry.timestamp = DateTime::fromLocal(2025, 3, 1 + n % 28, 9, n % 60).value();
    entry.total = kQuestions;
    for (int q = 0; q < kQuestions; ++q) {
        ObjAnsweredAssignmentQuestion answer;
        answer.assignmentQuestion.question =
            document(QStringLiteral("Question %1 of the set").arg(q));
        answer.assignmentQuestion.instruction = QStringLiteral("Choose one");
        answer.assignmentQuestion.options = Options{
            document(QStringLiteral("first")), document(QStringLiteral("second")),
            document(QStringLiteral("third")), document(QStringLiteral("fourth")), std::nullopt};
        answer.assignmentQuestion.correctAnswer = QStringLiteral("B");
        // Answers cycle through A to D, shifted by one for each attempt. B falls where (n + q) % 4
        // is 1, so an attempt has 12 or 13 correct answers of 50; attempt 0 has 13 (q = 1, 5, ...
        // 49).
        answer.userAnswer = QString(QChar(u'A' + (n + q) % 4));
        answer.isanswered = true;
        entry.correct += answer.userAnswer == u"B" ? 1 : 0;
        entry.answers.append(answer);
    }
    return entry;
}

// A signed-in user's stores in a fresh folder, holding the practice's 500 attempts.
struct Stores
{
    // Needs the QApplication to exist, since waitFor runs an event loop until the task ends. The
    // adapters are registered and the store published before the attempts are written through it.
    Stores()
    {
        const QString dir = folder.filePath(QStringLiteral("Documents/.secure_data"));
        QDir().mkpath(dir);
        setHiddenstorepath(dir);
        ServiceRegistry::instance().set<CredentialStore>(
            QString::fromLatin1(CredentialStore::serviceName),
            std::make_shared<FakeCredentialStore>());
        local = std::make_unique<LocalStore>(dir);
        requireOk(registerRecordAdapters(local->registry()));
        setAppLocalStore(local.get());
        QCoro::waitFor(setProfile(std::nullopt, QStringLiteral("u-1")));
        QList<PracticeAttemptEntry> attempts;
        for (int n = 0; n < kAttempts; ++n) {
            attempts.append(makeAttempt(n));
        }
        requireOk(QCoro::waitFor(DbPracticeAttemptsService::replace(kPracticeId, attempts)));
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while the
    // store still exists.
    ~Stores() { setAppLocalStore(nullptr); }

    // Declared before the store so that it is destroyed after it: the directory is removed only
    // once the store is gone.
    QTemporaryDir folder;
    std::unique_ptr<LocalStore> local;
};

void readAndDecode(benchmark::State &state)
{
    for (auto _ : state) {
        const PracticeAttemptList list = DbPracticeAttemptsService::list(kPracticeId);
        if (list.entries.size() != kAttempts) {
            state.SkipWithError("the attempts did not read back");
            return;
        }
        benchmark::DoNotOptimize(list.entries.constData());
    }
}

// Each iteration builds, shows and destroys a page, so reading, decoding, filtering and layout are
// all timed.
void openHistory(benchmark::State &state)
{
    Assignment practice;
    practice.id = kPracticeId;
    practice.name = QStringLiteral("Algebra");
    for (auto _ : state) {
        PracticeHistoryPage page(practice);
        page.resize(1200, 800);
        // Filtered by a weekday, as a student looking for one day's attempts would.
        page.scaffold()->setSearchText(QStringLiteral("monday"));
        page.show();
        // Handles the events that showing the page has queued, which would otherwise be left out
        // of the time.
        QCoreApplication::processEvents();
        // Compares the whole list, not the rows left by the search.
        if (page.attempts().entries.size() != kAttempts) {
            state.SkipWithError("the page did not list the attempts");
            return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Lives until main returns, so the stored attempts outlast both benchmarks, and goes before
    // the application does.
    const Stores prepared;
    benchmark::RegisterBenchmark("practices/read_and_decode_500_attempts", readAndDecode)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("practices/open_history_500_attempts", openHistory)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The keys below must match the registered names exactly, as the times are looked up by them.
    printRatioAgainstAim("practices: opening the history / reading and decoding its attempts",
                         reporter.times["practices/open_history_500_attempts"],
                         reporter.times["practices/read_and_decode_500_attempts"], 2);
    benchmark::Shutdown();
    return 0;
}
