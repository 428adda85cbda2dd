#pragma once

#include "constants/store_names.h"

#include <QString>

#include <optional>

// A process-wide slot (what Copy put aside) as the signed-in account may see it: a slot filled
// while another account's stores were the current ones is emptied first, so that nothing one
// account copied reaches the next account that signs in on this computer. owner is the slot's
// own record of whose it is.
template<class T> std::optional<T> &slotOfCurrentAccount(std::optional<T> &slot, QString &owner)
{
    const QString account = currentStoreUser();
    if (owner != account) {
        slot.reset();
        owner = account;
    }
    return slot;
}
