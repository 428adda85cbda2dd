#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class CredentialStore;

// Where the store key is kept in the desktop's credential store.
inline constexpr char16_t storeKeyService[] = u"Tundro";
inline constexpr char16_t storeKeyAccount[] = u"local-store-key";
// Key file of earlier installations (32 raw bytes in the store directory), taken over once.
inline constexpr char16_t legacyKeyFileName[] = u".hive_secure_key";
inline constexpr qsizetype storeKeyLength = 32;

struct StoreKeyOutcome
{
    QString error; // empty on success
    // Encrypted store files (and a damaged key file) that were moved aside because no key for them
    // could be found; their bytes are unchanged. Worth telling the user about.
    QStringList setAsideFiles;
    bool tookOverKeyFile = false;
    bool createdKey = false;

    bool ok() const { return error.isEmpty(); }
};

// Loads the store key from the credential store, taking over a key file of an earlier
// installation or creating a new key when there is none, and sets secureCipher() from it.
// Without a key, encrypted store files already in directory are moved aside before the new key is
// made, so they are never silently lost. A credential store that cannot be read is an error: no
// key is created then. The one-argument form uses the credential store of the service registry.
QCoro::Task<StoreKeyOutcome> initializeEncryptedStoreKey(QString directory);
QCoro::Task<StoreKeyOutcome>
initializeEncryptedStoreKey(QString directory, std::shared_ptr<CredentialStore> credentials);

// Starts reading the store key from the registry's credential store now, for the
// initializeEncryptedStoreKey() that a sign-in is about to make (started as the user presses
// Login, so that the keyring answers while the sign-in's requests are out). The next load
// within prefetchedKeyLife takes the read when it found the key; any other outcome is read
// again by that load. Reads only: never creates or writes a key.
void prefetchStoreKey();
inline constexpr std::chrono::seconds prefetchedKeyLife{30};
// Loads what the store's cipher needs (libcrypto and its configuration) while nobody waits
// for it, so that the first store opened does not wait for them. Reads no key.
void prepareStoreCipher();

// Forgets the key held in memory and a prefetched read (tests start every case from nothing).
void resetStoreKeyForTests();
