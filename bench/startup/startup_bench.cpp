// Start-up to the first screen, each program launched as a process the same way and timed from
// the launch to the first paint of its screen (a probe plugin notes it and ends the process):
// Tundro to its sign-in screen (the Login page of the gate), beside a minimal Qt Widgets window
// (a label), launched in turns. Tundro runs with a home folder of its own, whose store folder
// the first (uncounted) launch makes. Prints both times and their ratio against the aim, with
// the memory each holds at that paint beside them; never fails.

#include "../support/ratio_reporter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

struct Launch
{
    double seconds = -1; // from the launch to the paint; negative when it never painted
    double residentMb = 0;
};

// From the launch to the first paint of a widget of widgetClass, and the memory then; a
// negative time when the program ended or stalled before it painted.
Launch launchToPaint(const QString &program, const QByteArray &widgetClass, const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(PROBE_PLUGINS));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("startup_probe"));
    environment.insert(QStringLiteral("TUNDRO_PROBE_WIDGET"), QString::fromLatin1(widgetClass));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const auto launched = std::chrono::steady_clock::now().time_since_epoch();
    process.start(program, {});
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype at = output.indexOf("painted ");
    if (at < 0) {
        return {};
    }
    const QList<QByteArray> words = output.mid(at + 8).trimmed().split('\n').value(0).split(' ');
    const qint64 paintedNs = words.value(0).toLongLong();
    return {double(paintedNs - std::chrono::nanoseconds(launched).count()) / 1e9,
            words.value(1).toDouble() / 1024};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv); // takes the options scripts/bench passes
    // The two programs are launched in turns, so that both meet the machine as it is at the
    // time (a build or a flush beside them), and the middle time of each is compared. The
    // first turn only warms the file cache and makes Tundro's store folder; it is not counted.
    constexpr int turns = 15;
    QTemporaryDir home;
    std::vector<double> minimal;
    std::vector<double> tundro;
    std::vector<double> minimalMemory;
    std::vector<double> tundroMemory;
    for (int turn = 0; turn <= turns; ++turn) {
        const Launch minimalLaunch =
            launchToPaint(QStringLiteral(MINIMAL_WINDOW), QByteArrayLiteral("QLabel"), home.path());
        const Launch tundroLaunch = launchToPaint(QStringLiteral(TUNDRO_EXECUTABLE),
                                                  QByteArrayLiteral("Login"), home.path());
        if (minimalLaunch.seconds < 0 || tundroLaunch.seconds < 0) {
            std::printf("startup: not measured (a program did not paint its first screen)\n");
            benchmark::Shutdown();
            return 0;
        }
        if (turn > 0) {
            minimal.push_back(minimalLaunch.seconds * 1000);
            tundro.push_back(tundroLaunch.seconds * 1000);
            minimalMemory.push_back(minimalLaunch.residentMb);
            tundroMemory.push_back(tundroLaunch.residentMb);
        }
    }
    const double minimalMs = median(minimal);
    const double tundroMs = median(tundro);
    std::printf("startup: minimal Qt window to its first paint = %.1f ms (%.1f MB resident); "
                "Tundro to its sign-in screen painted = %.1f ms (%.1f MB resident) (middle of %d "
                "launches each, taken in turns)\n",
                minimalMs, median(minimalMemory), tundroMs, median(tundroMemory), turns);
    printRatioAgainstAim("startup: Tundro to its sign-in screen / minimal Qt window", tundroMs,
                         minimalMs, 1.2);
    benchmark::Shutdown();
    return 0;
}
