#include "store_key.h"

#include "async_gate.h"
#include "db_logging.h"
#include "set_aside.h"

#include "constants/secure_cipher.h"
#include "constants/store_names.h"
#include "core/crypto_library.h"
#include "core/prefetched.h"
#include "core/service_registry.h"
#include "credentials/credential_store.h"
#include "files/disk_flush.h"
#include "local_store/store_cipher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The key this run has loaded, so that a key removed from the credential store while its stores
// are open is written back instead of being replaced.
QByteArray &keyInMemory()
{
    static QByteArray key;
    return key;
}

QString credentialService()
{
    return QString::fromUtf16(storeKeyService);
}

QString credentialAccount()
{
    return QString::fromUtf16(storeKeyAccount);
}

// Data files and compaction copies of encrypted stores in directory that hold any bytes.
QStringList encryptedStoreFiles(const QString &directory)
{
    QStringList bases;
    for (const UserStore store : allUserStores) {
        if (isEncryptedStore(store)) {
            bases << storeBaseName(store);
        }
    }
    const QRegularExpression pattern(
        QStringLiteral("^(%1)_[a-z0-9-]+\\.hivec?$").arg(bases.join(u'|')));
    QStringList files;
    const QDir dir(directory);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : entries) {
        if (info.size() > 0 && pattern.match(info.fileName()).hasMatch()) {
            files << info.absoluteFilePath();
        }
    }
    return files;
}

QByteArray randomKey(QString *error)
{
    QString failure;
    const QByteArray key = StoreCipher::generateKey(&failure);
    if (key.size() != storeKeyLength) {
        *error = failure.isEmpty() ? QStringLiteral("The secure random source failed.") : failure;
        return {};
    }
    return key;
}

// A read of the store key started ahead of its load (prefetchStoreKey), from the store named.
struct KeyPrefetch
{
    std::shared_ptr<Prefetched<CredentialStore::ReadResult>> read;
    std::shared_ptr<CredentialStore> from;
};

KeyPrefetch &keyPrefetch()
{
    static KeyPrefetch prefetch;
    return prefetch;
}

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    return clock.elapsed();
}

// The key as credentials hold it: a recent read made ahead from the same store when that
// found the key, else a read made now.
QCoro::Task<CredentialStore::ReadResult> readKey(std::shared_ptr<CredentialStore> credentials)
{
    const KeyPrefetch prefetch = std::exchange(keyPrefetch(), {});
    if (prefetch.read && prefetch.from == credentials &&
        monotonicMs() - prefetch.read->startedAt() <
            std::chrono::milliseconds(prefetchedKeyLife).count()) {
        CredentialStore::ReadResult ahead = co_await prefetch.read->outcome();
        if (ahead.status == CredentialStore::Status::Ok) {
            co_return ahead;
        }
    }
    CredentialStore::ReadResult read =
        co_await credentials->read(credentialService(), credentialAccount());
    co_return read;
}

struct LoadedKey
{
    QByteArray key;
    StoreKeyOutcome outcome;
};

QCoro::Task<LoadedKey> loadKey(QString directory, std::shared_ptr<CredentialStore> credentials)
{
    LoadedKey result;
    StoreKeyOutcome &outcome = result.outcome;

    if (!DiskFlush::makeFolders(directory)) {
        outcome.error = QStringLiteral("Cannot create the store folder %1.").arg(directory);
        co_return result;
    }
    if (!credentials) {
        outcome.error = QStringLiteral("No credential store is available for the store key.");
        co_return result;
    }

    const CredentialStore::ReadResult read = co_await readKey(credentials);
    if (read.status == CredentialStore::Status::Ok) {
        if (read.data.size() != storeKeyLength) {
            outcome.error = QStringLiteral("The store key in the credential store is %1 bytes long "
                                           "instead of %2.")
                                .arg(read.data.size())
                                .arg(storeKeyLength);
            co_return result;
        }
        result.key = read.data;
        co_return result;
    }
    if (read.status != CredentialStore::Status::NotFound) {
        // Never make a new key because the credential store could not be asked: that would lock
        // the user out of every encrypted store.
        outcome.error = QStringLiteral("Cannot read the store key from the credential store: %1")
                            .arg(read.error);
        co_return result;
    }

    if (!keyInMemory().isEmpty()) {
        qCWarning(lcDbServices) << "The store key vanished from the credential store; writing the"
                                   " key in use back";
        const QString written =
            co_await credentials->write(credentialService(), credentialAccount(), keyInMemory());
        if (!written.isEmpty()) {
            outcome.error = QStringLiteral("Cannot save the store key: %1").arg(written);
            co_return result;
        }
        result.key = keyInMemory();
        co_return result;
    }

    const QString keyFilePath = QDir(directory).filePath(QString::fromUtf16(legacyKeyFileName));
    if (QFileInfo::exists(keyFilePath)) {
        QFile file(keyFilePath);
        if (!file.open(QIODevice::ReadOnly)) {
            outcome.error = QStringLiteral("Cannot read the key file %1: %2")
                                .arg(keyFilePath, file.errorString());
            co_return result;
        }
        const QByteArray fileKey = file.read(storeKeyLength + 1);
        file.close();
        if (fileKey.size() == storeKeyLength) {
            const QString written =
                co_await credentials->write(credentialService(), credentialAccount(), fileKey);
            if (!written.isEmpty()) {
                outcome.error = QStringLiteral("Cannot save the store key: %1").arg(written);
                co_return result;
            }
            if (!QFile::remove(keyFilePath)) {
                qCWarning(lcDbServices) << "The store key was taken over, but the key file"
                                        << keyFilePath << "could not be deleted";
            }
            qCInfo(lcDbServices) << "Took over the store key from" << keyFilePath;
            outcome.tookOverKeyFile = true;
            result.key = fileKey;
            co_return result;
        }
        // A damaged key file opens nothing; keep its bytes aside with the stores it belonged to.
        qCWarning(lcDbServices) << "The key file" << keyFilePath << "holds" << fileKey.size()
                                << "bytes instead of" << storeKeyLength << "; setting it aside";
        const SetAsideResult moved = setAsideFile(keyFilePath);
        if (!moved.error.isEmpty()) {
            outcome.error = moved.error;
            co_return result;
        }
        outcome.setAsideFiles << moved.newPath;
    }

    // No key anywhere: encrypted stores already on disk cannot be read any more. Move them aside
    // with their bytes intact rather than letting a new key make them unreadable in place.
    const QStringList orphaned = encryptedStoreFiles(directory);
    for (const QString &path : orphaned) {
        const SetAsideResult moved = setAsideFile(path);
        if (!moved.error.isEmpty()) {
            outcome.error = moved.error;
            co_return result;
        }
        qCWarning(lcDbServices) << "The store key is lost; set aside the encrypted store file"
                                << path << "as" << moved.newPath;
        outcome.setAsideFiles << moved.newPath;
    }

    QString randomError;
    const QByteArray newKey = randomKey(&randomError);
    if (newKey.isEmpty()) {
        outcome.error = randomError;
        co_return result;
    }
    const QString written =
        co_await credentials->write(credentialService(), credentialAccount(), newKey);
    if (!written.isEmpty()) {
        outcome.error = QStringLiteral("Cannot save the store key: %1").arg(written);
        co_return result;
    }
    outcome.createdKey = true;
    result.key = newKey;
    co_return result;
}

} // namespace

QCoro::Task<StoreKeyOutcome> initializeEncryptedStoreKey(QString directory)
{
    auto credentials = ServiceRegistry::instance().get<CredentialStore>(
        QString::fromLatin1(CredentialStore::serviceName));
    co_return co_await initializeEncryptedStoreKey(std::move(directory), std::move(credentials));
}

QCoro::Task<StoreKeyOutcome>
initializeEncryptedStoreKey(QString directory, std::shared_ptr<CredentialStore> credentials)
{
    // Sign-in can load the key from two places at once (the gate and the login screen). On a
    // first run both would draw a key of their own and one of them would be lost, so loads run
    // one after the other: the second finds the key the first has stored.
    static AsyncGate gate;
    co_await gate.enter();
    AsyncGate::Pass pass(gate);

    LoadedKey loaded = co_await loadKey(std::move(directory), std::move(credentials));
    if (!loaded.outcome.ok()) {
        qCWarning(lcDbServices).noquote() << loaded.outcome.error;
        co_return loaded.outcome;
    }
    QString cipherError;
    if (!setSecureCipherFromKey(loaded.key, &cipherError)) {
        loaded.outcome.error = cipherError;
        co_return loaded.outcome;
    }
    keyInMemory() = loaded.key;
    co_return loaded.outcome;
}

void prefetchStoreKey()
{
    std::shared_ptr<CredentialStore> credentials = ServiceRegistry::instance().get<CredentialStore>(
        QString::fromLatin1(CredentialStore::serviceName));
    if (!credentials) {
        return;
    }
    // Runs on; the next load or nobody takes its outcome.
    keyPrefetch() = {
        Prefetched<CredentialStore::ReadResult>::start(
            credentials->read(credentialService(), credentialAccount()), monotonicMs()),
        credentials};
}

void prepareStoreCipher()
{
    // The library, and its configuration, which its first digest reads.
    if (const CryptoLibrary *crypto = cryptoLibrary()) {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        crypto->SHA256(nullptr, 0, digest);
    }
}

void resetStoreKeyForTests()
{
    keyPrefetch() = {};
    keyInMemory().clear();
    resetSecureCipherForTests();
}
