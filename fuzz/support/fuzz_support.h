#pragma once

// What every fuzz target shares: the check that turns a broken promise into a crash libFuzzer
// reports, and the start of a target (its application object, quiet logging, and the seed
// convention of scripts/fuzz).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QString>

#include <cstdlib>

namespace fuzz {

inline void check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// Writes one seed input into the seed folder.
inline void writeSeed(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(folder + QLatin1Char('/') + name);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(bytes) == bytes.size());
}

// Call from LLVMFuzzerInitialize: creates the application object (QCoreApplication,
// QGuiApplication or QApplication, offscreen) and turns the application's log lines off (a line
// per refused input would cost more than the input itself). With TUNDRO_FUZZ_WRITE_SEEDS
// naming a folder, writeSeeds(folder) fills it and the process exits.
template<class Application>
void startTarget(int *argc, char ***argv, void (*writeSeeds)(const QString &folder))
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static Application app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tundro.*=false"));
    const QByteArray seeds = qgetenv("TUNDRO_FUZZ_WRITE_SEEDS");
    if (!seeds.isEmpty()) {
        const QString folder = QString::fromLocal8Bit(seeds);
        check(QDir().mkpath(folder));
        writeSeeds(folder);
        std::exit(0);
    }
}

} // namespace fuzz
