#pragma once

#include <QString>
#include <QStringView>

namespace StringExtension {

// The text with its first character in upper case and the rest unchanged ("physics 2" gives
// "Physics 2"); a character outside the first Unicode plane is kept whole. An empty text stays
// empty.
QString capitalize(const QString &text);

// The number of words of a text: the pieces left when it is split at every run of white space
// (line breaks included), leaving out the empty ones at its ends. An embedded object's
// placeholder character counts as a letter. Counted in one pass, without making the pieces:
// an essay editor counts its answer on every keystroke.
int countWords(QStringView text);

} // namespace StringExtension
