#pragma once

#include "constants/secure_cipher.h"
#include "constants/store_names.h"

#include "db_services/app_local_store.h"
#include "local_store/local_store.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

// The stores of one account, named when an operation starts. An operation keeps using them
// across its awaits, so that when another account signs in meanwhile nothing it does lands in
// that account's stores.
class AccountStores
{
public:
    explicit AccountStores(QString userId)
        : m_userId(std::move(userId))
    {}

    const QString &userId() const { return m_userId; }
    QString name(UserStore which) const { return userStoreName(which, m_userId); }

    // The account's store for records of type T, opened (encrypted where it must be) when it is
    // not open yet. Throws std::runtime_error when it cannot be opened.
    template<class T> QCoro::Task<Store *> open(UserStore which) const
    {
        if (const QString refused = checkUserId(m_userId); !refused.isEmpty()) {
            throw std::runtime_error(refused.toStdString());
        }
        LocalStore *local = appLocalStore();
        if (local == nullptr) {
            throw std::runtime_error("The local store is not set up");
        }
        const QString storeName = name(which);
        if (local->isOpen(storeName)) {
            if (Store *store = local->lookup<T>(storeName)) {
                co_return store;
            }
            throw std::runtime_error(
                QStringLiteral("The store \"%1\" is open for another kind of record")
                    .arg(storeName)
                    .toStdString());
        }
        std::optional<StoreCipher> cipher;
        if (isEncryptedStore(which)) {
            cipher = secureCipher();
            if (!cipher) {
                throw std::runtime_error("The store key is not loaded");
            }
        }
        const StoreOpenResult opened = co_await local->open<T>(storeName, std::move(cipher));
        if (!opened) {
            throw std::runtime_error(opened.error.toStdString());
        }
        co_return opened.store;
    }

private:
    QString m_userId;
};

// Throws std::runtime_error with the store's reason when result is a failure.
void throwIfFailed(const StoreResult &result);
