/*
 * Points the home, config, data and session bus variables into a fresh temporary directory before
 * the store is created, with a bus socket path at which nothing exists, then expects write and
 * read to report errors and the directory to hold no files.
 */
#include "credentials/keychain/credential_store_keychain.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// A desktop without any Secret Service: every call fails, and nothing is written to a plain
// file in its place.
TEST(KeychainCredentialStoreUnavailable, FailsWithoutWritingAnyFile)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            ("unix:path=" + home.filePath(QStringLiteral("no-bus"))).toUtf8());

    KeychainCredentialStore store(std::chrono::milliseconds(15000));
    const QString written =
        QCoro::waitFor(store.write(QStringLiteral("tundro-test"), QStringLiteral("key"), "secret"));
    EXPECT_FALSE(written.isEmpty());
    const auto read =
        QCoro::waitFor(store.read(QStringLiteral("tundro-test"), QStringLiteral("key")));
    EXPECT_EQ(read.status, CredentialStore::Status::Unavailable);
    EXPECT_FALSE(read.error.isEmpty());
    EXPECT_TRUE(read.data.isEmpty());

    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Hidden files count too, since a fallback could use a dot file. The message, and with it
    // next(), is evaluated only when the check fails, so next() has a file to name.
    EXPECT_FALSE(files.hasNext()) << "found " << files.next().toStdString();
}

} // namespace
