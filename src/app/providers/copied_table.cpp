#include "providers/copied_table.h"

std::optional<TableData> &copiedTable()
{
    static std::optional<TableData> table;
    return table;
}
