#pragma once

#include "class_services/record_adapters.h"
#include "constants/store_paths.h"
#include "constants/user_stats.h"
#include "core/service_registry.h"
#include "credentials/credential_store_fake.h"
#include "db_services/app_local_store.h"
#include "db_services/user_profile.h"
#include "local_store/local_store.h"

#include <QDir>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

// A signed-in user's stores in a temporary folder of their own, opened as sign-in opens them;
// they stay open while this lives.
struct SignedInStores
{
    QTemporaryDir folder;
    std::unique_ptr<LocalStore> local;
};

// Opens them for userId; prints why under the benchmark's name and returns null when it cannot.
inline std::unique_ptr<SignedInStores> openSignedInStores(const char *bench, const QString &userId)
{
    auto stores = std::make_unique<SignedInStores>();
    const QString dir = stores->folder.filePath(QStringLiteral("Documents/.secure_data"));
    if (!stores->folder.isValid() || !QDir().mkpath(dir) || !setHiddenstorepath(dir)) {
        std::printf("%s: no store folder\n", bench);
        return nullptr;
    }
    setCurrentUserStats(UserStats{});
    ServiceRegistry::instance().set<CredentialStore>(
        QString::fromLatin1(CredentialStore::serviceName), std::make_shared<FakeCredentialStore>());
    stores->local = std::make_unique<LocalStore>(dir);
    if (!registerRecordAdapters(stores->local->registry()).ok()) {
        std::printf("%s: the record adapters did not register\n", bench);
        return nullptr;
    }
    setAppLocalStore(stores->local.get());
    if (!QCoro::waitFor(setProfile(std::nullopt, userId)).ok()) {
        std::printf("%s: the user's stores did not open\n", bench);
        return nullptr;
    }
    return stores;
}
