/*
 * Turns TeX math source into a tree of Node values, or into a single error message, by recursive
 * descent over the string. Static lookup tables give the meaning of command names, and a Parser
 * made for one call walks the text with one cursor. parseList gathers atoms until a terminator,
 * parseAtom and parseCommand build the nodes, and both go back through parseList or parseArgument
 * for nested content. The methods share the cursor, the nesting depth and the error text. The
 * first error ends every open level, so a caller gets the whole tree or a message, not a partial
 * tree.
 */
#include "tex/tex_parser.h"

#include <QHash>

namespace tex {
namespace {

// Common result of classifyChar and symbolTable. parseAtom and parseCommand copy the three fields
// into a Node, so a typed character and a command are described in the same terms.
struct SymbolInfo
{
    QString text;
    AtomClass cls;
    FontKind font;
};

// The limits value is only the operator's default; a \limits or \nolimits right after the command
// replaces it in readLimitsModifier.
struct BigOpInfo
{
    QString glyph;
    bool limits; // limits above and below in display style
};

// Goes through UCS-4 because a code point above U+FFFF needs two QChars. The length of 1 counts
// code points, so no terminator is needed after c.
QString u(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// Keys are names as readCommand returns them, without the backslash. The table is built on first
// use and then shared read-only, so the references and iterators taken from it stay valid.
const QHash<QString, SymbolInfo> &symbolTable()
{
    static const QHash<QString, SymbolInfo> table = [] {
        QHash<QString, SymbolInfo> t;
        auto add = [&t](const char *name, char32_t c, AtomClass cls, FontKind font) {
            t.insert(QString::fromLatin1(name), SymbolInfo{u(c), cls, font});
        };
        const auto I = FontKind::Italic;
        const auto U = FontKind::Upright;
        const auto O = AtomClass::Ord;
        // Greek: lower case italic, upper case upright, as TeX sets them.
        const std::pair<const char *, char32_t> lower[] = {
            {"alpha", 0x3B1},   {"beta", 0x3B2},       {"gamma", 0x3B3},    {"delta", 0x3B4},
            {"epsilon", 0x3F5}, {"varepsilon", 0x3B5}, {"zeta", 0x3B6},     {"eta", 0x3B7},
            {"theta", 0x3B8},   {"vartheta", 0x3D1},   {"iota", 0x3B9},     {"kappa", 0x3BA},
            {"lambda", 0x3BB},  {"mu", 0x3BC},         {"nu", 0x3BD},       {"xi", 0x3BE},
            {"omicron", 0x3BF}, {"pi", 0x3C0},         {"varpi", 0x3D6},    {"rho", 0x3C1},
            {"varrho", 0x3F1},  {"sigma", 0x3C3},      {"varsigma", 0x3C2}, {"tau", 0x3C4},
            {"upsilon", 0x3C5}, {"phi", 0x3D5},        {"varphi", 0x3C6},   {"chi", 0x3C7},
            {"psi", 0x3C8},     {"omega", 0x3C9}};
        for (const auto &[name, c] : lower) {
            add(name, c, O, I);
        }
        const std::pair<const char *, char32_t> upper[] = {
            {"Gamma", 0x393}, {"Delta", 0x394}, {"Theta", 0x398}, {"Lambda", 0x39B},
            {"Xi", 0x39E},    {"Pi", 0x3A0},    {"Sigma", 0x3A3}, {"Upsilon", 0x3A5},
            {"Phi", 0x3A6},   {"Psi", 0x3A8},   {"Omega", 0x3A9}};
        for (const auto &[name, c] : upper) {
            add(name, c, O, U);
        }
        // Synonyms are separate keys with the same code point: \land and \wedge both give U+2227,
        // so the tree does not record which one was written.
        const std::pair<const char *, char32_t> bins[] = {
            {"pm", 0xB1},       {"mp", 0x2213},    {"times", 0xD7},     {"div", 0xF7},
            {"cdot", 0x22C5},   {"ast", 0x2217},   {"star", 0x22C6},    {"circ", 0x2218},
            {"bullet", 0x2219}, {"oplus", 0x2295}, {"ominus", 0x2296},  {"otimes", 0x2297},
            {"cup", 0x222A},    {"cap", 0x2229},   {"wedge", 0x2227},   {"land", 0x2227},
            {"vee", 0x2228},    {"lor", 0x2228},   {"setminus", 0x2216}};
        for (const auto &[name, c] : bins) {
            add(name, c, AtomClass::Bin, U);
        }
        const std::pair<const char *, char32_t> rels[] = {{"neq", 0x2260},
                                                          {"ne", 0x2260},
                                                          {"leq", 0x2264},
                                                          {"le", 0x2264},
                                                          {"geq", 0x2265},
                                                          {"ge", 0x2265},
                                                          {"approx", 0x2248},
                                                          {"equiv", 0x2261},
                                                          {"sim", 0x223C},
                                                          {"simeq", 0x2243},
                                                          {"cong", 0x2245},
                                                          {"propto", 0x221D},
                                                          {"ll", 0x226A},
                                                          {"gg", 0x226B},
                                                          {"in", 0x2208},
                                                          {"notin", 0x2209},
                                                          {"ni", 0x220B},
                                                          {"subset", 0x2282},
                                                          {"supset", 0x2283},
                                                          {"subseteq", 0x2286},
                                                          {"supseteq", 0x2287},
                                                          {"perp", 0x22A5},
                                                          {"parallel", 0x2225},
                                                          {"mid", 0x2223},
                                                          {"to", 0x2192},
                                                          {"rightarrow", 0x2192},
                                                          {"leftarrow", 0x2190},
                                                          {"gets", 0x2190},
                                                          {"leftrightarrow", 0x2194},
                                                          {"Rightarrow", 0x21D2},
                                                          {"Leftarrow", 0x21D0},
                                                          {"Leftrightarrow", 0x21D4},
                                                          {"implies", 0x21D2},
                                                          {"iff", 0x21D4},
                                                          {"uparrow", 0x2191},
                                                          {"downarrow", 0x2193},
                                                          {"Uparrow", 0x21D1},
                                                          {"Downarrow", 0x21D3},
                                                          {"mapsto", 0x21A6},
                                                          {"rightleftharpoons", 0x21CC},
                                                          {"longrightarrow", 0x27F6},
                                                          {"longleftarrow", 0x27F5}};
        for (const auto &[name, c] : rels) {
            add(name, c, AtomClass::Rel, U);
        }
        // The one-character names at the end are escapes for characters with a meaning in TeX
        // source. For \& readCommand returns "&", which is found here, while a bare & ends the
        // current list in parseList.
        const std::pair<const char *, char32_t> ords[] = {
            {"infty", 0x221E},     {"partial", 0x2202},
            {"nabla", 0x2207},     {"forall", 0x2200},
            {"exists", 0x2203},    {"nexists", 0x2204},
            {"emptyset", 0x2205},  {"varnothing", 0x2205},
            {"neg", 0xAC},         {"lnot", 0xAC},
            {"angle", 0x2220},     {"triangle", 0x25B3},
            {"degree", 0xB0},      {"prime", 0x2032},
            {"hbar", 0x210F},      {"ell", 0x2113},
            {"Re", 0x211C},        {"Im", 0x2111},
            {"aleph", 0x2135},     {"ldots", 0x2026},
            {"dots", 0x2026},      {"cdots", 0x22EF},
            {"vdots", 0x22EE},     {"ddots", 0x22F1},
            {"therefore", 0x2234}, {"because", 0x2235},
            {"dagger", 0x2020},    {"ddagger", 0x2021},
            {"checkmark", 0x2713}, {"square", 0x25A1},
            {"top", 0x22A4},       {"bot", 0x22A5},
            {"vert", 0x7C},        {"Vert", 0x2016},
            {"backslash", 0x5C},   {"%", 0x25},
            {"$", 0x24},           {"#", 0x23},
            {"&", 0x26},           {"_", 0x5F}};
        for (const auto &[name, c] : ords) {
            add(name, c, O, U);
        }
        // Brackets get Open and Close instead of Ord because the atom class decides the spacing.
        // These entries also serve parseDelimiter, which takes the text of names such as langle
        // from this table.
        add("{", 0x7B, AtomClass::Open, U);
        add("}", 0x7D, AtomClass::Close, U);
        add("lbrace", 0x7B, AtomClass::Open, U);
        add("rbrace", 0x7D, AtomClass::Close, U);
        add("langle", 0x27E8, AtomClass::Open, U);
        add("rangle", 0x27E9, AtomClass::Close, U);
        add("lfloor", 0x230A, AtomClass::Open, U);
        add("rfloor", 0x230B, AtomClass::Close, U);
        add("lceil", 0x2308, AtomClass::Open, U);
        add("rceil", 0x2309, AtomClass::Close, U);
        add("colon", 0x3A, AtomClass::Punct, U);
        return t;
    }();
    return table;
}

// Integrals keep their scripts at the side by default, while sums, products and the big set
// operators take them above and below. parseCommand copies both values into a BigOp node.
const QHash<QString, BigOpInfo> &bigOpTable()
{
    static const QHash<QString, BigOpInfo> table = {
        {QStringLiteral("int"), {u(0x222B), false}},
        {QStringLiteral("iint"), {u(0x222C), false}},
        {QStringLiteral("iiint"), {u(0x222D), false}},
        {QStringLiteral("oint"), {u(0x222E), false}},
        {QStringLiteral("sum"), {u(0x2211), true}},
        {QStringLiteral("prod"), {u(0x220F), true}},
        {QStringLiteral("coprod"), {u(0x2210), true}},
        {QStringLiteral("bigcup"), {u(0x22C3), true}},
        {QStringLiteral("bigcap"), {u(0x22C2), true}},
        {QStringLiteral("bigoplus"), {u(0x2A01), true}},
    };
    return table;
}

// Named functions set upright; the value says whether they take limits in display style.
const QHash<QString, bool> &functionTable()
{
    // The first list maps to false and the second to true, which becomes Node::limits. The name
    // itself becomes the operator text, so \sin yields a BigOp node with the text "sin".
    static const QHash<QString, bool> table = [] {
        QHash<QString, bool> t;
        for (const char *name :
             {"sin",    "cos",  "tan",  "cot",  "sec",  "csc", "arcsin", "arccos",
              "arctan", "sinh", "cosh", "tanh", "coth", "log", "ln",     "lg",
              "exp",    "arg",  "deg",  "dim",  "hom",  "ker", "Tr",     "tr"}) {
            t.insert(QString::fromLatin1(name), false);
        }
        for (const char *name :
             {"lim", "limsup", "liminf", "max", "min", "sup", "inf", "det", "gcd", "Pr"}) {
            t.insert(QString::fromLatin1(name), true);
        }
        return t;
    }();
    return table;
}

// The value is the glyph stored in Node::text; the accented body goes to children[0]. \hat and
// \widehat share a glyph and give the same node, as do \tilde and \widetilde.
const QHash<QString, QString> &accentTable()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("vec"), u(0x2192)},   {QStringLiteral("hat"), u(0x5E)},
        {QStringLiteral("widehat"), u(0x5E)}, {QStringLiteral("bar"), u(0xAF)},
        {QStringLiteral("dot"), u(0x2D9)},    {QStringLiteral("ddot"), u(0xA8)},
        {QStringLiteral("tilde"), u(0x7E)},   {QStringLiteral("widetilde"), u(0x7E)},
    };
    return table;
}

// Widths are in mu, the unit of Node::space, where 18 mu make 1 em: \quad is 1 em and \qquad is 2
// em. Negative entries pull neighbours together. The key " " is the command made of a backslash
// and a space.
const QHash<QString, double> &spaceTable()
{
    static const QHash<QString, double> table = {
        {QStringLiteral(","), 3},
        {QStringLiteral("thinspace"), 3},
        {QStringLiteral(":"), 4},
        {QStringLiteral(">"), 4},
        {QStringLiteral("medspace"), 4},
        {QStringLiteral(";"), 5},
        {QStringLiteral("thickspace"), 5},
        {QStringLiteral("!"), -3},
        {QStringLiteral("negthinspace"), -3},
        {QStringLiteral(" "), 6},
        {QStringLiteral("quad"), 18},
        {QStringLiteral("qquad"), 36},
    };
    return table;
}

// Matrix environments and their delimiters.
const QHash<QString, std::pair<QString, QString>> &environmentTable()
{
    // Each pair holds the left and right delimiter. An empty string stands for no delimiter, the
    // same form parseDelimiter produces for ".", so cases has a brace on the left only.
    static const QHash<QString, std::pair<QString, QString>> table = {
        {QStringLiteral("matrix"), {QString(), QString()}},
        {QStringLiteral("smallmatrix"), {QString(), QString()}},
        {QStringLiteral("pmatrix"), {QStringLiteral("("), QStringLiteral(")")}},
        {QStringLiteral("bmatrix"), {QStringLiteral("["), QStringLiteral("]")}},
        {QStringLiteral("Bmatrix"), {QStringLiteral("{"), QStringLiteral("}")}},
        {QStringLiteral("vmatrix"), {QStringLiteral("|"), QStringLiteral("|")}},
        {QStringLiteral("Vmatrix"), {u(0x2016), u(0x2016)}},
        {QStringLiteral("cases"), {QStringLiteral("{"), QString()}},
    };
    return table;
}

// Characters typed directly: their class and font.
SymbolInfo classifyChar(char32_t c)
{
    const QString text = u(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return {text, AtomClass::Ord, FontKind::Italic};
    }
    // Covers lower case Greek from alpha to omega, so a typed α is italic just like \alpha. Upper
    // case Greek is outside the range and reaches the upright default.
    if (c >= 0x3B1 && c <= 0x3C9) {
        return {text, AtomClass::Ord, FontKind::Italic};
    }
    switch (c) {
    case '+':
    case 0xB1:
    case 0xD7:
    case 0xF7:
    case 0x2213:
    case 0x2217:
    case 0x2219:
    case 0x22C5:
    case 0x2295:
    case 0x222A:
    case 0x2229:
    case 0x2227:
    case 0x2228:
        return {text, AtomClass::Bin, FontKind::Upright};
    case '-':
    case 0x2212:
        // A typed hyphen is replaced by the minus sign U+2212, so "a-b" and "a−b" give the same
        // nodes.
        return {u(0x2212), AtomClass::Bin, FontKind::Upright};
    case '*':
        // The keyboard asterisk becomes the operator U+2217, the same character that \ast gives.
        return {u(0x2217), AtomClass::Bin, FontKind::Upright};
    case '=':
    case '<':
    case '>':
    // A typed colon is a relation, as in a ratio; \colon gives the same character as punctuation.
    case ':':
    case 0x2260:
    case 0x2264:
    case 0x2265:
    case 0x2248:
    case 0x2261:
    case 0x223C:
    case 0x221D:
    case 0x2192:
    case 0x2190:
    case 0x2194:
    case 0x2191:
    case 0x2193:
    case 0x21D2:
    case 0x21D4:
    case 0x21D0:
    case 0x21D1:
    case 0x21D3:
    case 0x21CC:
    case 0x2208:
    case 0x2209:
    case 0x2282:
    case 0x2283:
    case 0x2286:
    case 0x2287:
    case 0x22A5:
    case 0x2225:
        return {text, AtomClass::Rel, FontKind::Upright};
    case '(':
    case '[':
        return {text, AtomClass::Open, FontKind::Upright};
    case ')':
    case ']':
    case '!':
    case '?':
        return {text, AtomClass::Close, FontKind::Upright};
    case ',':
    case ';':
        return {text, AtomClass::Punct, FontKind::Upright};
    // Digits, "/", "|", "." and characters not listed above end up here, so unknown input is set
    // as an upright ordinary symbol and is not an error.
    default:
        return {text, AtomClass::Ord, FontKind::Upright};
    }
}

// Every allowed delimiter fits in one QChar, so the size test rejects empty and longer strings.
// Without it contains() would also accept an empty string or a run such as "()". The "." is
// allowed here and turned into no delimiter by parseDelimiter.
bool isDelimiter(const QString &d)
{
    static const QString allowed = QStringLiteral("()[]{}|./") + u(0x2016) + u(0x27E8) + u(0x27E9) +
                                   u(0x230A) + u(0x230B) + u(0x2308) + u(0x2309);
    return d.size() == 1 && allowed.contains(d);
}

// Single-use parser: run() is called once, because the cursor, depth and error text are not reset.
// Methods that return bool call fail() before they return false, or pass on a false from a method
// that did. parseList relies on this to tell an error from a normal end.
class Parser
{
public:
    explicit Parser(const QString &source)
        : m_src(source)
    {}

    // Parses the whole source as one list. Only Stop::End counts as success: any other terminator
    // at the top level has no opener, as in "a}" or "a & b", and is turned into a message by
    // stopMessage.
    ParseResult run()
    {
        ParseResult result;
        // The size is in UTF-16 units, so a character above U+FFFF counts twice. Checking first
        // bounds the work done by everything below.
        if (m_src.size() > maxSourceLength) {
            result.error = QStringLiteral("Formula is too long");
            return result;
        }
        NodeList list;
        const Stop stop = parseList(list, StopAt::End);
        // Checked before the stop value, since the recorded message is more precise than anything
        // derived from Stop::Error.
        if (!m_error.isEmpty()) {
            result.error = m_error;
            return result;
        }
        if (stop != Stop::End) {
            result.error = stopMessage(stop);
            return result;
        }
        result.ok = true;
        result.nodes = std::move(list);
        return result;
    }

private:
    // What actually ended a list. The caller compares it with the terminator it needs and turns a
    // mismatch into an error. Error means that m_error is already set.
    enum class Stop { End, Brace, Bracket, Right, Ampersand, Newline, EndEnv, Error };
    // What the caller is waiting for. Only Bracket changes where a list ends; the other
    // terminators end any list, so a misplaced one is reported by the caller that receives it.
    enum class StopAt { End, Brace, Bracket, Right, Cell };

    // Messages for a terminator that does not fit its place. Callers handle Error before coming
    // here and give End a message of their own, such as "Missing }".
    static QString stopMessage(Stop stop)
    {
        switch (stop) {
        case Stop::Brace:
            return QStringLiteral("Unexpected }");
        case Stop::Right:
            return QStringLiteral("\\right without \\left");
        case Stop::Ampersand:
            return QStringLiteral("& outside a matrix");
        case Stop::EndEnv:
            return QStringLiteral("\\end without \\begin");
        case Stop::Bracket:
            return QStringLiteral("Unexpected ]");
        case Stop::Newline:
            return QStringLiteral("\\\\ outside a matrix");
        default:
            return QStringLiteral("Unexpected end of formula");
        }
    }

    // Keeps only the first message, so an outer level can call fail() again without hiding the
    // original cause. Returning false lets callers write "return fail(...)".
    bool fail(const QString &message)
    {
        if (m_error.isEmpty()) {
            m_error = message;
        }
        return false;
    }

    bool atEnd() const { return m_pos >= m_src.size(); }

    void skipSpaces()
    {
        while (!atEnd() && m_src.at(m_pos).isSpace()) {
            ++m_pos;
        }
    }

    // Requires !atEnd(). Does not move the cursor; the caller advances by length, which is 2 for a
    // surrogate pair and otherwise 1. U+1D465, for example, is stored as D835 DC65 and comes back
    // as one code point.
    char32_t peekChar(qsizetype *length = nullptr) const
    {
        const QChar c = m_src.at(m_pos);
        // The bounds test comes before the read of the second unit. A high surrogate that is last
        // in the source, or has no low one after it, is returned as a single unit.
        if (c.isHighSurrogate() && m_pos + 1 < m_src.size() &&
            m_src.at(m_pos + 1).isLowSurrogate()) {
            if (length) {
                *length = 2;
            }
            return QChar::surrogateToUcs4(c, m_src.at(m_pos + 1));
        }
        if (length) {
            *length = 1;
        }
        return c.unicode();
    }

    // Reads a control sequence name after a backslash at m_pos.
    QString readCommand()
    {
        // The cursor must be on a backslash, which is skipped without a check.
        ++m_pos; // backslash
        if (atEnd()) {
            fail(QStringLiteral("Lone backslash at the end"));
            return {};
        }
        const qsizetype start = m_pos;
        // TeX's rule for names: a run of letters, or exactly one other character. "\alpha2" gives
        // "alpha" and leaves "2" for the next atom; "\,x" gives "," and leaves "x". Only ASCII
        // letters count, so a Greek letter directly after a command ends its name.
        if (isAsciiLetter(m_src.at(m_pos))) {
            while (!atEnd() && isAsciiLetter(m_src.at(m_pos))) {
                ++m_pos;
            }
        } else {
            ++m_pos;
        }
        return m_src.mid(start, m_pos - start);
    }

    static bool isAsciiLetter(QChar c)
    {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    }

    // Parses atoms until a terminator; returns which one ended the list.
    Stop parseList(NodeList &out, StopAt stopAt)
    {
        // Limits the recursion, and with it the use of the call stack, for input such as thousands
        // of opening braces. Each increment is matched by a decrement on every way out, so lists
        // that follow one another do not add up.
        if (++m_depth > maxNestingDepth) {
            fail(QStringLiteral("Formula is nested too deeply"));
            --m_depth;
            return Stop::Error;
        }
        Stop result = Stop::End;
        // The error test in the loop condition also catches failures in parseScript, which returns
        // nothing.
        while (m_error.isEmpty()) {
            skipSpaces();
            if (atEnd()) {
                result = Stop::End;
                break;
            }
            const QChar c = m_src.at(m_pos);
            if (c == QLatin1Char('}')) {
                ++m_pos;
                result = Stop::Brace;
                break;
            }
            // "]" closes a list only for the optional index of \sqrt. Elsewhere it is an ordinary
            // closing symbol, so "[0,1]" parses as plain atoms. Inside braces within the index it
            // is plain too, because that inner list waits for Brace.
            if (c == QLatin1Char(']') && stopAt == StopAt::Bracket) {
                ++m_pos;
                result = Stop::Bracket;
                break;
            }
            if (c == QLatin1Char('&')) {
                ++m_pos;
                result = Stop::Ampersand;
                break;
            }
            if (c == QLatin1Char('\\')) {
                // A command has to be read to know whether it ends the list. If it does not, the
                // cursor goes back to the backslash and parseCommand reads the name again.
                const qsizetype save = m_pos;
                const QString name = readCommand();
                if (name == QLatin1String("right")) {
                    result = Stop::Right;
                    break;
                }
                if (name == QLatin1String("\\") || name == QLatin1String("cr")) {
                    result = Stop::Newline;
                    break;
                }
                if (name == QLatin1String("end")) {
                    result = Stop::EndEnv;
                    break;
                }
                m_pos = save;
            }
            // Scripts belong to the atom before them, so they change the last node in place and
            // add none of their own. They are handled before parseAtom, which would take these
            // characters for symbols.
            if (c == QLatin1Char('^') || c == QLatin1Char('_') || c == QLatin1Char('\'')) {
                // A script with nothing before it, as in "^2", gets an empty symbol as its base;
                // out.back() on an empty list would be undefined behaviour.
                if (out.empty()) {
                    out.push_back(Node{});
                    out.back().text = QString();
                }
                parseScript(out.back());
                continue;
            }
            Node node;
            // A false result means that m_error is set, so the check below turns it into
            // Stop::Error even though result still says End.
            if (!parseAtom(node)) {
                break;
            }
            out.push_back(std::move(node));
        }
        --m_depth;
        if (!m_error.isEmpty()) {
            return Stop::Error;
        }
        return result;
    }

    // Attaches one script to base, with the cursor on "^", "_" or a prime. Each node holds at most
    // one superscript and one subscript, in either order: "x_1^2" is fine, "x^1^2" is an error.
    void parseScript(Node &base)
    {
        const QChar c = m_src.at(m_pos);
        ++m_pos;
        if (c == QLatin1Char('\'')) {
            if (base.hasSup) {
                fail(QStringLiteral("Double superscript"));
                return;
            }
            // Primes are stored as a superscript, so they take up that slot and "x^2'" fails as a
            // double superscript.
            base.hasSup = true;
            Node prime;
            prime.text = u(0x2032);
            base.sup.push_back(prime);
            // Consecutive primes are collected in one go: "f''" gives one superscript with two
            // prime nodes. Left to the main loop, the second one would be rejected as a double
            // superscript.
            while (!atEnd() && m_src.at(m_pos) == QLatin1Char('\'')) {
                ++m_pos;
                base.sup.push_back(prime);
            }
            return;
        }
        const bool isSup = c == QLatin1Char('^');
        if (isSup ? base.hasSup : base.hasSub) {
            fail(isSup ? QStringLiteral("Double superscript") : QStringLiteral("Double subscript"));
            return;
        }
        NodeList arg;
        if (!parseArgument(arg, isSup ? QStringLiteral("^") : QStringLiteral("_"))) {
            return;
        }
        if (isSup) {
            base.hasSup = true;
            base.sup = std::move(arg);
        } else {
            base.hasSub = true;
            base.sub = std::move(arg);
        }
    }

    // A braced group or a single atom.
    bool parseArgument(NodeList &out, const QString &what)
    {
        // Without braces exactly one atom is taken, so "\frac12" is one over two and "x^23" raises
        // x to 2 and leaves 3 behind it. With braces the content goes straight into out, without a
        // Group node around it.
        skipSpaces();
        if (atEnd()) {
            return fail(QStringLiteral("Missing argument for ") + what);
        }
        const QChar c = m_src.at(m_pos);
        if (c == QLatin1Char('{')) {
            ++m_pos;
            const Stop stop = parseList(out, StopAt::Brace);
            if (stop == Stop::Error) {
                return false;
            }
            if (stop != Stop::Brace) {
                return fail(stop == Stop::End ? QStringLiteral("Missing }") : stopMessage(stop));
            }
            return true;
        }
        // These characters cannot start an argument. parseAtom would accept them as symbols, and a
        // closing brace that belongs to an outer group would be swallowed.
        if (c == QLatin1Char('}') || c == QLatin1Char('&') || c == QLatin1Char('^') ||
            c == QLatin1Char('_')) {
            return fail(QStringLiteral("Missing argument for ") + what);
        }
        // An argument without braces does not pass through parseList, so it is counted here.
        // Otherwise a chain such as \sqrt\sqrt\sqrt... would recurse without any limit.
        if (++m_depth > maxNestingDepth) {
            --m_depth;
            return fail(QStringLiteral("Formula is nested too deeply"));
        }
        Node node;
        const bool ok = parseAtom(node);
        --m_depth;
        if (!ok) {
            return false;
        }
        out.push_back(std::move(node));
        return true;
    }

    // Text inside \text{...}: kept literally, spaces included.
    bool parseTextArgument(QString &out, const QString &what)
    {
        // Only appends to out, starting from the node's still empty text. Reads raw characters
        // instead of atoms, which is why spaces survive and "^" or "&" have no special meaning
        // here.
        skipSpaces();
        if (atEnd() || m_src.at(m_pos) != QLatin1Char('{')) {
            return fail(QStringLiteral("Missing argument for ") + what);
        }
        ++m_pos;
        int depth = 1;
        while (!atEnd()) {
            const QChar c = m_src.at(m_pos);
            // A backslash is dropped and the character after it is kept as it is, so "\}" adds a
            // brace without closing the text. Commands are not interpreted: "\alpha" would add
            // "alpha".
            if (c == QLatin1Char('\\') && m_pos + 1 < m_src.size()) {
                out += m_src.at(m_pos + 1);
                m_pos += 2;
                continue;
            }
            ++m_pos;
            if (c == QLatin1Char('{')) {
                ++depth;
            } else if (c == QLatin1Char('}')) {
                // The brace that closes the argument is left out of the text, while balanced inner
                // ones are kept: "{a{b}c}" yields "a{b}c".
                if (--depth == 0) {
                    return true;
                }
            }
            out += c;
        }
        return fail(QStringLiteral("Missing }"));
    }

    // Reads the delimiter after \left or \right, as one typed character or as a command, and
    // leaves its text in out. An empty out after success means that no delimiter is drawn on that
    // side.
    bool parseDelimiter(QString &out, const QString &what)
    {
        skipSpaces();
        if (atEnd()) {
            return fail(QStringLiteral("Missing delimiter after ") + what);
        }
        if (m_src.at(m_pos) == QLatin1Char('\\')) {
            const QString name = readCommand();
            if (name == QLatin1String("{") || name == QLatin1String("lbrace")) {
                out = QStringLiteral("{");
            } else if (name == QLatin1String("}") || name == QLatin1String("rbrace")) {
                out = QStringLiteral("}");
            } else if (name == QLatin1String("|") || name == QLatin1String("Vert")) {
                out = u(0x2016);
            } else if (name == QLatin1String("vert")) {
                out = QStringLiteral("|");
            } else if (symbolTable().contains(name)) {
                out = symbolTable().value(name).text;
            } else {
                return fail(QStringLiteral("Unknown delimiter \\") + name);
            }
        } else {
            out = m_src.at(m_pos);
            ++m_pos;
        }
        if (!isDelimiter(out)) {
            return fail(QStringLiteral("Unknown delimiter ") + out);
        }
        // "." is TeX's null delimiter, needed because \left and \right must come in pairs. It is
        // cleared only after isDelimiter has accepted it, since an empty string would fail that
        // test.
        if (out == QLatin1String(".")) {
            out.clear();
        }
        return true;
    }

    // Builds one node without its scripts, which parseList attaches afterwards. Requires !atEnd().
    // A successful call consumes at least one character, which is what keeps the loop in parseList
    // moving forward.
    bool parseAtom(Node &node)
    {
        const QChar c = m_src.at(m_pos);
        if (c == QLatin1Char('{')) {
            ++m_pos;
            node.kind = Node::Kind::Group;
            // Unlike a braced argument, a braced atom keeps its own node. In "{ab}^2" the script
            // therefore belongs to the whole group and not just to b.
            node.children.resize(1);
            const Stop stop = parseList(node.children[0], StopAt::Brace);
            if (stop == Stop::Error) {
                return false;
            }
            if (stop != Stop::Brace) {
                return fail(stop == Stop::End ? QStringLiteral("Missing }") : stopMessage(stop));
            }
            return true;
        }
        if (c == QLatin1Char('\\')) {
            return parseCommand(node);
        }
        // A tie becomes a fixed space of 6 mu, the same width as a backslash followed by a space.
        if (c == QLatin1Char('~')) {
            ++m_pos;
            node.kind = Node::Kind::Space;
            node.space = 6;
            return true;
        }
        qsizetype length = 1;
        const char32_t code = peekChar(&length);
        m_pos += length;
        const SymbolInfo info = classifyChar(code);
        node.kind = Node::Kind::Symbol;
        node.text = info.text;
        node.cls = info.cls;
        node.font = info.font;
        // classifyChar returns these typed integral, sum and product signs as ordinary symbols;
        // here they become operators. Only the sum and the product take limits, matching the
        // defaults in bigOpTable.
        if (code == 0x222B || code == 0x222C || code == 0x222D || code == 0x222E ||
            code == 0x2211 || code == 0x220F) {
            node.kind = Node::Kind::BigOp;
            node.cls = AtomClass::Op;
            node.limits = code == 0x2211 || code == 0x220F;
        }
        return true;
    }

    // Requires a backslash at the cursor. Structural commands are tested first, then the tables
    // are searched in turn; a name found nowhere is an error that ends the parse.
    bool parseCommand(Node &node)
    {
        const QString name = readCommand();
        // A lone backslash at the end has already set its own message; going on with an empty name
        // would only lead to the unknown command case.
        if (!m_error.isEmpty()) {
            return false;
        }
        if (name == QLatin1String("frac") || name == QLatin1String("dfrac") ||
            name == QLatin1String("tfrac")) {
            node.kind = Node::Kind::Frac;
            node.children.resize(2);
            const QString what = QStringLiteral("\\") + name;
            // Numerator first, then denominator. The && stops after a failed numerator, so the
            // second argument is not read from a cursor left in mid-error.
            return parseArgument(node.children[0], what) && parseArgument(node.children[1], what);
        }
        if (name == QLatin1String("sqrt")) {
            node.kind = Node::Kind::Sqrt;
            node.children.resize(2);
            skipSpaces();
            // The index comes before the radicand in the source but is stored second:
            // "\sqrt[3]{x}" puts x in children[0] and 3 in children[1]. Without an index
            // children[1] stays an empty list.
            if (!atEnd() && m_src.at(m_pos) == QLatin1Char('[')) {
                ++m_pos;
                const Stop stop = parseList(node.children[1], StopAt::Bracket);
                if (stop == Stop::Error) {
                    return false;
                }
                if (stop != Stop::Bracket) {
                    return fail(stop == Stop::End ? QStringLiteral("Missing ] after \\sqrt[")
                                                  : stopMessage(stop));
                }
            }
            return parseArgument(node.children[0], QStringLiteral("\\sqrt"));
        }
        if (name == QLatin1String("left")) {
            return parseLeftRight(node);
        }
        if (name == QLatin1String("begin")) {
            return parseEnvironment(node);
        }
        if (name == QLatin1String("text") || name == QLatin1String("textrm") ||
            name == QLatin1String("mbox") || name == QLatin1String("textit") ||
            name == QLatin1String("textbf")) {
            node.kind = Node::Kind::Symbol;
            node.font = name == QLatin1String("textbf")   ? FontKind::Bold
                        : name == QLatin1String("textit") ? FontKind::Italic
                                                          : FontKind::Text;
            return parseTextArgument(node.text, QStringLiteral("\\") + name);
        }
        if (name == QLatin1String("mathrm") || name == QLatin1String("mathbf") ||
            name == QLatin1String("mathit") || name == QLatin1String("operatorname") ||
            name == QLatin1String("boldsymbol")) {
            node.kind = Node::Kind::Group;
            node.children.resize(1);
            if (!parseArgument(node.children[0], QStringLiteral("\\") + name)) {
                return false;
            }
            const FontKind font =
                name == QLatin1String("mathbf") || name == QLatin1String("boldsymbol")
                    ? FontKind::Bold
                : name == QLatin1String("mathit") ? FontKind::Italic
                                                  : FontKind::Upright;
            // Applied after the argument is parsed, so it replaces the fonts that classifyChar
            // gave the symbols: in \mathrm{d} the d starts out italic and ends up upright.
            setFont(node.children[0], font);
            // A custom function name has to be spaced like \sin, so its group gets the operator
            // class instead of the default Ord.
            if (name == QLatin1String("operatorname")) {
                node.cls = AtomClass::Op;
            }
            return true;
        }
        if (name == QLatin1String("overline") || name == QLatin1String("underline")) {
            node.kind =
                name == QLatin1String("overline") ? Node::Kind::Overline : Node::Kind::Underline;
            node.children.resize(1);
            return parseArgument(node.children[0], QStringLiteral("\\") + name);
        }
        if (const auto it = accentTable().constFind(name); it != accentTable().cend()) {
            node.kind = Node::Kind::Accent;
            node.text = *it;
            node.children.resize(1);
            return parseArgument(node.children[0], QStringLiteral("\\") + name);
        }
        if (const auto it = spaceTable().constFind(name); it != spaceTable().cend()) {
            node.kind = Node::Kind::Space;
            node.space = *it;
            return true;
        }
        if (const auto it = bigOpTable().constFind(name); it != bigOpTable().cend()) {
            node.kind = Node::Kind::BigOp;
            node.cls = AtomClass::Op;
            node.text = it->glyph;
            node.limits = it->limits;
            // Runs once the table default is in node.limits, because a modifier in the source must
            // win over it.
            readLimitsModifier(node);
            return true;
        }
        if (const auto it = functionTable().constFind(name); it != functionTable().cend()) {
            node.kind = Node::Kind::BigOp;
            node.cls = AtomClass::Op;
            node.text = name;
            node.font = FontKind::Upright;
            node.limits = *it;
            readLimitsModifier(node);
            return true;
        }
        if (const auto it = symbolTable().constFind(name); it != symbolTable().cend()) {
            node.kind = Node::Kind::Symbol;
            node.text = it->text;
            node.cls = it->cls;
            node.font = it->font;
            return true;
        }
        // Parsed as spaces of zero width, so a formula with these commands does not fail as
        // unknown. \limits and \nolimits get here only when readLimitsModifier has not consumed
        // them already.
        if (name == QLatin1String("displaystyle") || name == QLatin1String("textstyle") ||
            name == QLatin1String("limits") || name == QLatin1String("nolimits")) {
            node.kind = Node::Kind::Space;
            node.space = 0;
            return true;
        }
        return fail(QStringLiteral("Unknown command \\") + name);
    }

    // Looks ahead for one \limits or \nolimits after an operator, with or without spaces between:
    // "\int\limits_0^1" switches limits on before parseList reads the scripts.
    void readLimitsModifier(Node &node)
    {
        const qsizetype save = m_pos;
        skipSpaces();
        if (!atEnd() && m_src.at(m_pos) == QLatin1Char('\\')) {
            const QString next = readCommand();
            if (next == QLatin1String("limits")) {
                node.limits = true;
                return;
            }
            if (next == QLatin1String("nolimits")) {
                node.limits = false;
                return;
            }
        }
        // Anything else that follows belongs to the next atom, so the cursor is put back. If a
        // lone backslash was read, m_error is set although the caller returns true, and parseList
        // stops at its next check.
        m_pos = save;
    }

    // Changes symbols only; operators such as \sum keep their font. Descending into children
    // reaches fractions, roots and matrix cells, and the parser's nesting limit also bounds this
    // recursion.
    static void setFont(NodeList &list, FontKind font)
    {
        for (Node &n : list) {
            if (n.kind == Node::Kind::Symbol) {
                n.font = font;
            }
            for (NodeList &child : n.children) {
                setFont(child, font);
            }
        }
    }

    // Called after \left has been read. The pair is one Inner atom, so a script after \right
    // applies to the whole construct. Pairs nest, since an inner \left calls this again and
    // consumes its own \right.
    bool parseLeftRight(Node &node)
    {
        node.kind = Node::Kind::LeftRight;
        node.cls = AtomClass::Inner;
        if (!parseDelimiter(node.text, QStringLiteral("\\left"))) {
            return false;
        }
        node.children.resize(1);
        const Stop stop = parseList(node.children[0], StopAt::Right);
        if (stop == Stop::Error) {
            return false;
        }
        if (stop != Stop::Right) {
            return fail(stop == Stop::End ? QStringLiteral("\\left without \\right")
                                          : stopMessage(stop));
        }
        // parseList has already consumed \right, so the cursor is at its delimiter.
        return parseDelimiter(node.text2, QStringLiteral("\\right"));
    }

    // Used for both \begin and \end, with the cursor just behind the command. The name runs to the
    // first closing brace and is trimmed, so "{ cases }" equals "{cases}"; what names the command
    // for the message.
    bool readEnvName(QString &name, const QString &what)
    {
        skipSpaces();
        if (atEnd() || m_src.at(m_pos) != QLatin1Char('{')) {
            return fail(QStringLiteral("Missing environment name after ") + what);
        }
        const qsizetype close = m_src.indexOf(QLatin1Char('}'), m_pos);
        if (close < 0) {
            return fail(QStringLiteral("Missing }"));
        }
        name = m_src.mid(m_pos + 1, close - m_pos - 1).trimmed();
        m_pos = close + 1;
        return true;
    }

    // Parses cells until \end: "&" ends a cell, "\\" or \cr ends a row. Each cell is a parseList
    // of its own, so a nested matrix consumes its own separators and does not disturb the outer
    // one.
    bool parseEnvironment(Node &node)
    {
        QString env;
        if (!readEnvName(env, QStringLiteral("\\begin"))) {
            return false;
        }
        const auto it = environmentTable().constFind(env);
        if (it == environmentTable().cend()) {
            return fail(QStringLiteral("Unknown environment ") + env);
        }
        node.kind = Node::Kind::Matrix;
        node.cls = AtomClass::Inner;
        node.text = it->first;
        node.text2 = it->second;
        std::vector<NodeList> row;
        std::vector<std::vector<NodeList>> rows;
        int cols = 0;
        while (true) {
            NodeList cell;
            const Stop stop = parseList(cell, StopAt::Cell);
            if (stop == Stop::Error) {
                return false;
            }
            // A brace or \right in a cell with no opener there means that this environment was not
            // closed; the remaining stops are "&", a row end and \end.
            if (stop == Stop::End || stop == Stop::Brace || stop == Stop::Right) {
                return fail(QStringLiteral("Missing \\end{") + env + QStringLiteral("}"));
            }
            row.push_back(std::move(cell));
            // Checked as each cell arrives, before the padding below, where one long row widens
            // all the others.
            if (static_cast<int>(row.size()) > maxMatrixCols) {
                return fail(QStringLiteral("Matrix has too many columns"));
            }
            if (stop == Stop::Ampersand) {
                continue;
            }
            // A final \\ before \end adds no empty row.
            const bool emptyLastRow =
                stop == Stop::EndEnv && row.size() == 1 && row[0].empty() && !rows.empty();
            if (!emptyLastRow) {
                cols = std::max(cols, static_cast<int>(row.size()));
                rows.push_back(std::move(row));
                if (static_cast<int>(rows.size()) > maxMatrixRows) {
                    return fail(QStringLiteral("Matrix has too many rows"));
                }
            }
            // The row may have been moved from, or may hold the single empty cell that was
            // skipped; clearing gives a known empty state for the next row.
            row.clear();
            if (stop == Stop::EndEnv) {
                break;
            }
        }
        QString endName;
        if (!readEnvName(endName, QStringLiteral("\\end"))) {
            return false;
        }
        // Names must match exactly after trimming, which also catches environments closed in the
        // wrong order.
        if (endName != env) {
            return fail(QStringLiteral("\\begin{") + env + QStringLiteral("} ended by \\end{") +
                        endName + QStringLiteral("}"));
        }
        node.rows = static_cast<int>(rows.size());
        node.cols = cols;
        node.children.reserve(static_cast<size_t>(node.rows * node.cols));
        for (auto &r : rows) {
            r.resize(static_cast<size_t>(cols));
            for (NodeList &cell : r) {
                node.children.push_back(std::move(cell));
            }
        }
        return true;
    }

    // A reference, not a copy: the source string has to outlive the parser.
    const QString &m_src;
    // Index of the next unread UTF-16 unit. Methods that look ahead save it and put it back.
    qsizetype m_pos = 0;
    // Number of open lists and unbraced arguments, compared with maxNestingDepth.
    int m_depth = 0;
    // Empty as long as parsing succeeds; once set by fail() it is not changed again.
    QString m_error;
};

} // namespace

// The temporary parser lives until run() has returned, so its reference to source stays valid. No
// parsing state is kept between calls; only the constant tables are shared.
ParseResult parse(const QString &source)
{
    return Parser(source).run();
}

} // namespace tex
