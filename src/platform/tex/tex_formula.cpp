/*
 * Turns a parsed TeX formula into positioned text runs, rectangles and paths, and paints them with
 * QPainter. Formula::layout() parses the source and hands the node list to Layouter, whose list()
 * and node() call each other down the tree and return a Box per part, measured from its baseline.
 * Parents place child boxes into their own, so the result is one flat item list, which layout()
 * finally shifts to a top-left origin. Glyph metrics come from a process-wide font cache guarded
 * by a mutex that layout() holds throughout. A parse failure takes the same way out, with the
 * error message as its only text item.
 */
#include "tex/tex_formula.h"

#include "tex/tex_parser.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcTex, "tundro.tex")

namespace tex {

namespace {

enum class Style { Display, Text, Script, ScriptScript };

// Factor on the base font size. With a base of 20 pixels, display and text style use 20, script 14
// and script-script 10. Display and text differ only in shifts, gaps, operator sizes and limits,
// not in letter size.
qreal sizeFactor(Style s)
{
    switch (s) {
    case Style::Display:
    case Style::Text:
        return 1.0;
    case Style::Script:
        return 0.7;
    case Style::ScriptScript:
        return 0.5;
    }
    return 1.0;
}

// Style of a numerator or denominator. Each nested fraction goes one step down: with a base of 20
// the parts of a display fraction are still 20 pixels, those of a fraction inside it 14, and from
// the third level on they stay at 10.
Style fracStyle(Style s)
{
    switch (s) {
    case Style::Display:
        return Style::Text;
    case Style::Text:
        return Style::Script;
    default:
        return Style::ScriptScript;
    }
}

Style scriptStyle(Style s)
{
    return s == Style::Display || s == Style::Text ? Style::Script : Style::ScriptScript;
}

bool isScriptStyle(Style s)
{
    return s == Style::Script || s == Style::ScriptScript;
}

// ---- fonts -------------------------------------------------------------------------------

struct CharMetrics
{
    // Distances from the baseline, with ascent counted upwards and descent downwards. They
    // describe the glyph's bounding rectangle, not the line height of the font, so that scripts,
    // bars and delimiters follow the real shape. The descent is negative for a glyph that lies
    // wholly above the baseline.
    qreal advance = 0;
    qreal ascent = 0;
    qreal descent = 0;
    qreal italicCorrection = 0;
};

struct FontEntry
{
    QFont font;
    QFontMetricsF metrics;
    qreal xHeight = 0;
    QHash<QString, CharMetrics> chars;

    // Members are initialised in the order of their declaration, and xHeight is computed from
    // metrics, so metrics must stay declared before it.
    explicit FontEntry(const QFont &f)
        : font(f)
        , metrics(f)
        , xHeight(metrics.xHeight())
    {}

    // Measures a character on first use and keeps the result. The returned reference points into
    // the hash, so use it before the next call, which may insert and move the entries. The italic
    // flag is not part of the key: an entry belongs to one font kind, so callers must pass the
    // same flag for it each time.
    const CharMetrics &charMetrics(const QString &ch, bool italic)
    {
        auto it = chars.find(ch);
        if (it == chars.end()) {
            CharMetrics m;
            m.advance = metrics.horizontalAdvance(ch);
            const QRectF bounds = metrics.boundingRect(ch);
            // A blank such as a space has an advance but an empty rectangle; its ascent and
            // descent stay zero, so it doesn't make a box taller.
            if (!bounds.isEmpty()) {
                m.ascent = -bounds.top();
                m.descent = bounds.bottom();
                if (italic) {
                    // How far the glyph leans out past its advance. A superscript is moved right
                    // by this amount so that it doesn't touch the slanted top of the letter.
                    m.italicCorrection = std::max<qreal>(0, bounds.right() - m.advance);
                }
            }
            it = chars.insert(ch, m);
        }
        return *it;
    }
};

// Upper limit for font pixel sizes, also used to build the cache key, which is unambiguous only
// while sizes don't exceed it.
constexpr int maxPixelSize = 400;

// Guards the font cache and the glyph tables inside its entries. The functions that use them don't
// lock; layout() takes the mutex once for the whole run.
QMutex &cacheMutex()
{
    static QMutex mutex;
    return mutex;
}

// Fonts and glyph metrics are shared by every formula; the key is kind and pixel size, both
// bounded, so the cache stays small.
FontEntry &fontEntry(FontKind kind, int pixelSize)
{
    // The entries are held by pointer because items keep raw FontEntry pointers long after layout.
    // Growing the hash moves only the shared pointers, and entries are never removed, so those
    // addresses stay valid.
    static QHash<int, std::shared_ptr<FontEntry>> cache;
    // Each kind gets a block of 401 keys: kind 1 at 16 pixels is 401 + 16 = 417, and kind 0 can
    // reach 400 at most, so two kinds can't collide.
    const int key = static_cast<int>(kind) * (maxPixelSize + 1) + pixelSize;
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFont font;
        font.setFamilies({QStringLiteral("STIX Two Text"), QStringLiteral("Times New Roman"),
                          QStringLiteral("DejaVu Serif")});
        font.setStyleHint(QFont::Serif);
        font.setPixelSize(pixelSize);
        // Kerning and shaping are off so that a string is as wide as the sum of its characters'
        // advances. glyphs() adds up widths that way and Box::place() joins neighbouring runs on
        // the same assumption; with kerning, drawn text would drift from its computed position.
        font.setKerning(false);
        font.setStyleStrategy(QFont::PreferNoShaping);
        font.setItalic(kind == FontKind::Italic);
        font.setBold(kind == FontKind::Bold);
        it = cache.insert(key, std::make_shared<FontEntry>(font));
    }
    return **it;
}

// ---- boxes -------------------------------------------------------------------------------

struct Item
{
    enum class Type { Text, Rect, StrokePath, FillPath };
    Type type = Type::Text;
    QPointF pos; // text: baseline origin; rect and paths: offset of the local coordinates
    QString text;
    // Not owned: points to an entry of the font cache. Two items have the same font exactly when
    // the pointers are equal, which place() and draw() rely on.
    FontEntry *font = nullptr;
    FontKind fontKind = FontKind::Upright;
    qreal width = 0; // text: advance width
    QSizeF size;     // rect
    QPainterPath path;
    qreal pen = 1;
};

// A laid-out piece with its origin at the left end of the baseline and y growing downwards. The
// ascent and descent start at zero and only grow in place(), so a box always reaches its own
// baseline. The width is set by whoever builds the box, as place() doesn't touch it.
struct Box
{
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    qreal italicCorrection = 0;
    std::vector<Item> items;

    // Places another box with its baseline origin at (x, y) of this one (y down). The list
    // grows geometrically (push_back), so placing n atoms one after another stays linear.
    void place(const Box &other, qreal x, qreal y)
    {
        for (const Item &item : other.items) {
            Item copy = item;
            copy.pos += QPointF(x, y);
            // Text that continues the last item exactly, in the same font and on the same
            // baseline, is appended to it, so a row of letters becomes one run. If the last run
            // starts at 0 with width 8, a run at x = 8 joins it, while one at 9 becomes a new
            // item.
            if (copy.type == Item::Type::Text && !items.empty()) {
                Item &last = items.back();
                if (last.type == Item::Type::Text && last.font == copy.font &&
                    qFuzzyCompare(last.pos.y() + 1, copy.pos.y() + 1) &&
                    std::abs(last.pos.x() + last.width - copy.pos.x()) < 0.01) {
                    last.text += copy.text;
                    last.width += copy.width;
                    continue;
                }
            }
            items.push_back(std::move(copy));
        }
        // A negative y raises the other box. One with ascent 10 and descent 3 placed at y = -6
        // reaches 16 above this baseline, while its bottom, at -3, leaves the descent as it was.
        ascent = std::max(ascent, other.ascent - y);
        descent = std::max(descent, other.descent + y);
    }
};

// TeX's spacing between atom classes, in mu: 0 none, 3 thin, 4 medium, 5 thick; a negative
// value applies only in display and text style.
int spacingMu(AtomClass left, AtomClass right)
{
    // Indexed by the numeric values of AtomClass, so their order must match the rows (left atom)
    // and columns (right atom). The zeros in the Bin row and column include pairs that can't
    // occur, because list() has already turned such operators into ordinary atoms.
    static const int table[8][8] = {
        // Ord Op  Bin Rel Open Close Punct Inner
        {0, 3, -4, -5, 0, 0, 0, -3},     // Ord
        {3, 3, 0, -5, 0, 0, 0, -3},      // Op
        {-4, -4, 0, 0, -4, 0, 0, -4},    // Bin
        {-5, -5, 0, 0, -5, 0, 0, -5},    // Rel
        {0, 0, 0, 0, 0, 0, 0, 0},        // Open
        {0, 3, -4, -5, 0, 0, 0, -3},     // Close
        {-3, -3, 0, -3, -3, -3, -3, -3}, // Punct
        {-3, 3, -4, -5, -3, 0, -3, -3},  // Inner
    };
    return table[static_cast<int>(left)][static_cast<int>(right)];
}

class Layouter
{
public:
    explicit Layouter(qreal baseSize)
        : m_baseSize(baseSize)
    {}

    // Sets a row of nodes side by side. The first pass settles the atom classes, because an
    // operator may lose its class to a neighbour that comes later; the second adds the spacing and
    // places the boxes. An empty list gives an empty box.
    Box list(const NodeList &nodes, Style style)
    {
        // Binary operators become ordinary where TeX says so (a leading minus, say).
        std::vector<AtomClass> classes;
        classes.reserve(nodes.size());
        AtomClass prev = AtomClass::Open;
        int prevIndex = -1;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const Node &n = nodes[i];
            AtomClass cls = n.cls;
            if (n.kind == Node::Kind::Space) {
                // Spaces get an entry too, so that classes and nodes keep the same indices, but
                // they don't count as a neighbour: in "a", space, "+", the plus still follows "a"
                // and stays binary.
                classes.push_back(cls);
                continue;
            }
            // A binary operator needs an operand on its left. In "a + - b" the plus stays binary,
            // but the minus follows a Bin and becomes ordinary, so it sits close to "b".
            if (cls == AtomClass::Bin &&
                (prevIndex < 0 || prev == AtomClass::Bin || prev == AtomClass::Op ||
                 prev == AtomClass::Rel || prev == AtomClass::Open || prev == AtomClass::Punct)) {
                cls = AtomClass::Ord;
            }
            // It needs one on its right as well: in "a + = b" the plus was accepted as binary and
            // is changed back once the relation appears. The check after the loop does the same
            // for an operator at the end of the row.
            if ((cls == AtomClass::Rel || cls == AtomClass::Close || cls == AtomClass::Punct) &&
                prevIndex >= 0 && classes[static_cast<size_t>(prevIndex)] == AtomClass::Bin) {
                classes[static_cast<size_t>(prevIndex)] = AtomClass::Ord;
            }
            classes.push_back(cls);
            prev = cls;
            prevIndex = static_cast<int>(i);
        }
        if (prevIndex >= 0 && classes[static_cast<size_t>(prevIndex)] == AtomClass::Bin) {
            classes[static_cast<size_t>(prevIndex)] = AtomClass::Ord;
        }

        Box box;
        // A mu is an eighteenth of an em. At 18 pixels it is 1 pixel, so "a+b" gets 4 pixels on
        // each side of the plus in display and text style and none in scripts, where negative
        // table values are skipped.
        const qreal mu = em(style) / 18.0;
        int lastAtom = -1;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const Node &n = nodes[i];
            if (n.kind == Node::Kind::Space) {
                // The box width serves as the pen position, so a negative space pulls the next
                // atom to the left. The final width is kept from falling below zero.
                box.width += n.space * mu;
                continue;
            }
            if (lastAtom >= 0) {
                const int space = spacingMu(classes[static_cast<size_t>(lastAtom)], classes[i]);
                if (space > 0 || (space < 0 && !isScriptStyle(style))) {
                    box.width += std::abs(space) * mu;
                }
            }
            const Box atom = node(n, style);
            box.place(atom, box.width, 0);
            box.width += atom.width;
            // The row passes on the correction of its last atom, so that a superscript on a whole
            // group clears a slanted last letter.
            box.italicCorrection = atom.italicCorrection;
            lastAtom = static_cast<int>(i);
        }
        box.width = std::max<qreal>(0, box.width);
        return box;
    }

private:
    qreal em(Style s) const { return fontPixels(s); }

    int fontPixels(Style s) const
    {
        // Whole pixels keep the number of cached fonts small. A base of 16 gives 16, 11 (from
        // 11.2) and 8. The lower limit of 1 matters because QFont doesn't accept a pixel size of
        // zero. em() returns this rounded size, so spacing matches the glyphs drawn.
        return std::clamp(static_cast<int>(std::lround(m_baseSize * sizeFactor(s))), 1,
                          maxPixelSize);
    }

    FontEntry &font(FontKind kind, Style s) { return fontEntry(kind, fontPixels(s)); }

    // Height above the baseline of the line on which fraction bars, large operators, tall
    // delimiters and matrices are centred.
    qreal axis(Style s) { return font(FontKind::Upright, s).xHeight * 0.55; }

    // Thickness of bars and strokes: 2 pixels at an em of 40, but never below 1, so that thin
    // lines stay visible in small text.
    qreal rule(Style s) const { return std::max<qreal>(1.0, em(s) * 0.05); }

    // Measures the text character by character but emits it as a single item. The scale applies to
    // the rounded pixel size of the style, and the result is rounded and limited again. The box
    // keeps the italic correction of the last character only.
    Box glyphs(const QString &text, FontKind kind, Style s, qreal scale = 1.0)
    {
        FontEntry &entry =
            scale == 1.0
                ? font(kind, s)
                : fontEntry(kind, std::clamp(static_cast<int>(std::lround(fontPixels(s) * scale)),
                                             1, maxPixelSize));
        Box box;
        const bool italic = kind == FontKind::Italic;
        qsizetype i = 0;
        while (i < text.size()) {
            // A character outside the basic plane takes two UTF-16 units and has to be measured as
            // a whole; a lone high surrogate at the end is taken as one unit.
            const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const CharMetrics &m = entry.charMetrics(text.mid(i, len), italic);
            box.width += m.advance;
            box.ascent = std::max(box.ascent, m.ascent);
            box.descent = std::max(box.descent, m.descent);
            box.italicCorrection = m.italicCorrection;
            i += len;
        }
        Item item;
        item.type = Item::Type::Text;
        item.text = text;
        item.font = &entry;
        item.fontKind = kind;
        item.width = box.width;
        box.items.push_back(std::move(item));
        return box;
    }

    // Builds the body of a node and then attaches its scripts. Big operators return early because
    // bigOp() places its own scripts, possibly above and below; passing them on to scripts() would
    // add them twice.
    Box node(const Node &n, Style s)
    {
        Box base;
        bool simpleBase = false;
        switch (n.kind) {
        case Node::Kind::Symbol:
            base = n.text.isEmpty() ? Box{} : glyphs(n.text, n.font, s);
            // The size counts UTF-16 units, so this holds for one character of two units as well
            // as for two short ones. For such a base scripts() ignores the height, which keeps the
            // exponents of "x" and "b" on one level.
            simpleBase = n.text.size() <= 2;
            break;
        case Node::Kind::Group:
            base = list(n.children[0], s);
            break;
        case Node::Kind::Frac:
            base = frac(n, s);
            break;
        case Node::Kind::Sqrt:
            base = sqrt(n, s);
            break;
        case Node::Kind::LeftRight:
            base = leftRight(n, s);
            break;
        case Node::Kind::Matrix:
            base = matrix(n, s);
            break;
        case Node::Kind::BigOp:
            return bigOp(n, s);
        case Node::Kind::Overline:
        case Node::Kind::Underline:
            base = line(n, s);
            break;
        case Node::Kind::Accent:
            base = accent(n, s);
            break;
        case Node::Kind::Space:
            break;
        }
        return scripts(n, std::move(base), s, simpleBase);
    }

    // Raises the superscript by u and lowers the subscript by v, each being the largest of several
    // minimum shifts. For a base that isn't simple, the shift also follows its top or bottom edge,
    // so the scripts of a tall fraction sit at its corners.
    Box scripts(const Node &n, Box base, Style s, bool simpleBase)
    {
        if (!n.hasSup && !n.hasSub) {
            return base;
        }
        const Style ss = scriptStyle(s);
        const qreal e = em(s);
        const qreal x = font(FontKind::Upright, s).xHeight;
        const qreal t = rule(s);
        const qreal supDrop = simpleBase ? 0 : base.ascent - 0.386 * em(ss);
        const qreal subDrop = simpleBase ? 0 : base.descent + 0.05 * em(ss);
        Box sup;
        Box sub;
        qreal u = 0;
        qreal v = 0;
        if (n.hasSup) {
            sup = list(n.sup, ss);
            const qreal minShift = s == Style::Display ? 0.413 * e : 0.363 * e;
            u = std::max({supDrop, minShift, sup.descent + x / 4});
        }
        if (n.hasSub) {
            sub = list(n.sub, ss);
            if (!n.hasSup) {
                v = std::max({subDrop, 0.15 * e, sub.ascent - 0.8 * x});
            } else {
                v = std::max(subDrop, 0.247 * e);
                // Distance between the bottom of the superscript and the top of the subscript. If
                // it is under four rule widths, only the subscript moves. With t = 1, u = 8, v =
                // 5, a superscript descent of 1 and a subscript ascent of 9, the gap is 7 - 4 = 3,
                // so v becomes 6.
                const qreal gap = (u - sup.descent) - (sub.ascent - v);
                if (gap < 4 * t) {
                    v += 4 * t - gap;
                }
            }
        }
        Box box = base;
        const qreal scriptSpace = 0.05 * e;
        qreal extra = 0;
        if (n.hasSup) {
            // Only the superscript is moved by the italic correction; the subscript tucks in under
            // the slant. The box is then widened by whichever reaches further, and the correction
            // is cleared because it has been used up.
            box.place(sup, base.width + base.italicCorrection, -u);
            extra = std::max(extra, base.italicCorrection + sup.width);
        }
        if (n.hasSub) {
            box.place(sub, base.width, v);
            extra = std::max(extra, sub.width);
        }
        box.width = base.width + extra + scriptSpace;
        box.italicCorrection = 0;
        return box;
    }

    Box frac(const Node &n, Style s)
    {
        const Style inner = fracStyle(s);
        const Box num = list(n.children[0], inner);
        const Box den = list(n.children[1], inner);
        const qreal e = em(s);
        const qreal t = rule(s);
        const qreal a = axis(s);
        const qreal gap = s == Style::Display ? 3 * t : t;
        const qreal pad = 0.12 * e;
        const qreal width = std::max(num.width, den.width) + 2 * pad;
        // The numerator's baseline is high enough to leave the gap between its bottom and the bar,
        // but never lower than a fixed share of the em. In display style with an em of 20, an axis
        // of 5.5 and t = 1, a descent of 4 needs 13, so the minimum of 13.54 wins; a descent of 6
        // needs 15. The denominator mirrors this below the bar.
        const qreal numShift =
            std::max(a + t / 2 + gap + num.descent, s == Style::Display ? 0.677 * e : 0.394 * e);
        const qreal denShift =
            std::max(-a + t / 2 + gap + den.ascent, s == Style::Display ? 0.686 * e : 0.345 * e);
        Box box;
        box.place(num, (width - num.width) / 2, -numShift);
        box.place(den, (width - den.width) / 2, denShift);
        Item bar;
        bar.type = Item::Type::Rect;
        bar.pos = QPointF(pad / 2, -a - t / 2);
        bar.size = QSizeF(width - pad, t);
        box.items.push_back(bar);
        box.width = width;
        box.ascent = std::max(box.ascent, a + t / 2);
        return box;
    }

    Box sqrt(const Node &n, Style s)
    {
        const Box radicand = list(n.children[0], s);
        const qreal e = em(s);
        const qreal t = rule(s);
        const qreal x = font(FontKind::Upright, s).xHeight;
        const qreal clearance = t + (s == Style::Display ? x / 4 : t / 2);
        // Top and bottom are y coordinates, so top is negative. The minimum heights of 0.7 and 0.2
        // em give the sign a reasonable size over an empty or very low radicand.
        const qreal top = -(std::max(radicand.ascent, 0.7 * e) + clearance + t);
        const qreal bottom = std::max(radicand.descent, 0.2 * e) + t;
        const qreal height = bottom - top;
        const qreal signWidth = std::min(0.6 * e + 0.04 * height, 1.2 * e);

        Box index;
        const bool hasIndex = !n.children[1].empty();
        if (hasIndex) {
            index = list(n.children[1], Style::ScriptScript);
        }
        const qreal indexX = 0.1 * e;
        // A wide index pushes the sign to the right, overlapping its left half. With an em of 20,
        // an index 8 wide and a sign 13 wide, the sign starts at 2 + 8 - 6.5 = 3.5.
        const qreal signX =
            hasIndex ? std::max<qreal>(0, indexX + index.width - 0.5 * signWidth) : 0.05 * e;
        const qreal tickY = bottom - std::min(0.55 * e, 0.45 * height);

        Item sign;
        sign.type = Item::Type::StrokePath;
        sign.pen = t;
        QPainterPath path;
        path.moveTo(signX, tickY + 0.06 * e);
        path.lineTo(signX + 0.2 * signWidth, tickY);
        path.lineTo(signX + 0.5 * signWidth, bottom - t / 2);
        // A stroke spreads to both sides of its path, so the path runs half a pen width below top
        // and the upper edge of the bar ends exactly there.
        path.lineTo(signX + signWidth, top + t / 2);
        path.lineTo(signX + signWidth + radicand.width + 0.1 * e, top + t / 2);
        sign.path = path;
        // The down stroke is the heavy one, as in a printed radical sign.
        Item heavy;
        heavy.type = Item::Type::StrokePath;
        heavy.pen = 2.2 * t;
        QPainterPath down;
        down.moveTo(signX + 0.2 * signWidth, tickY);
        down.lineTo(signX + 0.5 * signWidth - 0.6 * t, bottom - 1.1 * t);
        heavy.path = down;

        Box box;
        box.items.push_back(sign);
        box.items.push_back(heavy);
        box.place(radicand, signX + signWidth + 0.05 * e, 0);
        if (hasIndex) {
            const qreal indexBottom = bottom - 0.6 * height;
            box.place(index, indexX, indexBottom - index.descent);
        }
        box.width = signX + signWidth + radicand.width + 0.15 * e;
        box.ascent = std::max(box.ascent, -top);
        box.descent = std::max(box.descent, bottom);
        return box;
    }

    // A delimiter covering at least ascent/descent around the axis; '\0' text gives an empty box.
    Box delimiter(const QString &d, qreal contentAscent, qreal contentDescent, Style s)
    {
        // An absent delimiter still takes 0.12 em of width but draws nothing. matrix() doesn't
        // want that space and skips the call for an empty delimiter.
        if (d.isEmpty()) {
            Box empty;
            empty.width = 0.12 * em(s);
            return empty;
        }
        const qreal e = em(s);
        const qreal a = axis(s);
        // The delimiter is symmetric about the axis, so the side that reaches further from it
        // decides the height. With an axis of 5, an ascent of 20 and a descent of 8, the sides are
        // 15 and 13, so the height is 2 * 15 * 1.03 = 30.9.
        const qreal half = std::max(contentAscent - a, contentDescent + a);
        const qreal height = 2 * half * 1.03;
        Box normal = glyphs(d, FontKind::Upright, s);
        // The font's own glyph is used while it covers the height, with 5 percent of tolerance;
        // beyond that the shape is drawn as a path. A stretched glyph would get thicker strokes as
        // well.
        if (height <= (normal.ascent + normal.descent) * 1.05) {
            return normal;
        }
        const qreal t = rule(s);
        const qreal top = -a - height / 2;
        const qreal bottom = -a + height / 2;
        const qreal w = std::clamp(0.3 * e + 0.04 * height, 0.35 * e, 0.7 * e);
        Item item;
        item.type = Item::Type::StrokePath;
        item.pen = 1.2 * t;
        QPainterPath p;
        const QChar c = d.at(0);
        const qreal l = 0.15 * w;
        const qreal r = 0.85 * w;
        const qreal mid = (top + bottom) / 2;
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            item.type = Item::Type::FillPath;
            const qreal thick = std::max(2.0 * t, 0.12 * e);
            const bool open = c == QLatin1Char('(');
            const qreal tip = open ? r : l;
            // A parenthesis is the filled area between two curves that share their tips, so it is
            // thick in the middle and pointed at the ends. The control points lie beyond the
            // wanted edge because a cubic curve covers only three quarters of the way to them.
            const qreal bulge = open ? l - 0.15 * w : r + 0.15 * w;
            const qreal inner = open ? bulge + thick : bulge - thick;
            p.moveTo(tip, top);
            p.cubicTo(bulge, top + height * 0.2, bulge, bottom - height * 0.2, tip, bottom);
            p.cubicTo(inner, bottom - height * 0.22, inner, top + height * 0.22, tip, top);
        } else if (c == QLatin1Char('[') || c == QChar(0x230A) || c == QChar(0x2308)) {
            // The floor sign has no upper hook and the ceiling sign no lower one. Without the
            // upper hook the path starts at the stem itself, so its first segment has no length.
            const bool upper = c != QChar(0x230A);
            const bool lower = c != QChar(0x2308);
            p.moveTo(upper ? r : l, top);
            p.lineTo(l, top);
            p.lineTo(l, bottom);
            if (lower) {
                p.lineTo(r, bottom);
            }
        } else if (c == QLatin1Char(']') || c == QChar(0x230B) || c == QChar(0x2309)) {
            const bool upper = c != QChar(0x230B);
            const bool lower = c != QChar(0x2309);
            p.moveTo(upper ? l : r, top);
            p.lineTo(r, top);
            p.lineTo(r, bottom);
            if (lower) {
                p.lineTo(l, bottom);
            }
        } else if (c == QLatin1Char('{') || c == QLatin1Char('}')) {
            const bool open = c == QLatin1Char('{');
            const qreal outer = open ? r : l;
            const qreal stem = (l + r) / 2;
            const qreal point = open ? l : r;
            // Radius of the curves. An eighth of the height at most means that the two curves in
            // each half use no more than half of it, so the straight stem between them never runs
            // backwards.
            const qreal q = std::min(0.25 * e, height / 8);
            p.moveTo(outer, top);
            p.quadTo(stem, top, stem, top + q);
            p.lineTo(stem, mid - q);
            p.quadTo(stem, mid, point, mid);
            p.quadTo(stem, mid, stem, mid + q);
            p.lineTo(stem, bottom - q);
            p.quadTo(stem, bottom, outer, bottom);
        } else if (c == QLatin1Char('|')) {
            p.moveTo(w / 2, top);
            p.lineTo(w / 2, bottom);
        } else if (c == QChar(0x2016)) {
            p.moveTo(w / 3, top);
            p.lineTo(w / 3, bottom);
            p.moveTo(2 * w / 3, top);
            p.lineTo(2 * w / 3, bottom);
        } else if (c == QChar(0x27E8)) {
            p.moveTo(r, top);
            p.lineTo(l, mid);
            p.lineTo(r, bottom);
        } else if (c == QChar(0x27E9)) {
            p.moveTo(l, top);
            p.lineTo(r, mid);
            p.lineTo(l, bottom);
        } else {
            p.moveTo(r, top);
            p.lineTo(l, bottom);
        }
        item.path = p;
        Box box;
        box.items.push_back(item);
        box.width = w;
        box.ascent = -top;
        box.descent = bottom;
        return box;
    }

    // Both delimiters are sized from the same content, so a matching pair comes out equally tall
    // even when only one side of the content is high.
    Box leftRight(const Node &n, Style s)
    {
        const Box content = list(n.children[0], s);
        const Box left = delimiter(n.text, content.ascent, content.descent, s);
        const Box right = delimiter(n.text2, content.ascent, content.descent, s);
        Box box;
        box.place(left, 0, 0);
        box.place(content, left.width, 0);
        box.place(right, left.width + content.width, 0);
        box.width = left.width + content.width + right.width;
        return box;
    }

    // Lays out every cell first, because column widths and row heights depend on all of them. The
    // cells are read row by row, so the node must hold at least rows * cols children. A left brace
    // with no right delimiter marks a case list, whose columns are aligned left instead of
    // centred.
    Box matrix(const Node &n, Style s)
    {
        const Style cellStyle = isScriptStyle(s) ? s : Style::Text;
        const qreal e = em(cellStyle);
        const bool leftAligned = n.text == QLatin1String("{") && n.text2.isEmpty();
        std::vector<Box> cells;
        cells.reserve(n.children.size());
        for (const NodeList &cell : n.children) {
            cells.push_back(list(cell, cellStyle));
        }
        std::vector<qreal> colWidth(static_cast<size_t>(n.cols), 0);
        // A row is at least 1.2 em high, split into 0.84 above and 0.36 below its baseline, so
        // that rows of low letters keep an even distance.
        std::vector<qreal> rowAscent(static_cast<size_t>(n.rows), 0.84 * e);
        std::vector<qreal> rowDescent(static_cast<size_t>(n.rows), 0.36 * e);
        for (int r = 0; r < n.rows; ++r) {
            for (int c = 0; c < n.cols; ++c) {
                const Box &b = cells[static_cast<size_t>(r * n.cols + c)];
                colWidth[static_cast<size_t>(c)] =
                    std::max(colWidth[static_cast<size_t>(c)], b.width);
                rowAscent[static_cast<size_t>(r)] =
                    std::max(rowAscent[static_cast<size_t>(r)], b.ascent);
                rowDescent[static_cast<size_t>(r)] =
                    std::max(rowDescent[static_cast<size_t>(r)], b.descent);
            }
        }
        qreal total = 0;
        for (int r = 0; r < n.rows; ++r) {
            total += rowAscent[static_cast<size_t>(r)] + rowDescent[static_cast<size_t>(r)];
        }
        const qreal colGap = 1.0 * e;
        const qreal a = axis(s);
        Box body;
        // Starts at the top edge, half the total height above the axis. For two minimum rows with
        // an em of 20 and an axis of 5, the total is 48 and y starts at -29; the baselines then
        // fall at -12.2 and 11.8.
        qreal y = -a - total / 2;
        for (int r = 0; r < n.rows; ++r) {
            y += rowAscent[static_cast<size_t>(r)];
            qreal x = 0;
            for (int c = 0; c < n.cols; ++c) {
                const Box &b = cells[static_cast<size_t>(r * n.cols + c)];
                const qreal cw = colWidth[static_cast<size_t>(c)];
                body.place(b, leftAligned ? x : x + (cw - b.width) / 2, y);
                x += cw + colGap;
            }
            y += rowDescent[static_cast<size_t>(r)];
        }
        for (int c = 0; c < n.cols; ++c) {
            body.width += colWidth[static_cast<size_t>(c)];
        }
        // Gaps lie only between columns, so there is one fewer than there are columns; the max
        // keeps the count from being negative when there are none.
        body.width += std::max(0, n.cols - 1) * colGap;
        body.ascent = std::max(body.ascent, a + total / 2);
        body.descent = std::max(body.descent, total / 2 - a);
        if (n.text.isEmpty() && n.text2.isEmpty()) {
            return body;
        }
        const qreal pad = 0.15 * em(s);
        const Box left = n.text.isEmpty() ? Box{} : delimiter(n.text, body.ascent, body.descent, s);
        const Box right =
            n.text2.isEmpty() ? Box{} : delimiter(n.text2, body.ascent, body.descent, s);
        Box box;
        box.place(left, 0, 0);
        box.place(body, left.width + pad, 0);
        box.place(right, left.width + 2 * pad + body.width, 0);
        box.width = left.width + 2 * pad + body.width + right.width;
        return box;
    }

    // Sets a named function or a large symbol together with its scripts. More than one UTF-16 unit
    // of text means a function name, which is set at normal size on the baseline. A symbol is
    // enlarged and centred on the axis, and one without limits is treated as an integral.
    Box bigOp(const Node &n, Style s)
    {
        const bool isFunction = n.text.size() > 1;
        Box op;
        // Limits go above and below only in display style; in the other styles the same scripts
        // are set at the side to keep the line low.
        bool limits = n.limits && s == Style::Display;
        qreal italicCorrection = 0;
        if (isFunction) {
            op = glyphs(n.text, FontKind::Upright, s);
        } else {
            const bool integral = !n.limits;
            const qreal scale =
                s == Style::Display ? (integral ? 1.9 : 1.45) : (integral ? 1.3 : 1.1);
            op = glyphs(n.text, FontKind::Upright, s, scale);
            // Centre the glyph on the axis.
            const qreal shift = (op.ascent - op.descent) / 2 - axis(s);
            for (Item &item : op.items) {
                item.pos.ry() += shift;
            }
            op.ascent -= shift;
            op.descent += shift;
            if (integral) {
                italicCorrection = 0.2 * op.width;
            }
        }
        if (!n.hasSup && !n.hasSub) {
            return op;
        }
        if (!limits) {
            const qreal e = em(s);
            const Style ss = scriptStyle(s);
            Box box = op;
            qreal extra = 0;
            const qreal gap = 0.1 * e;
            Box sup;
            Box sub;
            if (n.hasSup) {
                sup = list(n.sup, ss);
            }
            if (n.hasSub) {
                sub = list(n.sub, ss);
            }
            qreal u = std::max(op.ascent - 0.386 * em(ss), 0.413 * e);
            qreal v = std::max(op.descent + 0.05 * em(ss), 0.247 * e);
            // A function name is made of ordinary letters, so its scripts use the low shifts of a
            // letter instead of following the corners of a tall symbol.
            if (isFunction) {
                u = std::max(0.363 * e, sup.descent + font(FontKind::Upright, s).xHeight / 4);
                v = std::max(0.15 * e, sub.ascent - 0.8 * font(FontKind::Upright, s).xHeight);
            }
            if (n.hasSup && n.hasSub) {
                const qreal g = (u - sup.descent) - (sub.ascent - v);
                if (g < gap) {
                    v += gap - g;
                }
            }
            if (n.hasSup) {
                // The slant of an integral is split between the scripts: the upper one moves right
                // by half of it and the lower one left by half, so both follow the sign.
                box.place(sup, op.width + italicCorrection * 0.5, -u);
                extra = std::max(extra, italicCorrection * 0.5 + sup.width);
            }
            if (n.hasSub) {
                box.place(sub, op.width - italicCorrection * 0.5, v);
                extra = std::max(extra, sub.width - italicCorrection * 0.5);
            }
            box.width = op.width + extra + 0.05 * e;
            return box;
        }
        const Style ss = scriptStyle(s);
        const qreal e = em(s);
        Box sup;
        Box sub;
        if (n.hasSup) {
            sup = list(n.sup, ss);
        }
        if (n.hasSub) {
            sub = list(n.sub, ss);
        }
        // The widest of the three parts sets the width and the others are centred in it, so a long
        // lower limit also pushes the neighbouring atoms away.
        const qreal width = std::max({op.width, sup.width, sub.width});
        Box box;
        box.place(op, (width - op.width) / 2, 0);
        const qreal gap = 0.15 * e;
        if (n.hasSup) {
            box.place(sup, (width - sup.width) / 2, -(op.ascent + gap + sup.descent));
        }
        if (n.hasSub) {
            box.place(sub, (width - sub.width) / 2, op.descent + gap + sub.ascent);
        }
        box.width = width;
        return box;
    }

    Box line(const Node &n, Style s)
    {
        const Box body = list(n.children[0], s);
        const qreal t = rule(s);
        Box box = body;
        Item bar;
        bar.type = Item::Type::Rect;
        bar.size = QSizeF(body.width, t);
        if (n.kind == Node::Kind::Overline) {
            // The rectangle is positioned by its upper edge. With t = 1 and a body ascent of 12,
            // the bar covers 15 to 16 above the baseline, and the box ends at 17, which leaves one
            // rule width free above it.
            bar.pos = QPointF(0, -(body.ascent + 3 * t + t));
            box.ascent = body.ascent + 5 * t;
        } else {
            bar.pos = QPointF(0, body.descent + 3 * t);
            box.descent = body.descent + 5 * t;
        }
        box.items.push_back(bar);
        return box;
    }

    Box accent(const Node &n, Style s)
    {
        const Box body = list(n.children[0], s);
        Box mark = glyphs(n.text, FontKind::Upright, s, 0.85);
        // Sit the mark on top of the body: shift its glyph bottom to just above the body.
        const qreal gap = 0.08 * em(s);
        const qreal markBottom = -mark.descent; // relative to its baseline, y down
        const qreal baseY = -(body.ascent + gap) - (mark.descent >= 0 ? mark.descent : markBottom);
        Box box = body;
        // The top of a slanted letter lies to the right of its middle, so the mark is moved by
        // half the italic correction.
        const qreal slant = body.italicCorrection / 2;
        box.place(mark, (body.width - mark.width) / 2 + slant, baseY);
        // The mark doesn't widen the box, even if it is broader than the body, so an accent leaves
        // the spacing of the row unchanged. Keeping the body's correction lets a superscript still
        // clear the slant.
        box.width = body.width;
        box.italicCorrection = body.italicCorrection;
        return box;
    }

    qreal m_baseSize;
};

} // namespace

// Result of one layout. layout() fills it before handing it to a Formula; the methods below only
// read it.
struct Formula::Data
{
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    bool error = false;
    QString message;
    QColor color;
    std::vector<Item> items; // positions relative to the top-left corner
};

// An empty formula gets a data object of its own with zero size and no items, so the getters and
// draw() need no check for null.
Formula::Formula()
    : m_data(std::make_shared<Data>())
{}

Formula Formula::layout(const QString &tex, const TexStyle &style)
{
    auto data = std::make_shared<Data>();
    // A size that is infinite or not a number can't be limited to a range, so it is replaced by
    // 14.
    const qreal size =
        std::isfinite(style.fontSize) ? std::clamp<qreal>(style.fontSize, 1, maxPixelSize) : 14;
    // Held until the end, as layout both reads and extends the shared font tables. QMutex isn't
    // recursive here, so code called from this function must not lay out another formula, or it
    // would deadlock.
    QMutexLocker locker(&cacheMutex());
    const ParseResult parsed = parse(tex);
    Box box;
    if (parsed.ok) {
        box = Layouter(size).list(parsed.nodes, Style::Display);
        data->color = style.color;
    } else {
        data->error = true;
        data->message = parsed.error;
        data->color = style.errorColor;
        qCDebug(lcTex) << "cannot parse TeX:" << parsed.error;
        FontEntry &entry = fontEntry(FontKind::Text, static_cast<int>(std::lround(size)));
        Item item;
        item.text = parsed.error;
        item.font = &entry;
        item.fontKind = FontKind::Text;
        item.width = entry.metrics.horizontalAdvance(parsed.error);
        box.items.push_back(item);
        box.width = item.width;
        // The message uses the height of the font rather than that of its letters, so every error
        // text at the same size has the same height.
        box.ascent = entry.metrics.ascent();
        box.descent = entry.metrics.descent();
    }
    data->width = box.width;
    data->ascent = box.ascent;
    data->descent = box.descent;
    data->items = std::move(box.items);
    for (Item &item : data->items) {
        // Moves the origin from the baseline to the top edge: an item on the baseline of a formula
        // with ascent 12 gets y = 12. Paths take their offset into their own coordinates and reset
        // pos, because draw() uses a path without looking at pos.
        item.pos.ry() += box.ascent;
        if (item.type == Item::Type::StrokePath || item.type == Item::Type::FillPath) {
            item.path.translate(item.pos);
            item.pos = QPointF();
        }
    }
    Formula f;
    f.m_data = std::move(data);
    return f;
}

bool Formula::hasError() const
{
    return m_data->error;
}

QString Formula::errorMessage() const
{
    return m_data->message;
}

qreal Formula::width() const
{
    return m_data->width;
}

qreal Formula::ascent() const
{
    return m_data->ascent;
}

qreal Formula::descent() const
{
    return m_data->descent;
}

QSizeF Formula::size() const
{
    return {m_data->width, m_data->ascent + m_data->descent};
}

void Formula::draw(QPainter &painter, const QPointF &topLeft) const
{
    painter.save();
    painter.translate(topLeft);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = m_data->color;
    painter.setPen(color);
    // The font is set only when it differs from the previous text item, which saves painter state
    // changes in formulas with many short runs.
    const FontEntry *current = nullptr;
    for (const Item &item : m_data->items) {
        switch (item.type) {
        case Item::Type::Text:
            if (item.font != current) {
                painter.setFont(item.font->font);
                current = item.font;
            }
            painter.drawText(item.pos, item.text);
            break;
        case Item::Type::Rect:
            painter.fillRect(QRectF(item.pos, item.size), color);
            break;
        case Item::Type::StrokePath:
            // Flat caps end strokes exactly at their end points, so bars and signs don't grow
            // beyond the measured box; mitred joins keep the corners of brackets and radicals
            // sharp.
            painter.strokePath(item.path,
                               QPen(color, item.pen, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            break;
        case Item::Type::FillPath:
            painter.fillPath(item.path, color);
            break;
        }
    }
    painter.restore();
}

// Lists the text items only; bars, radicals and delimiters drawn as paths are left out.
// Neighbouring letters joined by place() come back as one run, and positions are baseline origins
// relative to the top-left corner. After a parse failure the single run is the error message.
std::vector<GlyphRun> Formula::glyphRuns() const
{
    std::vector<GlyphRun> runs;
    for (const Item &item : m_data->items) {
        if (item.type == Item::Type::Text) {
            runs.push_back(GlyphRun{item.text, item.pos, item.width, item.font->font.pixelSize(),
                                    item.fontKind});
        }
    }
    return runs;
}

} // namespace tex
