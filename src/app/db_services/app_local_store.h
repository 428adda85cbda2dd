#pragma once

#include "constants/store_names.h"

#include "local_store/local_store.h"

// The application's record store over the store directory. Start-up creates it and hands it
// over here; every store service finds its store through it. Not owned.
LocalStore *appLocalStore();
void setAppLocalStore(LocalStore *store);

// The open store of the signed-in user for records of type T under its current name, or nullptr
// (logged by the lookup) when it is not open.
template<class T> Store *lookupUserStore(UserStore store)
{
    LocalStore *local = appLocalStore();
    return local ? local->lookup<T>(currentStoreName(store)) : nullptr;
}

Store *lookupUntypedUserStore(UserStore store);
