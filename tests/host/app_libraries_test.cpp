// The libraries that start-up loads: libcrypto, libzip, libxlsxwriter and the keychain library
// (with the keychain module) are loaded by the features that use them, on first use, so neither
// libApp.so nor Tundro may need them, directly (their dynamic section) or through another
// library they need. Qt's SVG and print modules serve
// no screen (images are raster only; PDFs are written with QPdfWriter of Qt GUI): nothing loads
// them.

#include <QProcess>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QStringList loadedOnFirstUse = {
    QStringLiteral(LIBCRYPTO_SONAME),     QStringLiteral(LIBZIP_SONAME),
    QStringLiteral(LIBXLSXWRITER_SONAME), QStringLiteral(QTKEYCHAIN_SONAME),
    QStringLiteral("libQt6Svg.so.6"),     QStringLiteral("libQt6PrintSupport.so.6")};

QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString() << " did not finish";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The DT_NEEDED entries of file's dynamic section.
QSet<QString> needed(const QString &file)
{
    QSet<QString> names;
    const QList<QByteArray> lines =
        run(QStringLiteral("readelf"), {QStringLiteral("-d"), file}).split('\n');
    for (const QByteArray &line : lines) {
        // 0x0000000000000001 (NEEDED)             Shared library: [libc.so.6]
        if (line.contains("(NEEDED)")) {
            const qsizetype open = line.indexOf('[');
            const qsizetype close = line.indexOf(']', open);
            names.insert(QString::fromLatin1(line.mid(open + 1, close - open - 1)));
        }
    }
    return names;
}

// Every library that loading file brings in, as the dynamic loader resolves them (ldd).
QSet<QString> loadedWith(const QString &file)
{
    QSet<QString> names;
    const QList<QByteArray> lines = run(QStringLiteral("ldd"), {file}).split('\n');
    for (const QByteArray &line : lines) {
        // \tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x...)
        const QByteArray name = line.trimmed().split(' ').value(0);
        if (!name.isEmpty()) {
            names.insert(QString::fromLatin1(name));
        }
    }
    return names;
}

class AppLibrariesTest : public ::testing::TestWithParam<const char *>
{};

TEST_P(AppLibrariesTest, LibrariesOfSomeFeaturesAreNotLoadedWithIt)
{
    const QString file = QString::fromUtf8(GetParam());
    const QSet<QString> direct = needed(file);
    const QSet<QString> all = loadedWith(file);
    // The lists were read: both hold Qt.
    ASSERT_TRUE(direct.contains(QStringLiteral("libQt6Core.so.6")));
    ASSERT_TRUE(all.contains(QStringLiteral("libQt6Core.so.6")));
    for (const QString &library : loadedOnFirstUse) {
        EXPECT_FALSE(direct.contains(library))
            << file.toStdString() << " needs " << library.toStdString();
        EXPECT_FALSE(all.contains(library)) << file.toStdString() << " loads "
                                            << library.toStdString() << " with a library it needs";
    }
}

INSTANTIATE_TEST_SUITE_P(Start, AppLibrariesTest,
                         ::testing::Values(APP_SHARED_LIBRARY, TUNDRO_EXECUTABLE),
                         [](const auto &info) {
                             return std::string(info.index == 0 ? "LibApp" : "Tundro");
                         });

} // namespace
