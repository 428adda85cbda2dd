#include "app_local_store.h"

#include "db_services/store_notices.h"

#include <QPointer>

namespace {

QPointer<LocalStore> &appStore()
{
    static QPointer<LocalStore> store;
    return store;
}

} // namespace

LocalStore *appLocalStore()
{
    return appStore().data();
}

void setAppLocalStore(LocalStore *store)
{
    appStore() = store;
    // What goes wrong with the stores reaches the user (StoreNotices), not only the log.
    StoreNotices::instance().watch(store);
}

Store *lookupUntypedUserStore(UserStore store)
{
    LocalStore *local = appLocalStore();
    return local ? local->lookupUntyped(currentStoreName(store)) : nullptr;
}
