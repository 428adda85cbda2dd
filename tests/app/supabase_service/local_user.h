#pragma once

#include "class_services/record_adapters.h"
#include "constants/secure_cipher.h"
#include "constants/store_names.h"
#include "db_services/app_local_store.h"
#include "local_store/local_store.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// A fresh store directory for one user, with the encrypted stores' key loaded.
class LocalUser
{
public:
    explicit LocalUser(const QString &userId)
        : m_local(m_dir.path())
    {
        EXPECT_TRUE(registerRecordAdapters(m_local.registry()).ok());
        QString error;
        EXPECT_TRUE(setSecureCipherFromKey(LocalStore::generateSecureKey(), &error));
        setCurrentStoreUser(userId);
        setAppLocalStore(&m_local);
    }
    ~LocalUser() { setAppLocalStore(nullptr); }

    LocalStore &local() { return m_local; }

    template<class T> Store *store(UserStore which)
    {
        const QString name = currentStoreName(which);
        if (!m_local.isOpen(name)) {
            std::optional<StoreCipher> cipher;
            if (isEncryptedStore(which)) {
                cipher = secureCipher();
            }
            EXPECT_TRUE(QCoro::waitFor(m_local.open<T>(name, cipher)).ok());
        }
        return m_local.lookup<T>(name);
    }

    template<class T> void put(UserStore which, const QString &key, const T &record)
    {
        ASSERT_TRUE(QCoro::waitFor(store<T>(which)->put(key, StoreValue::fromRecord(record))).ok());
    }

private:
    QTemporaryDir m_dir;
    LocalStore m_local;
};
