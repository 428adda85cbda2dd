#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

// Trimming and regular expressions with the meaning they have in ECMAScript (and Dart), in
// which the document conventions of the Word importers are written. QRegularExpression
// (PCRE2) reads the same pattern text differently: its \s lacks U+00A0, U+FEFF and the other
// Unicode spaces, its $ also matches before a final line break, its . matches a carriage
// return, and it does not know \uXXXX. QString::trimmed keeps U+FEFF.

// True for what trimming removes: Unicode white space (tab to carriage return, U+0085, the
// space separators, U+2028, U+2029) and U+FEFF, the byte-order mark.
bool ecmaIsTrimmable(QChar c);

// The text without leading and trailing trimmable characters.
QString ecmaTrim(QStringView text);
// The same; a text with nothing to trim is given back shared, without a copy.
QString ecmaTrim(const QString &text);
// The text without leading trimmable characters.
QString ecmaTrimStart(QStringView text);

enum class EcmaCase { Sensitive, Insensitive };

// The PCRE2 pattern that matches what the ECMAScript pattern matches (no flags but i, not in
// unicode mode):
// - \s is the class of ECMAScript white space and line terminators (U+0009 to U+000D, U+0020,
//   U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF), \S its
//   complement; \d and \w are ASCII; \uXXXX is a code unit; \v is U+000B;
// - . is any character but a line terminator (\n, \r, U+2028, U+2029);
// - $ matches only at the very end of the input (never before a final line break);
// - ignoring case, an ASCII letter matches only its upper- and lower-case form (so "k" never
//   matches the Kelvin sign and "s" never the long s); other letters match as written.
// \S, \D and \W inside a character class are not supported: the result is then an invalid
// pattern (no pattern of this system uses them).
QString ecmaToPcre(QStringView pattern, EcmaCase sensitivity = EcmaCase::Sensitive);

// The compiled ecmaToPcre(pattern, sensitivity). QRegularExpression::match gives the first
// match from the start, as ECMAScript's exec does.
QRegularExpression ecmaRegExp(QStringView pattern, EcmaCase sensitivity = EcmaCase::Sensitive);
