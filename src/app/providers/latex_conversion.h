#pragma once

#include <QString>

// Typed maths shorthand to TeX, as the equation dialogs write it: "rt" and "sqrt" roots,
// "^" exponents (a parenthesised group is converted recursively), a blank to a thin space.
// Pure; accepts any text, unbalanced parentheses included.
QString convertToLatex(const QString &text);

// The root embed's raw shorthand to TeX: the first of six forms that matches the whole text
// ("3sqrt27/4", "sqrt2/3", "2rt3/5", "3sqrt8", "5rt2", "sqrt16"); any other text is returned
// unchanged.
QString rootShorthandToLatex(const QString &raw);
