// Start-up to the first screen, each program launched as a process the same way and timed from
// the launch to the first paint of its screen (a probe plugin notes it and ends the process):
// Tundro to its sign-in screen (the Login page of the gate), beside a minimal Qt Widgets window
// (a label). Tundro runs with a home folder of its own, so its store folder is made afresh.
// Prints both times and their ratio against the aim; never fails.

#include "../support/ratio_reporter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

// Seconds from the launch to the first paint of a widget of widgetClass; negative when the
// program ended or stalled before it painted.
double launchToPaint(const QString &program, const QByteArray &widgetClass, const QString &home)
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
        return -1;
    }
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype at = output.indexOf("painted ");
    if (at < 0) {
        return -1;
    }
    const qint64 paintedNs = output.mid(at + 8).trimmed().split('\n').value(0).toLongLong();
    return double(paintedNs - std::chrono::nanoseconds(launched).count()) / 1e9;
}

void launch(benchmark::State &state, const char *program, const char *widgetClass)
{
    QTemporaryDir home;
    for (auto _ : state) {
        const double seconds =
            launchToPaint(QString::fromUtf8(program), QByteArray(widgetClass), home.path());
        if (seconds < 0) {
            state.SkipWithError("the program did not paint its first screen");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("startup/minimal_qt_window", launch, MINIMAL_WINDOW, "QLabel")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup/tundro_to_sign_in_screen", launch, TUNDRO_EXECUTABLE,
                                 "Login")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double minimal = reporter.times["startup/minimal_qt_window/manual_time"];
    const double tundro = reporter.times["startup/tundro_to_sign_in_screen/manual_time"];
    if (minimal <= 0 || tundro <= 0) {
        std::printf("startup: not measured (a program did not paint its first screen)\n");
        benchmark::Shutdown();
        return 0;
    }
    std::printf("startup: minimal Qt window to its first paint = %.1f ms; Tundro to its sign-in "
                "screen = %.1f ms\n",
                minimal, tundro);
    printRatioAgainstAim("startup: Tundro to its sign-in screen / minimal Qt window", tundro,
                         minimal, 1.3);
    benchmark::Shutdown();
    return 0;
}
