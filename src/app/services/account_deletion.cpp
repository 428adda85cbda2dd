#include "services/account_deletion.h"

#include "services/profile_cache.h"

#include "constants/store_names.h"
#include "constants/user_stats.h"
#include "db_services/app_local_store.h"

#include "backend/backend_client.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAccountDeletion, "tundro.accountdeletion")

QStringList userStoreNames(const QString &userId)
{
    QStringList names;
    for (const UserStore store : allUserStores) {
        names.append(storeBaseName(store) + u'_' + userId);
    }
    return names;
}

QCoro::Task<AccountDeletionResult> deleteSignedInAccount(BackendClient *client)
{
    AccountDeletionResult result;
    const std::optional<AuthUser> user = client ? client->currentUser() : std::nullopt;
    if (!user) {
        result.error = QStringLiteral("User not authenticated.");
        co_return result;
    }
    const QString userId = user->id;
    // The identifier names files below; one that cannot is refused before anything is deleted.
    if (const QString refused = checkUserId(userId); !refused.isEmpty()) {
        result.error = refused;
        co_return result;
    }
    if (appLocalStore() == nullptr) {
        result.error = QStringLiteral("The local store is not set up.");
        co_return result;
    }

    const BackendStatus deleted = co_await client->deleteOwnAccount();
    if (!deleted.ok()) {
        qCWarning(lcAccountDeletion).noquote()
            << "Deleting the account failed:" << deleted.error().toString();
        result.error = deleted.error().message;
        co_return result;
    }
    result.accountDeleted = true;
    qCInfo(lcAccountDeletion).noquote() << "Account deleted:" << userId;

    // The store may have gone away while the server answered (the application closing).
    QStringList notRemoved;
    LocalStore *local = appLocalStore();
    for (const QString &name : userStoreNames(userId)) {
        const StoreResult removed =
            local ? local->deleteFromDisk(name)
                  : StoreResult::failure(QStringLiteral("The local store is closed"));
        if (!removed) {
            qCWarning(lcAccountDeletion).noquote()
                << "Could not delete the store" << name << removed.error;
            notRemoved.append(name);
        }
    }

    // Copies of unreadable store files that were moved aside hold the user's data as well.
    if (local) {
        const QDir directory(local->directory());
        for (const QString &name : userStoreNames(userId)) {
            const QStringList copies = directory.entryList(
                {name.toLower() + QStringLiteral(".hive.unreadable-*")}, QDir::Files);
            for (const QString &copy : copies) {
                if (!QFile::remove(directory.filePath(copy))) {
                    qCWarning(lcAccountDeletion).noquote() << "Could not delete" << copy;
                    notRemoved.append(copy);
                }
            }
        }
    }

    co_await ProfileCacheService::forgetUser(userId);

    if (client->currentSession()) {
        const BackendStatus signedOut = co_await client->signOut();
        if (!signedOut.ok()) {
            // The local session is gone all the same; the server's copy expires on its own.
            qCWarning(lcAccountDeletion).noquote()
                << "Sign-out after the deletion failed:" << signedOut.error().toString();
        }
    }
    setCurrentUserStats(UserStats{});

    if (!notRemoved.isEmpty()) {
        result.error = QStringLiteral("The account was deleted, but some local data could not be "
                                      "removed: %1")
                           .arg(notRemoved.join(QStringLiteral(", ")));
    }
    co_return result;
}
