#pragma once

#include "providers/embed_data.h"

#include <QString>

#include <optional>

namespace richtext {
class Controller;
}

// The fraction dialog's TeX from its four fields (numerator, denominator, root degree,
// exponent), each trimmed and converted from typed shorthand; nullopt when the numerator or
// the denominator is empty, in which case nothing is to be inserted.
std::optional<QString> fractionLatex(const QString &numerator, const QString &denominator,
                                     const QString &rootDegree, const QString &exponent);

// Inserts a "fraction" embed holding latex at the target's selection base (selected content
// stays) and puts the caret right behind it.
void insertFractionEmbed(richtext::Controller &target, const QString &latex);
