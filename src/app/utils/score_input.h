#pragma once

#include <QString>

#include <optional>

// A mark as typed into a score field: digits with at most one decimal point ("12", "2.5", "5.",
// ".5"), with white space around it. Anything else is no mark and gives none: an empty text, a
// sign ("-1"), an exponent ("1e9"), a comma, a point alone, other digits, or a number too large
// to hold.
std::optional<double> readMark(const QString &text);
