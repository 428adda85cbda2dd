// What libApp.so exports: App is compiled with hidden symbols, so that loading it binds only
// what the host needs. Of App's own definitions only the entry is exported; the service
// registry that the host and App share stays exported, so that the host binds to App's one
// registry.

#include <QProcess>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The names of the symbols that nm lists for file with the given options, whose type letter is
// one of types (nm's letters: T text, D data, B bss, R read-only data, ...).
QSet<QString> symbols(const QString &file, const QStringList &options, const QString &types)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), options + QStringList{file});
    EXPECT_TRUE(nm.waitForFinished(120000)) << "nm did not finish on " << file.toStdString();
    EXPECT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QSet<QString> names;
    const QList<QByteArray> lines = nm.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3 && fields[1].size() == 1 &&
            types.contains(QChar::fromLatin1(fields[1][0]))) {
            names.insert(QString::fromLatin1(fields[2].split('@').value(0)));
        }
    }
    return names;
}

QSet<QString> exportedByLibApp()
{
    return symbols(QStringLiteral(APP_SHARED_LIBRARY),
                   {QStringLiteral("-D"), QStringLiteral("--defined-only")},
                   QStringLiteral("TDBRVWiu"));
}

TEST(AppExports, OfAppsOwnDefinitionsOnlyTheEntryIsExported)
{
    // Strong definitions of App's own objects (template instances and inline functions that
    // App shares with Qt and the standard library are weak and left out).
    const QSet<QString> appDefinitions =
        symbols(QStringLiteral(APP_STATIC_LIBRARY), {QStringLiteral("--defined-only")},
                QStringLiteral("TDBR"));
    ASSERT_TRUE(appDefinitions.contains(QStringLiteral("tundroAppMain")));
    ASSERT_GT(appDefinitions.size(), 1);

    QSet<QString> exported = exportedByLibApp();
    ASSERT_FALSE(exported.isEmpty());
    exported.intersect(appDefinitions);
    QStringList names = exported.values();
    names.sort();
    EXPECT_EQ(names, QStringList{QStringLiteral("tundroAppMain")});
}

TEST(AppExports, TheSharedServiceRegistryStaysExported)
{
    // ServiceRegistry::instance(): the host binds to this copy, so that it registers the native
    // services in the registry App reads.
    EXPECT_TRUE(exportedByLibApp().contains(QStringLiteral("_ZN15ServiceRegistry8instanceEv")));
}

TEST(AppExports, TheFontConfigurationReadingStaysExported)
{
    // The host starts the reading through this copy and App's theme awaits it there: with a copy
    // of App's own, the theme would not wait and Qt would read the configuration a second time.
    const QSet<QString> exported = exportedByLibApp();
    EXPECT_TRUE(exported.contains(QStringLiteral("_ZN17FontConfigReading5startEv")));
    EXPECT_TRUE(exported.contains(QStringLiteral("_ZN17FontConfigReading5awaitEv")));
}

} // namespace
