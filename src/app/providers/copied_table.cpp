#include "providers/copied_table.h"

#include "constants/store_names.h"

std::optional<TableData> &copiedTable()
{
    static std::optional<TableData> table;
    // A table copied by another account is not offered to the one signed in now.
    static QString owner;
    if (const QString account = currentStoreUser(); owner != account) {
        table.reset();
        owner = account;
    }
    return table;
}
