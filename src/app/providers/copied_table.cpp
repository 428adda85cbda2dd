/*
 * Holds the slot and its owner as function statics, checked at every call.
 */
#include "providers/copied_table.h"

#include "providers/account_slot.h"

std::optional<TableData> &copiedTable()
{
    static std::optional<TableData> table;
    static QString owner;
    return slotOfCurrentAccount(table, owner);
}
