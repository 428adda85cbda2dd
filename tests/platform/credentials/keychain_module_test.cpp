// The credential store over the keychain module when the module cannot be loaded: it answers as
// a keyring that refuses, never as an empty one, and says which module is missing. (This
// executable has no keychain store linked in: it stands for App when its module is missing.)

#include "credentials/keychain_module.h"

#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

TEST(MissingKeychainModule, TheStoreAnswersAsARefusedKeyringNamingTheModule)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    setKeychainModuleFolder(empty.path());
    KeychainModuleStore store;
    const QString module = QString::fromLatin1(keychainModuleFileName);

    const auto read =
        QCoro::waitFor(store.read(QStringLiteral("tundro-test"), QStringLiteral("session")));
    EXPECT_EQ(read.status, CredentialStore::Status::Unavailable);
    EXPECT_TRUE(read.data.isEmpty());
    EXPECT_TRUE(read.error.contains(module)) << read.error.toStdString();
    EXPECT_TRUE(read.error.contains(QStringLiteral("could not be loaded")))
        << read.error.toStdString();

    const QString written = QCoro::waitFor(
        store.write(QStringLiteral("tundro-test"), QStringLiteral("session"), "token"));
    EXPECT_EQ(written, read.error);
    const QString removed =
        QCoro::waitFor(store.remove(QStringLiteral("tundro-test"), QStringLiteral("session")));
    EXPECT_EQ(removed, read.error);
    // The failure is kept: a store made later answers the same without looking again.
    KeychainModuleStore later;
    EXPECT_EQ(
        QCoro::waitFor(later.read(QStringLiteral("tundro-test"), QStringLiteral("session"))).error,
        read.error);
}

TEST(MissingKeychainModule, ARelativeFolderIsNotLookedIn)
{
    const QString problem = loadKeychainModule(QStringLiteral("lib"));
    EXPECT_TRUE(problem.contains(QStringLiteral("was not looked for"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QString::fromLatin1(keychainModuleFileName)))
        << problem.toStdString();
}

} // namespace
