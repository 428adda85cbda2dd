#pragma once

#include "constants/secure_cipher.h"
#include "constants/store_names.h"

#include "db_services/app_local_store.h"
#include "local_store/local_store.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

// The signed-in user's store for records of type T, opened (encrypted where it must be) when it
// is not open yet. Throws std::runtime_error when it cannot be opened.
template<class T> QCoro::Task<Store *> openUserStore(UserStore which)
{
    LocalStore *local = appLocalStore();
    if (local == nullptr) {
        throw std::runtime_error("The local store is not set up");
    }
    const QString name = currentStoreName(which);
    if (local->isOpen(name)) {
        if (Store *store = local->lookup<T>(name)) {
            co_return store;
        }
        throw std::runtime_error(
            QStringLiteral("The store \"%1\" is open for another kind of record")
                .arg(name)
                .toStdString());
    }
    std::optional<StoreCipher> cipher;
    if (isEncryptedStore(which)) {
        cipher = secureCipher();
        if (!cipher) {
            throw std::runtime_error("The store key is not loaded");
        }
    }
    const StoreOpenResult opened = co_await local->open<T>(name, std::move(cipher));
    if (!opened) {
        throw std::runtime_error(opened.error.toStdString());
    }
    co_return opened.store;
}

// Throws std::runtime_error with the store's reason when result is a failure.
void throwIfFailed(const StoreResult &result);
