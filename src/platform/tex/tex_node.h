#pragma once

#include <QString>

#include <vector>

namespace tex {

// TeX's atom classes; they decide the spacing between neighbouring atoms.
enum class AtomClass { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

// How a symbol's characters are set.
enum class FontKind { Italic, Upright, Bold, Text };

struct Node;
using NodeList = std::vector<Node>;

// One element of a parsed formula. Which members are used depends on the kind.
struct Node
{
    enum class Kind {
        Symbol,    // text: the characters; cls, font
        Group,     // children[0]: a braced list, laid out as one Ord atom
        Frac,      // children[0]: numerator, children[1]: denominator
        Sqrt,      // children[0]: radicand, children[1]: index (empty list when none)
        LeftRight, // children[0]: content; text: left delimiter, text2: right delimiter
        Matrix,    // children: rows * cols cells, row-major; text/text2: delimiters
        BigOp,     // text: the operator glyph; limits: limits above and below in display style
        Space,     // space: width in mu (1/18 em), may be negative
        Overline,  // children[0]: body
        Underline, // children[0]: body
        Accent,    // text: accent glyph; children[0]: body
    };

    Kind kind = Kind::Symbol;
    AtomClass cls = AtomClass::Ord;
    FontKind font = FontKind::Upright;
    QString text;
    QString text2;
    std::vector<NodeList> children;
    int rows = 0;
    int cols = 0;
    double space = 0;
    bool limits = false;
    // Scripts attached to this atom; present when the has-flag is set.
    bool hasSup = false;
    bool hasSub = false;
    NodeList sup;
    NodeList sub;
};

} // namespace tex
