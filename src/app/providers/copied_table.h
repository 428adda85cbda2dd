#pragma once

#include "providers/embed_data.h"

#include <optional>

// The table that Copy Table put aside for Paste Table in any later table editor: process-wide,
// in memory only, never stored. Starts empty; emptied only when another account's stores become
// the current ones.
std::optional<TableData> &copiedTable();
