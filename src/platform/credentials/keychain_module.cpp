/*
 * Passes credential calls on to a store built by a registered factory. One module object, shared
 * by the whole process, supplies the factory or the reason there is none. Each KeychainModuleStore
 * asks it on its first call and then keeps the store it got.
 */
#include "keychain_module.h"

#include "core/shared_library.h"

namespace {

AppModule<CredentialStoreFactory> &keychainModule()
{
    // Built on the first call, so a registration that runs during static initialisation in another
    // source file finds it ready, whatever the order of those initialisers.
    static AppModule<CredentialStoreFactory> module(QStringLiteral("keychain module"),
                                                    keychainModuleFileName,
                                                    QStringLiteral("credential store"));
    return module;
}

} // namespace

bool registerCredentialStoreFactory(CredentialStoreFactory factory)
{
    keychainModule().registerFactory(std::move(factory));
    // A result, though constant, lets a namespace-scope variable register a factory through its
    // initialiser.
    return true;
}

void setKeychainModuleFolder(QString folder)
{
    keychainModule().setFolder(std::move(folder));
}

QString loadKeychainModule(const QString &folder)
{
    return keychainModule().load(folder);
}

CredentialStore *KeychainModuleStore::store(QString *problem)
{
    // Only a built store is remembered; after a failure m_store stays null and the next call asks
    // the module again.
    if (!m_store) {
        AppModule<CredentialStoreFactory> &module = keychainModule();
        const CredentialStoreFactory *factory = module.factory();
        if (!factory) {
            *problem = module.problem();
            return nullptr;
        }
        m_store = (*factory)();
    }
    return m_store.get();
}
QCoro::Task<CredentialStore::ReadResult> KeychainModuleStore::read(QString service, QString account)
{
    QString problem;
    CredentialStore *const opened = store(&problem);
    if (!opened) {
        co_return ReadResult{Status::Unavailable, {}, problem};
    }
    co_return co_await opened->read(std::move(service), std::move(account));
}

QCoro::Task<QString> KeychainModuleStore::write(QString service, QString account, QByteArray data)
{
    QString problem;
    CredentialStore *const opened = store(&problem);
    if (!opened) {
        co_return problem;
    }
    co_return co_await opened->write(std::move(service), std::move(account), std::move(data));
}

QCoro::Task<QString> KeychainModuleStore::remove(QString service, QString account)
{
    QString problem;
    CredentialStore *const opened = store(&problem);
    if (!opened) {
        co_return problem;
    }
    co_return co_await opened->remove(std::move(service), std::move(account));
}
