#pragma once

// What every fuzz target shares: one application object, the seed-writing mode that
// scripts/fuzz starts it in, and a check that ends the run as a crash libFuzzer reports.

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

#include <cstdlib>

inline void fuzzCheck(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// For LLVMFuzzerInitialize: creates the application object and silences the application's
// logging (a log line per refused input would cost more than the input itself); with
// TUNDRO_FUZZ_WRITE_SEEDS naming a folder, writes the seed inputs there and exits.
template<typename WriteSeeds> void initializeFuzzTarget(int *argc, char ***argv, WriteSeeds write)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tundro.*=false"));
    const QByteArray seeds = qgetenv("TUNDRO_FUZZ_WRITE_SEEDS");
    if (!seeds.isEmpty()) {
        write(QString::fromLocal8Bit(seeds));
        std::exit(0);
    }
}
