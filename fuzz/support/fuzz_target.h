#pragma once

// What every fuzz target shares: one application object, the seed-writing mode that
// scripts/fuzz starts it in, and a check that ends the run as a crash libFuzzer reports.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QString>

#include <cstdlib>

inline void fuzzCheck(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// Writes one seed input into the seed folder.
inline void fuzzWriteSeed(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(folder + QLatin1Char('/') + name);
    fuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    fuzzCheck(file.write(bytes) == bytes.size());
}

// For LLVMFuzzerInitialize: creates the application object (QCoreApplication, or
// QGuiApplication / QApplication for targets that lay out or draw, offscreen) and silences the
// application's logging (a log line per refused input would cost more than the input itself);
// with TUNDRO_FUZZ_WRITE_SEEDS naming a folder, writes the seed inputs there and exits.
template<class Application = QCoreApplication, typename WriteSeeds>
void initializeFuzzTarget(int *argc, char ***argv, WriteSeeds write)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static Application app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tundro.*=false"));
    const QByteArray seeds = qgetenv("TUNDRO_FUZZ_WRITE_SEEDS");
    if (!seeds.isEmpty()) {
        const QString folder = QString::fromLocal8Bit(seeds);
        fuzzCheck(QDir().mkpath(folder));
        write(folder);
        std::exit(0);
    }
}
