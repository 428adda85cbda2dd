#include "app_local_store.h"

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
}

Store *lookupUntypedUserStore(UserStore store)
{
    LocalStore *local = appLocalStore();
    return local ? local->lookupUntyped(currentStoreName(store)) : nullptr;
}
