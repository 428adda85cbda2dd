#pragma once

#include <QString>

namespace StringExtension {

// The text with its first character in upper case and the rest unchanged ("physics 2" gives
// "Physics 2"); a character outside the first Unicode plane is kept whole. An empty text stays
// empty.
QString capitalize(const QString &text);

} // namespace StringExtension
