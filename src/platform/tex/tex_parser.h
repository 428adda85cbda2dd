#pragma once

#include "tex/tex_node.h"

#include <QString>

namespace tex {

// Limits that keep hostile or damaged input from costing unbounded time or memory.
inline constexpr int maxSourceLength = 20000;
inline constexpr int maxNestingDepth = 48;
inline constexpr int maxMatrixRows = 50;
inline constexpr int maxMatrixCols = 20;

struct ParseResult
{
    bool ok = false;
    QString error; // set when !ok
    NodeList nodes;
};

// Parses TeX math. Never throws: anything it cannot read gives ok == false and a message.
ParseResult parse(const QString &source);

} // namespace tex
