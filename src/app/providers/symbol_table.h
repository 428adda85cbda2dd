#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One group of the symbol table: its name and its symbols, in display order.
struct SymbolGroup
{
    QString name;
    QStringList symbols;
};

// The math-input kit's symbol table: ten groups, shown in this order, symbols in list order.
// Look-alike characters are the exact code points (minus sign U+2212, not the hyphen-minus).
const std::vector<SymbolGroup> &symbolGroups();
