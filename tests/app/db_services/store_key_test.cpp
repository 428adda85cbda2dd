#include "constants/secure_cipher.h"
#include "db_services/store_key.h"

#include "core/service_registry.h"
#include "credentials/credential_store_fake.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString service()
{
    return QString::fromUtf16(storeKeyService);
}

QString account()
{
    return QString::fromUtf16(storeKeyAccount);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QByteArray storedKey(FakeCredentialStore &credentials)
{
    const auto read = QCoro::waitFor(credentials.read(service(), account()));
    return read.status == CredentialStore::Status::Ok ? read.data : QByteArray();
}

class StoreKey : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetStoreKeyForTests();
        ASSERT_TRUE(m_tmp.isValid());
        m_dir = m_tmp.filePath(QStringLiteral("docs/.secure_data"));
    }
    void TearDown() override { resetStoreKeyForTests(); }

    StoreKeyOutcome run()
    {
        return QCoro::waitFor(initializeEncryptedStoreKey(m_dir, m_credentials));
    }

    QStringList filesInDir() const
    {
        return QDir(m_dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir m_tmp;
    QString m_dir;
    std::shared_ptr<FakeCredentialStore> m_credentials = std::make_shared<FakeCredentialStore>();
};

TEST_F(StoreKey, FirstRunCreatesOneKeyAndKeepsIt)
{
    const StoreKeyOutcome first = run();
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_TRUE(first.createdKey);
    EXPECT_TRUE(QDir(m_dir).exists());
    EXPECT_TRUE(hasSecureCipher());
    const QByteArray key = storedKey(*m_credentials);
    EXPECT_EQ(key.size(), 32);

    resetStoreKeyForTests(); // a new run of the application
    const StoreKeyOutcome second = run();
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second.createdKey);
    EXPECT_EQ(storedKey(*m_credentials), key);
    EXPECT_EQ(m_credentials->size(), 1);
}

TEST_F(StoreKey, KeyFileIsTakenOverAndDeleted)
{
    ASSERT_TRUE(QDir().mkpath(m_dir));
    const QByteArray legacy =
        QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const QString keyFile = QDir(m_dir).filePath(QStringLiteral(".hive_secure_key"));
    writeFile(keyFile, legacy);
    writeFile(QDir(m_dir).filePath(QStringLiteral("downloadedexams_u1.hive")), "frames");

    const StoreKeyOutcome outcome = run();
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.tookOverKeyFile);
    EXPECT_FALSE(outcome.createdKey);
    EXPECT_TRUE(outcome.setAsideFiles.isEmpty());
    EXPECT_EQ(storedKey(*m_credentials), legacy);
    EXPECT_FALSE(QFile::exists(keyFile));
    // The store written under that key stays where it is.
    EXPECT_EQ(readFile(QDir(m_dir).filePath(QStringLiteral("downloadedexams_u1.hive"))),
              QByteArray("frames"));
}

TEST_F(StoreKey, KeyFileIsKeptWhenTheCredentialStoreRefusesIt)
{
    ASSERT_TRUE(QDir().mkpath(m_dir));
    const QString keyFile = QDir(m_dir).filePath(QStringLiteral(".hive_secure_key"));
    writeFile(keyFile, QByteArray(32, 'k'));
    m_credentials->setUnavailable(true);

    const StoreKeyOutcome outcome = run();
    EXPECT_FALSE(outcome.ok());
    EXPECT_FALSE(hasSecureCipher());
    EXPECT_EQ(readFile(keyFile), QByteArray(32, 'k'));
}

TEST_F(StoreKey, LostKeySetsEncryptedFilesAsideWithTheirBytes)
{
    ASSERT_TRUE(QDir().mkpath(m_dir));
    const QMap<QString, QByteArray> encrypted{
        {QStringLiteral("pending_obj_submissions_u1.hive"), QByteArray("obj frames")},
        {QStringLiteral("pending_full_submissions_u1.hive"), QByteArray("full frames")},
        {QStringLiteral("downloadedexams_u2.hive"), QByteArray("downloaded frames")},
        {QStringLiteral("downloadedexams_u2.hivec"), QByteArray("half a copy")},
    };
    const QMap<QString, QByteArray> untouched{
        {QStringLiteral("exams_u1.hive"), QByteArray("plain frames")},
        {QStringLiteral("profile_cache.hive"), QByteArray("cache")},
        {QStringLiteral("downloadedexams_u3.hive"), QByteArray()}, // empty: nothing to lose
    };
    for (auto it = encrypted.cbegin(); it != encrypted.cend(); ++it) {
        writeFile(QDir(m_dir).filePath(it.key()), it.value());
    }
    for (auto it = untouched.cbegin(); it != untouched.cend(); ++it) {
        writeFile(QDir(m_dir).filePath(it.key()), it.value());
    }

    const StoreKeyOutcome outcome = run();
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.createdKey);
    ASSERT_EQ(outcome.setAsideFiles.size(), encrypted.size());

    for (auto it = encrypted.cbegin(); it != encrypted.cend(); ++it) {
        EXPECT_FALSE(QFile::exists(QDir(m_dir).filePath(it.key()))) << it.key().toStdString();
        const auto match = std::find_if(
            outcome.setAsideFiles.cbegin(), outcome.setAsideFiles.cend(), [&](const QString &path) {
                return QFileInfo(path).fileName().startsWith(it.key() + u'.');
            });
        ASSERT_NE(match, outcome.setAsideFiles.cend()) << it.key().toStdString();
        EXPECT_EQ(QFileInfo(*match).absolutePath(), QFileInfo(m_dir).absoluteFilePath());
        EXPECT_EQ(readFile(*match), it.value());
    }
    for (auto it = untouched.cbegin(); it != untouched.cend(); ++it) {
        EXPECT_EQ(readFile(QDir(m_dir).filePath(it.key())), it.value()) << it.key().toStdString();
    }

    // The next run finds the new key and sets nothing more aside.
    resetStoreKeyForTests();
    const StoreKeyOutcome again = run();
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.setAsideFiles.isEmpty());
    EXPECT_FALSE(again.createdKey);
}

TEST_F(StoreKey, DamagedKeyFileIsSetAsideLikeALostKey)
{
    ASSERT_TRUE(QDir().mkpath(m_dir));
    const QString keyFile = QDir(m_dir).filePath(QStringLiteral(".hive_secure_key"));
    writeFile(keyFile, QByteArray(31, 'k'));
    writeFile(QDir(m_dir).filePath(QStringLiteral("downloadedexams_u1.hive")), "frames");

    const StoreKeyOutcome outcome = run();
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.createdKey);
    EXPECT_FALSE(outcome.tookOverKeyFile);
    EXPECT_EQ(outcome.setAsideFiles.size(), 2);
    EXPECT_FALSE(QFile::exists(keyFile));
    EXPECT_EQ(storedKey(*m_credentials).size(), 32);
    EXPECT_NE(storedKey(*m_credentials), QByteArray(31, 'k'));
}

TEST_F(StoreKey, UnreadableCredentialStoreIsAnErrorAndTouchesNothing)
{
    ASSERT_TRUE(QDir().mkpath(m_dir));
    writeFile(QDir(m_dir).filePath(QStringLiteral("downloadedexams_u1.hive")), "frames");
    m_credentials->setUnavailable(true);

    const StoreKeyOutcome outcome = run();
    EXPECT_FALSE(outcome.ok());
    EXPECT_FALSE(hasSecureCipher());
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("downloadedexams_u1.hive")});
}

TEST_F(StoreKey, KeyOfAnotherLengthIsAnError)
{
    QCoro::waitFor(m_credentials->write(service(), account(), QByteArray(16, 'x')));
    const StoreKeyOutcome outcome = run();
    EXPECT_FALSE(outcome.ok());
    EXPECT_FALSE(hasSecureCipher());
    EXPECT_EQ(storedKey(*m_credentials), QByteArray(16, 'x'));
}

TEST_F(StoreKey, KeyRemovedDuringARunIsWrittenBack)
{
    ASSERT_TRUE(run().ok());
    const QByteArray key = storedKey(*m_credentials);
    ASSERT_TRUE(QDir().mkpath(m_dir));
    writeFile(QDir(m_dir).filePath(QStringLiteral("downloadedexams_u1.hive")), "frames");
    QCoro::waitFor(m_credentials->remove(service(), account()));

    const StoreKeyOutcome outcome = run();
    ASSERT_TRUE(outcome.ok());
    EXPECT_TRUE(outcome.setAsideFiles.isEmpty());
    EXPECT_EQ(storedKey(*m_credentials), key);
}

// A credential store that counts the reads asked of it.
class CountingKeyring final : public CredentialStore
{
public:
    QCoro::Task<ReadResult> read(QString service, QString account) override
    {
        ++reads;
        return kept.read(std::move(service), std::move(account));
    }
    QCoro::Task<QString> write(QString service, QString account, QByteArray data) override
    {
        return kept.write(std::move(service), std::move(account), std::move(data));
    }
    QCoro::Task<QString> remove(QString service, QString account) override
    {
        return kept.remove(std::move(service), std::move(account));
    }

    FakeCredentialStore kept;
    int reads = 0;
};

struct PrefetchCase
{
    const char *name;
    bool keptAtPrefetch; // the key is in the store when the read ahead is made
    bool keptAfterwards; // ... or put there (by another window) before the load
    int reads;           // reads the store was asked for, the one ahead included
};

class StoreKeyPrefetch : public ::testing::TestWithParam<PrefetchCase>
{
protected:
    void SetUp() override
    {
        resetStoreKeyForTests();
        ASSERT_TRUE(m_tmp.isValid());
        ServiceRegistry::instance().set<CredentialStore>(
            QString::fromLatin1(CredentialStore::serviceName), m_keyring);
    }
    void TearDown() override
    {
        ServiceRegistry::instance().remove(QString::fromLatin1(CredentialStore::serviceName));
        resetStoreKeyForTests();
    }

    QTemporaryDir m_tmp;
    std::shared_ptr<CountingKeyring> m_keyring = std::make_shared<CountingKeyring>();
};

// A sign-in reads the store key ahead: the load that follows takes a read that found the key
// and asks the keyring nothing more; a read that found none is not trusted (another window may
// have made the key since), so the load reads again and never makes a second key.
TEST_P(StoreKeyPrefetch, TheLoadTakesAReadThatFoundTheKey)
{
    const PrefetchCase &c = GetParam();
    const QByteArray key(32, 'k');
    if (c.keptAtPrefetch) {
        ASSERT_TRUE(QCoro::waitFor(m_keyring->kept.write(service(), account(), key)).isEmpty());
    }
    prefetchStoreKey();
    if (c.keptAfterwards) {
        ASSERT_TRUE(QCoro::waitFor(m_keyring->kept.write(service(), account(), key)).isEmpty());
    }

    const StoreKeyOutcome outcome =
        QCoro::waitFor(initializeEncryptedStoreKey(m_tmp.path(), m_keyring));
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_FALSE(outcome.createdKey);
    ASSERT_TRUE(secureCipher().has_value());
    EXPECT_EQ(secureCipher()->key(), key);
    EXPECT_EQ(m_keyring->reads, c.reads);

    // Taken once: a later load reads anew.
    ASSERT_TRUE(QCoro::waitFor(initializeEncryptedStoreKey(m_tmp.path(), m_keyring)).ok());
    EXPECT_EQ(m_keyring->reads, c.reads + 1);
}

INSTANTIATE_TEST_SUITE_P(Reads, StoreKeyPrefetch,
                         ::testing::Values(PrefetchCase{"KeyFound", true, false, 1},
                                           PrefetchCase{"KeyMadeMeanwhile", false, true, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
