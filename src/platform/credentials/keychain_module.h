#pragma once

#include "credential_store.h"

#include <functional>
#include <memory>

using CredentialStoreFactory = std::function<std::unique_ptr<CredentialStore>()>;

// The keychain module registers its store here when it is loaded (or linked in).
bool registerCredentialStoreFactory(CredentialStoreFactory factory);

// The file name of the keychain module, which brings the keychain library and what it needs.
inline constexpr char keychainModuleFileName[] = "libTundroKeychain.so";

// The folder (an absolute path) where the module is looked for on the first use of the store.
// The application sets it at start to the folder of its own library.
void setKeychainModuleFolder(QString folder);

// Loads the keychain module from folder unless a store is registered already. Empty when a
// store is registered afterwards, else why not; a failure is kept: the store then answers with
// that reason and the module is not looked for again.
QString loadKeychainModule(const QString &folder);

// The desktop's credential store, over the keychain module loaded on its first use, so that
// nothing of the keychain is loaded before the store is asked. When the module cannot be
// loaded, the store answers as a keyring that refuses: every read is Unavailable and every
// write and removal fails, each with the reason.
class KeychainModuleStore final : public CredentialStore
{
public:
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<QString> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<QString> remove(QString service, QString account) override;

private:
    // The module's store, or null with why in problem.
    CredentialStore *store(QString *problem);

    std::unique_ptr<CredentialStore> m_store;
};
