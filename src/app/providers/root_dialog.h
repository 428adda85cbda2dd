#pragma once

#include <QString>

namespace richtext {
class Controller;
}

// The root dialog's raw shorthand from its degree and radicand fields, each trimmed and
// converted: "sqrt" + radicand, or degree + "sqrt" + radicand. An empty radicand is "1".
QString rootRawShorthand(const QString &degree, const QString &radicand);

// Inserts a "root" embed holding raw at the target's selection base (selected content
// stays) and puts the caret right behind it.
void insertRootEmbed(richtext::Controller &target, const QString &raw);
