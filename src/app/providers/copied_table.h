#pragma once

#include "providers/embed_data.h"

#include <optional>

// The table that Copy Table put aside for Paste Table in any later table editor: process-wide,
// in memory only, never stored. Starts empty and is never emptied while the application runs.
std::optional<TableData> &copiedTable();
