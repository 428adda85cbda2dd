#include "ecma_pattern.h"

#include <QList>

#include <optional>

namespace {

// ECMAScript's WhiteSpace and LineTerminator, as the body of a PCRE2 class.
constexpr QStringView kWhiteSpaceClass =
    u"\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}"
    u"\\x{205f}\\x{3000}\\x{feff}";
constexpr QStringView kDigitClass = u"0-9";
constexpr QStringView kWordClass = u"A-Za-z0-9_";
constexpr QStringView kNotLineTerminator = u"[^\\x{a}\\x{d}\\x{2028}\\x{2029}]";

QString unitText(char16_t unit)
{
    return QStringLiteral("\\x{%1}").arg(uint(unit), 0, 16);
}

bool isAsciiLetter(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

char16_t otherCase(char16_t letter)
{
    return letter >= u'a' ? char16_t(letter - 32) : char16_t(letter + 32);
}

std::optional<char16_t> hexValue(QStringView text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || value > 0xffff) {
        return std::nullopt;
    }
    return char16_t(value);
}

// One escape sequence: a single code unit, a class of characters (\s, \d, \w and their
// complements), or an assertion or back-reference copied as written.
struct Escape
{
    enum class Kind { Unit, Set, Verbatim, Invalid } kind = Kind::Invalid;
    char16_t unit = 0;
    QStringView set;
    bool negated = false;
    QString verbatim;
    qsizetype length = 0; // code units read, backslash included
};

Escape readEscape(QStringView pattern, qsizetype at, bool inClass)
{
    Escape e;
    if (at + 1 >= pattern.size()) {
        return e;
    }
    const char16_t c = pattern[at + 1].unicode();
    e.length = 2;
    auto unit = [&e](char16_t u) {
        e.kind = Escape::Kind::Unit;
        e.unit = u;
        return e;
    };
    auto set = [&e](QStringView body, bool negated) {
        e.kind = Escape::Kind::Set;
        e.set = body;
        e.negated = negated;
        return e;
    };
    switch (c) {
    case u's':
    case u'S':
        return set(kWhiteSpaceClass, c == u'S');
    case u'd':
    case u'D':
        return set(kDigitClass, c == u'D');
    case u'w':
    case u'W':
        return set(kWordClass, c == u'W');
    case u'n':
        return unit(u'\n');
    case u'r':
        return unit(u'\r');
    case u't':
        return unit(u'\t');
    case u'f':
        return unit(u'\f');
    case u'v':
        return unit(u'\v');
    case u'b':
    case u'B':
        if (inClass) {
            return c == u'b' ? unit(u'\b') : unit(u'B');
        }
        e.kind = Escape::Kind::Verbatim;
        e.verbatim = pattern.mid(at, 2).toString();
        return e;
    case u'u':
    case u'x': {
        const qsizetype digits = c == u'u' ? 4 : 2;
        if (at + 2 + digits <= pattern.size()) {
            if (const auto value = hexValue(pattern.mid(at + 2, digits))) {
                e.length = 2 + digits;
                return unit(*value);
            }
        }
        return unit(c); // as ECMAScript's Annex B reads an incomplete escape: the letter
    }
    case u'c':
        if (at + 2 < pattern.size() && isAsciiLetter(pattern[at + 2].unicode())) {
            e.length = 3;
            return unit(char16_t(pattern[at + 2].unicode() % 32));
        }
        return unit(u'\\');
    case u'0':
        return unit(u'\0');
    default:
        break;
    }
    if (c >= u'1' && c <= u'9' && !inClass) {
        qsizetype end = at + 1;
        while (end < pattern.size() && pattern[end].isDigit()) {
            ++end;
        }
        e.kind = Escape::Kind::Verbatim;
        e.verbatim = pattern.mid(at, end - at).toString();
        e.length = end - at;
        return e;
    }
    return unit(c);
}

// A unit outside a class: letters ignoring case become a two-letter class.
QString atomText(char16_t unit, bool foldCase)
{
    if (foldCase && isAsciiLetter(unit)) {
        return QLatin1Char('[') + unitText(unit) + unitText(otherCase(unit)) + QLatin1Char(']');
    }
    return unitText(unit);
}

// The other-case counterparts of the ASCII letters in [low, high], as class ranges.
QString foldedRange(char16_t low, char16_t high)
{
    QString text;
    auto add = [&](char16_t from, char16_t to, int shift) {
        const char16_t a = std::max(low, from);
        const char16_t b = std::min(high, to);
        if (a <= b) {
            text +=
                unitText(char16_t(a + shift)) + QLatin1Char('-') + unitText(char16_t(b + shift));
        }
    };
    add(u'A', u'Z', 32);
    add(u'a', u'z', -32);
    return text;
}

// Translates the class that begins at pattern[at] ('['); returns the code units read, or 0
// when the class is not supported or not closed.
qsizetype translateClass(QStringView pattern, qsizetype at, bool foldCase, QString &out)
{
    qsizetype i = at + 1;
    bool negated = false;
    if (i < pattern.size() && pattern[i] == u'^') {
        negated = true;
        ++i;
    }
    if (i < pattern.size() && pattern[i] == u']') {
        // [] never matches, [^] matches any character.
        out += negated ? QStringLiteral("(?s:.)") : QStringLiteral("(?!)");
        return i + 1 - at;
    }
    struct Atom
    {
        bool isSet = false;
        char16_t unit = 0;
        QStringView set;
    };
    QList<Atom> atoms;
    QList<bool> dashes; // atoms[k] is followed by a range dash
    while (i < pattern.size() && pattern[i] != u']') {
        Atom atom;
        if (pattern[i] == u'\\') {
            const Escape e = readEscape(pattern, i, true);
            if (e.kind == Escape::Kind::Invalid || (e.kind == Escape::Kind::Set && e.negated)) {
                return 0;
            }
            atom.isSet = e.kind == Escape::Kind::Set;
            atom.unit = e.unit;
            atom.set = e.set;
            i += e.length;
        } else {
            atom.unit = pattern[i].unicode();
            ++i;
        }
        atoms.append(atom);
        dashes.append(false);
        // A dash between two atoms makes a range; at the end or after a set it is literal.
        if (i + 1 < pattern.size() && pattern[i] == u'-' && pattern[i + 1] != u']') {
            dashes.last() = true;
            ++i;
        }
    }
    if (i >= pattern.size()) {
        return 0;
    }
    QString body;
    for (qsizetype k = 0; k < atoms.size(); ++k) {
        const Atom &a = atoms[k];
        if (dashes[k] && !a.isSet && k + 1 < atoms.size() && !atoms[k + 1].isSet) {
            const char16_t high = atoms[k + 1].unit;
            if (high < a.unit) {
                return 0; // ECMAScript rejects a range out of order
            }
            body += unitText(a.unit) + QLatin1Char('-') + unitText(high);
            if (foldCase) {
                body += foldedRange(a.unit, high);
            }
            ++k;
            continue;
        }
        if (a.isSet) {
            body += a.set;
        } else {
            body += unitText(a.unit);
            if (foldCase && isAsciiLetter(a.unit)) {
                body += unitText(otherCase(a.unit));
            }
        }
        if (dashes[k]) {
            body += QStringLiteral("\\-");
        }
    }
    out += (negated ? QStringLiteral("[^") : QStringLiteral("[")) + body + QLatin1Char(']');
    return i + 1 - at;
}

} // namespace

bool ecmaIsTrimmable(QChar c)
{
    return c.isSpace() || c.unicode() == 0xfeff;
}

QString ecmaTrim(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && ecmaIsTrimmable(text[begin])) {
        ++begin;
    }
    while (end > begin && ecmaIsTrimmable(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin).toString();
}

QString ecmaTrim(const QString &text)
{
    if (text.isEmpty() || (!ecmaIsTrimmable(text.front()) && !ecmaIsTrimmable(text.back()))) {
        return text;
    }
    return ecmaTrim(QStringView(text));
}

QString ecmaTrimStart(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && ecmaIsTrimmable(text[begin])) {
        ++begin;
    }
    return text.mid(begin).toString();
}

QString ecmaToPcre(QStringView pattern, EcmaCase sensitivity)
{
    const bool foldCase = sensitivity == EcmaCase::Insensitive;
    const QString invalid = QStringLiteral("(");
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const char16_t c = pattern[i].unicode();
        if (c == u'\\') {
            const Escape e = readEscape(pattern, i, false);
            switch (e.kind) {
            case Escape::Kind::Invalid:
                return invalid;
            case Escape::Kind::Unit:
                out += atomText(e.unit, foldCase);
                break;
            case Escape::Kind::Set:
                out += (e.negated ? QStringLiteral("[^") : QStringLiteral("[")) + e.set +
                       QLatin1Char(']');
                break;
            case Escape::Kind::Verbatim:
                out += e.verbatim;
                break;
            }
            i += e.length;
        } else if (c == u'[') {
            const qsizetype read = translateClass(pattern, i, foldCase, out);
            if (read == 0) {
                return invalid;
            }
            i += read;
        } else if (c == u'.') {
            out += kNotLineTerminator;
            ++i;
        } else if (c == u'$') {
            out += QStringLiteral("\\z");
            ++i;
        } else if (c == u'(' && pattern.mid(i, 3) == u"(?<" && i + 3 < pattern.size() &&
                   pattern[i + 3] != u'=' && pattern[i + 3] != u'!') {
            // A named group: its name is copied as written.
            const qsizetype close = pattern.indexOf(u'>', i);
            if (close < 0) {
                return invalid;
            }
            out += pattern.mid(i, close + 1 - i);
            i = close + 1;
        } else {
            out += foldCase && isAsciiLetter(c) ? atomText(c, true) : QString(QChar(c));
            ++i;
        }
    }
    return out;
}

QRegularExpression ecmaRegExp(QStringView pattern, EcmaCase sensitivity)
{
    return QRegularExpression(ecmaToPcre(pattern, sensitivity));
}
