// A class of 200 takes one exam at once (tests/class_simulation: one process per student, the
// fault proxy in front of the local server). Figures:
//  - from "time is up" to every attempt on the server, on a healthy network, beside its floor:
//    the same requests of every submission (the duplicate check, the existence check and the
//    insert, with the same bytes), sent again by each student's own process, one after another
//    on one connection, through the same proxy (faulting nothing), every student at once and
//    measured as the time-up is, so that the floor has the class's 200 processes on this
//    machine's cores as the time-up has them; beside it the same requests sent from one
//    process (one connection per student), the bare inserts sent straight to the server, and
//    the share of that spent in the proxy (the same requests sent straight); four classes
//    are taken in turn, each timed at its time-up and then three times on every floor; the
//    first warms the server just started and counts for no figure, and each figure is the
//    middle of the other three classes' runs;
//  - the 50th and 99th percentile of one submission at that moment, and the class's own part
//    of it: when the time-up reached the students' processes and the CPU each spent on its
//    send (every student's process on this machine's cores, where a class has one computer
//    per student);
//  - on a network that faults about 30% of connections until it heals, the time the pending
//    retries take to drain after it has healed.
// The local server is the one the environment names (TUNDRO_TEST_*), else one started here.
#include "../support/ratio_reporter.h"

#include "class_room.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr int classSize = 200;

struct Backend
{
    QUrl url;
    QString anonKey;
    QString pgConninfo;
    QString envFile; // set when this run started the server
};

std::optional<Backend> backend;

Backend fromVariables(const QHash<QString, QString> &values)
{
    return Backend{QUrl(values.value(QStringLiteral("TUNDRO_TEST_BACKEND_URL"))),
                   values.value(QStringLiteral("TUNDRO_TEST_BACKEND_ANON_KEY")),
                   values.value(QStringLiteral("TUNDRO_TEST_PG_CONNINFO")),
                   {}};
}

std::optional<Backend> findOrStartBackend()
{
    QHash<QString, QString> values;
    for (const char *name :
         {"TUNDRO_TEST_BACKEND_URL", "TUNDRO_TEST_BACKEND_ANON_KEY", "TUNDRO_TEST_PG_CONNINFO"}) {
        values.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    if (!values.value(QStringLiteral("TUNDRO_TEST_BACKEND_URL")).isEmpty()) {
        return fromVariables(values);
    }
    QTemporaryFile envFile(QDir::tempPath() + QStringLiteral("/class-bench-XXXXXX.env"));
    envFile.setAutoRemove(false);
    if (!envFile.open()) {
        return std::nullopt;
    }
    const QString script = QStringLiteral(TUNDRO_SOURCE_DIR "/scripts/backend");
    if (QProcess::execute(script, {QStringLiteral("start"), QStringLiteral("--fresh"),
                                   QStringLiteral("--env-file"), envFile.fileName()}) != 0) {
        return std::nullopt;
    }
    for (const QByteArray &line : envFile.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) {
            QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
            if (value.size() >= 2 && (value.startsWith(u'\'') || value.startsWith(u'"'))) {
                value = value.mid(1, value.size() - 2);
            }
            values.insert(QString::fromUtf8(line.left(eq)).trimmed(), value);
        }
    }
    Backend found = fromVariables(values);
    found.envFile = envFile.fileName();
    return found;
}

void stopBackend()
{
    if (backend && !backend->envFile.isEmpty()) {
        QProcess::execute(QStringLiteral(TUNDRO_SOURCE_DIR "/scripts/backend"),
                          {QStringLiteral("stop"), QStringLiteral("--env-file"), backend->envFile});
        QFile::remove(backend->envFile);
    }
}

ClassSettings settings(const QString &workDir, double faultShare)
{
    ClassSettings s;
    s.students = classSize;
    s.faultShare = faultShare;
    s.timeLimit = 5000ms;
    s.retrievalWindow = 30s;
    s.backendUrl = backend->url;
    s.anonKey = backend->anonKey;
    s.pgConninfo = backend->pgConninfo;
    s.studentProgram = QStringLiteral(TUNDRO_CLASS_STUDENT_PROGRAM);
    s.workDir = workDir;
    return s;
}

struct Figures
{
    double perStudentMs = 0;   // the same requests from each student's process, through the proxy
    double floorMs = 0;        // the same requests from one process, through the proxy
    double insertsMs = 0;      // the bare inserts, straight
    double straightMs = 0;     // the same requests, straight
    QStringList otherRequests; // requests at the time-up beyond the three
    double p50Ms = 0;
    double p99Ms = 0;
    // The class's own part of the time-up: when it reached the students' processes, and the
    // CPU each spent on its send (all students on this machine's cores, where a class has a
    // computer each).
    QList<qint64> reachedMs;
    QList<double> cpuMs;
    std::vector<double> timeUpRuns; // each counted class's time-up, in the order taken
    double warmUpMs = 0;            // the time-up of the class that warmed the server
};
Figures figures;

double percentile(QList<qint64> values, double share)
{
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = qsizetype(share * double(values.size() - 1) + 0.5);
    return double(values.at(std::clamp<qsizetype>(at, 0, values.size() - 1)));
}

// Runs the class up to the time-up; the problems, if any.
QStringList untilTimeUp(ClassRoom &room)
{
    QStringList problems = room.setUp();
    if (problems.isEmpty()) {
        problems += room.retrieveAndStart();
    }
    if (problems.isEmpty()) {
        problems += room.answer();
    }
    if (problems.isEmpty()) {
        problems += room.timeUp();
    }
    return problems;
}

void failWith(benchmark::State &state, const QStringList &problems)
{
    const QString text = problems.mid(0, 5).join(QStringLiteral("\n"));
    state.SkipWithError(text.toUtf8().constData());
}

void timeUpHealthy(benchmark::State &state)
{
    for (auto _ : state) {
        // Four classes in turn, each timed at its time-up and then on every floor three
        // times. The first meets a server just started (its connections to the database new,
        // its caches empty) and reads slower, its floors too: it warms the server and counts
        // for nothing. The time-up is the middle of the other three classes', each floor the
        // middle of its nine runs in them.
        constexpr int classes = 4;
        std::vector<double> timeUps;
        std::vector<double> perStudent;
        std::vector<double> proxied;
        std::vector<double> inserts;
        std::vector<double> straight;
        QList<qint64> submissionMs;
        QStringList problems;
        for (int run = 0; run < classes && problems.isEmpty(); ++run) {
            QTemporaryDir work;
            ClassSettings s = settings(work.path(), 0.0);
            s.recordInserts = true;
            // A healthy network: each request has the application's own time limit (a send at
            // the time-up 30 s), not the short one the faulted runs use to end their failures
            // sooner.
            s.timeLimit = std::chrono::milliseconds(0);
            ClassRoom room(s);
            problems = untilTimeUp(room);
            if (problems.isEmpty() && room.timeUpToAllOnServerMs == 0) {
                problems.append(
                    QStringLiteral("not every attempt reached the server: %1 of %2 sends at the "
                                   "time-up did not go through (kept for a retry), the first: %3")
                        .arg(room.failedAtTimeUp)
                        .arg(s.students)
                        .arg(room.failedAtTimeUpMessages.value(0, QStringLiteral("none told"))));
            }
            if (!problems.isEmpty()) {
                break;
            }
            const bool warmUp = run == 0;
            if (warmUp) {
                figures.warmUpMs = double(room.timeUpToAllOnServerMs);
            } else {
                timeUps.push_back(double(room.timeUpToAllOnServerMs));
                submissionMs += room.submissionMs;
                figures.otherRequests += room.otherRequestsAtTimeUp();
                figures.reachedMs += room.timeUpReachedMs;
                figures.cpuMs += room.timeUpCpuMs;
            }
            // Each floor three times in turn in this class: the first run after the time-up
            // reads slower than the next two.
            for (int floorRun = 0; floorRun < 3 && problems.isEmpty(); ++floorRun) {
                const std::optional<qint64> fromStudents = room.replayFromStudents(&problems);
                const std::optional<qint64> viaProxy = room.replaySubmissions(true, &problems);
                const std::optional<qint64> bare = room.replayInsertsStraight(&problems);
                const std::optional<qint64> direct = room.replaySubmissions(false, &problems);
                if (fromStudents && viaProxy && bare && direct && !warmUp) {
                    perStudent.push_back(double(*fromStudents));
                    proxied.push_back(double(*viaProxy));
                    inserts.push_back(double(*bare));
                    straight.push_back(double(*direct));
                }
            }
            problems += room.quit();
        }
        if (!problems.isEmpty()) {
            failWith(state, problems);
            break;
        }
        state.SetIterationTime(median(timeUps) / 1000.0);
        figures.timeUpRuns = timeUps;
        figures.p50Ms = percentile(submissionMs, 0.50);
        figures.p99Ms = percentile(submissionMs, 0.99);
        figures.perStudentMs = median(perStudent);
        figures.floorMs = median(proxied);
        figures.insertsMs = median(inserts);
        figures.straightMs = median(straight);
    }
}

void sameRequestsFromEachStudent(benchmark::State &state)
{
    for (auto _ : state) {
        if (figures.perStudentMs <= 0) {
            state.SkipWithError("the floor was not measured");
            break;
        }
        state.SetIterationTime(figures.perStudentMs / 1000.0);
    }
}

void sameRequests(benchmark::State &state)
{
    for (auto _ : state) {
        if (figures.floorMs <= 0) {
            state.SkipWithError("the floor was not measured");
            break;
        }
        state.SetIterationTime(figures.floorMs / 1000.0);
    }
}

void drainAfterHealing(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir work;
        ClassRoom room(settings(work.path(), 0.3));
        QStringList problems = untilTimeUp(room);
        if (!problems.isEmpty()) {
            failWith(state, problems);
            break;
        }
        room.heal();
        int rounds = 0;
        problems += room.retryPending(2, &rounds);
        problems += room.finalChecks();
        problems += room.quit();
        if (!problems.isEmpty()) {
            failWith(state, problems);
            break;
        }
        state.SetIterationTime(double(room.drainMs) / 1000.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    backend = findOrStartBackend();
    if (!backend || !backend->url.isValid()) {
        std::printf("class_simulation: no local server; nothing measured\n");
        return 0;
    }
    const auto manual = [](benchmark::internal::Benchmark *b) {
        b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    manual(benchmark::RegisterBenchmark("class/time_up_to_all_on_server_200", timeUpHealthy));
    manual(benchmark::RegisterBenchmark("class/floor_same_requests_from_each_students_process",
                                        sameRequestsFromEachStudent));
    manual(
        benchmark::RegisterBenchmark("class/floor_same_requests_through_the_proxy", sameRequests));
    manual(
        benchmark::RegisterBenchmark("class/pending_drain_after_healing_200", drainAfterHealing));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The runs are named with their settings ("/iterations:1/manual_time").
    const auto timeOf = [&reporter](const std::string &name) {
        for (const auto &[run, time] : reporter.times) {
            if (run.rfind(name, 0) == 0) {
                return time;
            }
        }
        return 0.0;
    };
    const double timeUpMs = timeOf("class/time_up_to_all_on_server_200");
    printRatioAgainstAim("class_simulation: time-up to all 200 on the server / the same three "
                         "requests per student sent by each student's process through the proxy",
                         timeUpMs, timeOf("class/floor_same_requests_from_each_students_process"),
                         1.5);
    if (!figures.timeUpRuns.empty()) {
        QStringList runs;
        for (const double ms : figures.timeUpRuns) {
            runs.append(QString::number(ms, 'f', 0));
        }
        std::printf("class_simulation: the time-up of each class, in turn: %.0f ms (warming the "
                    "server, not counted), then %s ms\n",
                    figures.warmUpMs, runs.join(QStringLiteral(", ")).toUtf8().constData());
    }
    if (figures.floorMs > 0 && figures.insertsMs > 0 && timeUpMs > 0) {
        std::printf("class_simulation: beside it, the same requests from one process through the "
                    "proxy = %.0f ms, to which the time-up is %.2fx; straight = %.0f ms (%.0f%% "
                    "of that spent in the proxy); the bare inserts straight = %.0f ms, to which "
                    "the time-up is %.2fx\n",
                    figures.floorMs, timeUpMs / figures.floorMs, figures.straightMs,
                    100.0 * std::max(0.0, 1.0 - figures.straightMs / figures.floorMs),
                    figures.insertsMs, timeUpMs / figures.insertsMs);
    }
    if (!figures.otherRequests.isEmpty()) {
        std::printf("class_simulation: %lld requests at the classes' time-ups beyond the three, "
                    "the first: %s\n",
                    static_cast<long long>(figures.otherRequests.size()),
                    figures.otherRequests.first().toUtf8().constData());
    }
    if (!figures.reachedMs.isEmpty() && !figures.cpuMs.isEmpty()) {
        QList<qint64> cpu;
        double cpuInAll = 0;
        for (const double ms : std::as_const(figures.cpuMs)) {
            cpu.append(qint64(ms + 0.5));
            cpuInAll += ms;
        }
        std::printf("class_simulation: the students' processes, all on this machine's %d cores: "
                    "the time-up reached them after p50 %.0f ms (the last %.0f ms); each spent "
                    "p50 %.0f ms of CPU on its send, %.0f ms in all in a class\n",
                    QThread::idealThreadCount(), percentile(figures.reachedMs, 0.5),
                    percentile(figures.reachedMs, 1.0), percentile(cpu, 0.5),
                    cpuInAll / double(std::max<std::size_t>(1, figures.timeUpRuns.size())));
    }
    printTimeAgainstAim("class_simulation: one submission at the time-up, p50", figures.p50Ms,
                        1000);
    printTimeAgainstAim("class_simulation: one submission at the time-up, p99", figures.p99Ms,
                        3000);
    printTimeAgainstAim("class_simulation: pending retries drained after the network healed",
                        timeOf("class/pending_drain_after_healing_200"), 10000);
    benchmark::Shutdown();
    stopBackend();
    return 0;
}
