#include "keychain_module.h"

#include "core/shared_library.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeychainModule, "tundro.credentials.module")

namespace {

struct KeychainModule
{
    CredentialStoreFactory factory;
    QString folder;
    bool looked = false;
    QString problem;
};

KeychainModule &keychainModule()
{
    static KeychainModule module;
    return module;
}

} // namespace

bool registerCredentialStoreFactory(CredentialStoreFactory factory)
{
    keychainModule().factory = std::move(factory);
    return true;
}

void setKeychainModuleFolder(QString folder)
{
    keychainModule().folder = std::move(folder);
}

QString loadKeychainModule(const QString &folder)
{
    KeychainModule &module = keychainModule();
    if (module.factory) {
        return {};
    }
    module.looked = true;
    module.problem = loadModule(QStringLiteral("keychain module"), folder, keychainModuleFileName);
    if (module.problem.isEmpty() && !module.factory) {
        module.problem = QStringLiteral("The keychain module ") +
                         QDir(folder).filePath(QString::fromLatin1(keychainModuleFileName)) +
                         QStringLiteral(" has no credential store");
    }
    if (!module.problem.isEmpty()) {
        qCWarning(lcKeychainModule).noquote() << module.problem;
    }
    return module.problem;
}

CredentialStore *KeychainModuleStore::store(QString *problem)
{
    if (!m_store) {
        KeychainModule &module = keychainModule();
        if (!module.factory && !module.looked) {
            loadKeychainModule(module.folder);
        }
        if (!module.factory) {
            *problem = module.problem;
            return nullptr;
        }
        m_store = module.factory();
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
