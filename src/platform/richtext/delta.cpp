/*
 * Builds, combines, compares and reads or writes lists of insert, retain and delete ops. The
 * builders, compose, slice, diff and fromJson all add ops through Delta::push, which keeps equal
 * content in one normal form, so the memberwise == of two deltas is meaningful. compose walks two
 * lists in step through OpIterator, while diff spreads both documents into single positions and
 * compares those. Stored text goes through fromJson and then readStoredDocument, which adds the
 * rules that separate a document from a mere list of ops. Nothing here is shared between calls:
 * results are returned by value, and only the builders and chop alter the delta they are called
 * on.
 */
#include "delta.h"

#include "json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace richtext {

Embed::Embed(QString t, QString dataText)
    : type(std::move(t))
    , text(std::move(dataText))
{}

Embed::Embed(QString t, QJsonValue d)
    : type(std::move(t))
{
    // String data always ends up in text, with data left null, so an embed made from a JSON string
    // equals one made from the same QString by the other constructor.
    if (d.isString()) {
        text = d.toString();
    } else {
        data = std::move(d);
    }
}

QString Embed::dataText() const
{
    if (text) {
        return *text;
    }
    return json::value(data);
}

// ---- Op ----

Op Op::insert(const QString &text, const QJsonObject &attributes)
{
    Op op;
    op.m_kind = Kind::Insert;
    op.m_text = text;
    op.m_attributes = attributes;
    return op;
}

Op Op::insert(const Embed &embed, const QJsonObject &attributes)
{
    Op op;
    op.m_kind = Kind::Insert;
    op.m_embed = embed;
    op.m_attributes = attributes;
    return op;
}

Op Op::retain(int count, const QJsonObject &attributes)
{
    Op op;
    op.m_kind = Kind::Retain;
    op.m_count = count;
    op.m_attributes = attributes;
    return op;
}

Op Op::remove(int count)
{
    Op op;
    op.m_kind = Kind::Delete;
    op.m_count = count;
    return op;
}

const Embed &Op::embed() const
{
    // embed() returns a reference, so an op without an embed needs an object that outlives the
    // call; this one is shared by all such ops and has an empty type.
    static const Embed none;
    return m_embed ? *m_embed : none;
}

int Op::length() const
{
    if (m_kind == Kind::Insert) {
        // Only the number of positions matters here: an embed counts 1 however long its data is,
        // and text counts UTF-16 units.
        return m_embed ? 1 : int(m_text.size());
    }
    return m_count;
}

Op Op::mid(int offset, int length) const
{
    Op op = *this;
    // An embed has length 1 and cannot be split, so it comes back whole. For retains and deletes
    // the offset plays no part, since every position inside them is alike; only the count changes.
    // Attributes are carried over to the piece.
    if (m_kind == Kind::Insert) {
        if (!m_embed) {
            op.m_text = m_text.mid(offset, length);
        }
    } else {
        op.m_count = length;
    }
    return op;
}

// ---- attributes ----

namespace attributes {

// With a = {bold: true} and b = {bold: null}, keepNull true gives {bold: null}, which still tells
// a later document to drop the key; keepNull false gives {}, the finished state of an insert.
QJsonObject compose(const QJsonObject &a, const QJsonObject &b, bool keepNull)
{
    QJsonObject result = a;
    for (auto it = b.begin(); it != b.end(); ++it) {
        result.insert(it.key(), it.value());
    }
    if (!keepNull) {
        for (auto it = result.begin(); it != result.end();) {
            if (it.value().isNull() || it.value().isUndefined()) {
                it = result.erase(it);
            } else {
                ++it;
            }
        }
    }
    return result;
}

QJsonObject diff(const QJsonObject &a, const QJsonObject &b)
{
    QJsonObject result;
    for (auto it = b.begin(); it != b.end(); ++it) {
        // A key missing from a reads as undefined, which differs from any stored value, so added
        // keys are caught by the same test as changed ones.
        if (a.value(it.key()) != it.value()) {
            result.insert(it.key(), it.value());
        }
    }
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (!b.contains(it.key())) {
            result.insert(it.key(), QJsonValue::Null);
        }
    }
    return result;
}

} // namespace attributes

// ---- Delta builders ----

Delta &Delta::insert(const QString &text, const QJsonObject &attrs)
{
    if (text.isEmpty()) {
        return *this;
    }
    return push(Op::insert(text, attrs));
}

Delta &Delta::insert(const Embed &embed, const QJsonObject &attrs)
{
    return push(Op::insert(embed, attrs));
}

Delta &Delta::retain(int count, const QJsonObject &attrs)
{
    if (count <= 0) {
        return *this;
    }
    return push(Op::retain(count, attrs));
}

Delta &Delta::remove(int count)
{
    if (count <= 0) {
        return *this;
    }
    return push(Op::remove(count));
}

Delta &Delta::push(const Op &op)
{
    // Zero-length ops are refused here too, because compose, slice and diff call push directly and
    // not through the checking builders.
    if (op.length() <= 0) {
        return *this;
    }
    if (m_ops.isEmpty()) {
        m_ops.append(op);
        return *this;
    }
    qsizetype index = m_ops.size();
    Op *last = &m_ops.last();
    // Deletes merge before attributes are compared, as Op::remove never sets any.
    if (op.isDelete() && last->isDelete()) {
        *last = Op::remove(last->length() + op.length());
        return *this;
    }
    // An insert goes before a delete at the same place.
    if (last->isDelete() && op.isInsert()) {
        // The new insert belongs in front of the trailing delete, so the merge candidate becomes
        // the op before that delete. For example, insert "a", delete 3, then pushing insert "b"
        // gives insert "ab", delete 3. Without this step the same edit could be stored in two
        // orders and compare unequal.
        --index;
        if (index == 0) {
            m_ops.prepend(op);
            return *this;
        }
        last = &m_ops[index - 1];
    }
    // Embeds fail both tests below and so stay separate ops, even when two equal ones stand side
    // by side.
    if (last->attributes() == op.attributes()) {
        if (last->isText() && op.isText()) {
            *last = Op::insert(last->text() + op.text(), op.attributes());
            return *this;
        }
        if (last->isRetain() && op.isRetain()) {
            *last = Op::retain(last->length() + op.length(), op.attributes());
            return *this;
        }
    }
    m_ops.insert(index, op);
    return *this;
}

Delta &Delta::chop()
{
    // Positions after the last op are unchanged anyway, so a plain trailing retain says nothing.
    // One with attributes is formatting and must stay.
    if (!m_ops.isEmpty() && m_ops.last().isRetain() && m_ops.last().attributes().isEmpty()) {
        m_ops.removeLast();
    }
    return *this;
}

int Delta::length() const
{
    int total = 0;
    for (const Op &op : m_ops) {
        if (op.isInsert()) {
            total += op.length();
        }
    }
    return total;
}

bool Delta::isDocument() const
{
    // This is also true for an empty list and does not look for the final line break;
    // readStoredDocument checks both itself.
    return std::all_of(m_ops.begin(), m_ops.end(), [](const Op &op) { return op.isInsert(); });
}

namespace {

// Walks the ops of a delta, handing out pieces of a requested length.
class OpIterator
{
public:
    // Only a reference to the list is kept, so the list must outlive the iterator and stay
    // unchanged while it is in use.
    explicit OpIterator(const QList<Op> &ops)
        : m_ops(ops)
    {}

    bool hasNext() const { return m_index < m_ops.size(); }
    int peekLength() const
    {
        // Past its end a list behaves as an endless plain retain, so the other side alone decides
        // the length of the next piece in compose.
        return hasNext() ? m_ops.at(m_index).length() - m_offset : std::numeric_limits<int>::max();
    }
    Op::Kind peekKind() const { return hasNext() ? m_ops.at(m_index).kind() : Op::Kind::Retain; }

    Op next(int length = std::numeric_limits<int>::max())
    {
        if (!hasNext()) {
            return Op::retain(std::numeric_limits<int>::max());
        }
        const Op &op = m_ops.at(m_index);
        const int available = op.length() - m_offset;
        const int take = std::min(length, available);
        // A whole op is handed out as it is; mid is needed only when the piece starts or ends
        // inside the op.
        Op piece = (m_offset == 0 && take == op.length()) ? op : op.mid(m_offset, take);
        m_offset += take;
        if (m_offset >= op.length()) {
            ++m_index;
            m_offset = 0;
        }
        return piece;
    }

private:
    const QList<Op> &m_ops;
    qsizetype m_index = 0;
    int m_offset = 0;
};

} // namespace

// Text inserted by other uses up nothing of this delta, and a delete in this delta uses up nothing
// of other, since other never saw that text. Everything else is taken in pairs of equal length.
// For example, insert "abc\n" followed by retain 1, delete 1 keeps "a", cancels "b" and passes
// "c\n", giving "ac\n".
Delta Delta::compose(const Delta &other) const
{
    OpIterator a(m_ops);
    OpIterator b(other.m_ops);
    Delta result;
    while (a.hasNext() || b.hasNext()) {
        if (b.peekKind() == Op::Kind::Insert && b.hasNext()) {
            result.push(b.next());
        } else if (a.peekKind() == Op::Kind::Delete && a.hasNext()) {
            result.push(a.next());
        } else {
            const int length = std::min(a.peekLength(), b.peekLength());
            const Op x = a.next(length);
            const Op y = b.next(length);
            if (y.isRetain()) {
                if (x.isRetain()) {
                    // The count is length and not x.length(), because an exhausted side returns a
                    // retain of the largest int. Null values are kept, as the result is still a
                    // change and must go on removing those keys.
                    result.push(Op::retain(
                        length, attributes::compose(x.attributes(), y.attributes(), true)));
                } else {
                    // An insert is final content, so a key that other sets to null simply
                    // disappears from it.
                    const QJsonObject attrs =
                        attributes::compose(x.attributes(), y.attributes(), false);
                    result.push(x.isEmbed() ? Op::insert(x.embed(), attrs)
                                            : Op::insert(x.text(), attrs));
                }
            } else if (y.isDelete() && x.isRetain()) {
                result.push(y);
            }
            // An insert of this delta deleted by the other cancels out.
        }
        if (!a.hasNext() && !b.hasNext()) {
            break;
        }
        // A delete next in line is left to the main loop, which copies it and then comes back to
        // this test.
        if (!b.hasNext() && a.hasNext() && a.peekKind() != Op::Kind::Delete) {
            // The rest of this delta passes unchanged.
            while (a.hasNext()) {
                result.push(a.next());
            }
        }
    }
    result.chop();
    return result;
}

// For "ab", an embed and "cd", slice(1, 4) yields "b", the embed and "c". A range that is empty or
// lies outside the document yields an empty delta.
Delta Delta::slice(int start, int end) const
{
    Delta result;
    int position = 0;
    for (const Op &op : m_ops) {
        if (position >= end) {
            break;
        }
        const int length = op.length();
        const int from = std::max(start, position);
        const int to = std::min(end, position + length);
        if (from < to) {
            result.push((from == position && to == position + length)
                            ? op
                            : op.mid(from - position, to - from));
        }
        position += length;
    }
    return result;
}

QString Delta::plainText() const
{
    QString text;
    text.reserve(length());
    for (const Op &op : m_ops) {
        // One character per embed keeps string indexes equal to document positions.
        if (op.isEmbed()) {
            text += kObjectReplacementChar;
        } else if (op.isInsert()) {
            text += op.text();
        }
    }
    return text;
}

namespace {

// One position of a document, for diffing.
struct Unit
{
    QChar ch;
    // Points into the op list of the document being compared, so units are valid only while that
    // document is alive and unchanged.
    const Op *op;
};

QList<Unit> units(const Delta &document)
{
    QList<Unit> result;
    result.reserve(document.length());
    for (const Op &op : document.ops()) {
        if (op.isEmbed()) {
            result.append({kObjectReplacementChar, &op});
        } else {
            for (QChar c : op.text()) {
                result.append({c, &op});
            }
        }
    }
    return result;
}

bool sameContent(const Unit &a, const Unit &b)
{
    // Text may itself contain U+FFFC, so equal characters are not enough: an embed only matches an
    // embed, and then by type and data.
    if (a.ch != b.ch || a.op->isEmbed() != b.op->isEmbed()) {
        return false;
    }
    return !a.op->isEmbed() || a.op->embed() == b.op->embed();
}

bool sameUnit(const Unit &a, const Unit &b)
{
    return sameContent(a, b) && a.op->attributes() == b.op->attributes();
}

} // namespace

Delta Delta::diff(const Delta &before, const Delta &after)
{
    const QList<Unit> a = units(before);
    const QList<Unit> b = units(after);
    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && sameUnit(a[prefix], b[prefix])) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix, or repeated characters would be counted twice.
    // From "aab\n" to "ab\n" the prefix is 1 and the suffix stops at 2, leaving middles of 1 and
    // 0: retain 1, delete 1.
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           sameUnit(a[a.size() - 1 - suffix], b[b.size() - 1 - suffix])) {
        ++suffix;
    }
    const qsizetype aMiddle = a.size() - prefix - suffix;
    const qsizetype bMiddle = b.size() - prefix - suffix;
    Delta change;
    change.retain(int(prefix));
    // Equal documents leave two empty middles and count as format-only; the single retain is then
    // chopped and the change is empty.
    bool formatOnly = aMiddle == bMiddle;
    for (qsizetype i = 0; formatOnly && i < aMiddle; ++i) {
        formatOnly = sameContent(a[prefix + i], b[prefix + i]);
    }
    if (formatOnly) {
        for (qsizetype i = 0; i < aMiddle; ++i) {
            // One retain per position is enough, since push joins neighbours with the same
            // attributes. Positions in the middle that do not differ get an empty set and become
            // plain retains.
            change.retain(1, attributes::diff(a[prefix + i].op->attributes(),
                                              b[prefix + i].op->attributes()));
        }
    } else {
        // Slicing after keeps the attributes and embeds of the new middle, which a plain string
        // would lose.
        const Delta inserted = after.slice(int(prefix), int(prefix + bMiddle));
        for (const Op &op : inserted.ops()) {
            change.push(op);
        }
        change.remove(int(aMiddle));
    }
    change.chop();
    return change;
}

Delta Delta::emptyDocument()
{
    Delta document;
    document.insert(QStringLiteral("\n"));
    return document;
}

QString Delta::toJson() const
{
    QString out = QStringLiteral("[");
    bool first = true;
    for (const Op &op : m_ops) {
        if (!first) {
            out += QLatin1Char(',');
        }
        first = false;
        // The writer puts the keys out in the order they are added, whereas a QJsonObject sorts
        // its keys and would place "attributes" before "insert".
        json::ObjectWriter writer;
        switch (op.kind()) {
        case Op::Kind::Insert:
            if (op.isEmbed()) {
                json::ObjectWriter embed;
                if (op.embed().text) {
                    embed.addText(op.embed().type, *op.embed().text);
                } else {
                    embed.add(op.embed().type, op.embed().data);
                }
                writer.addRaw(QStringLiteral("insert"), std::move(embed).text());
            } else {
                writer.addRaw(QStringLiteral("insert"), json::quote(op.text()));
            }
            break;
        case Op::Kind::Retain:
            writer.addRaw(QStringLiteral("retain"), QString::number(op.length()));
            break;
        case Op::Kind::Delete:
            writer.addRaw(QStringLiteral("delete"), QString::number(op.length()));
            break;
        }
        if (!op.attributes().isEmpty()) {
            writer.add(QStringLiteral("attributes"), op.attributes());
        }
        out += writer.text();
    }
    out += QLatin1Char(']');
    return out;
}

namespace {

std::optional<int> positiveCount(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    // The range is tested first so that the cast to qint64 is always defined. 3 passes, while 0,
    // 2.5 and 2147483648 are refused.
    if (d < 1 || d > double(std::numeric_limits<int>::max()) || d != double(qint64(d))) {
        return std::nullopt;
    }
    return int(d);
}

} // namespace

// One invalid op refuses the whole text, so a caller never gets part of a delta. Since ops go
// through the builders, the result can have fewer ops than the array: neighbours merge and an
// empty insert string vanishes.
std::optional<Delta> Delta::fromJson(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !parsed.isArray()) {
        return std::nullopt;
    }
    Delta delta;
    for (const QJsonValue &item : parsed.array()) {
        if (!item.isObject()) {
            return std::nullopt;
        }
        const QJsonObject object = item.toObject();
        QJsonObject attrs;
        if (object.contains(QLatin1String("attributes"))) {
            const QJsonValue a = object.value(QLatin1String("attributes"));
            if (a.isObject()) {
                attrs = a.toObject();
            } else if (!a.isNull()) {
                // A null "attributes" counts as none, but any other value that is not an object
                // makes the text invalid, even on a delete, whose attributes are otherwise
                // ignored.
                return std::nullopt;
            }
        }
        const int kinds = int(object.contains(QLatin1String("insert"))) +
                          int(object.contains(QLatin1String("retain"))) +
                          int(object.contains(QLatin1String("delete")));
        // An op must name exactly one action; keys other than these and "attributes" are ignored.
        if (kinds != 1) {
            return std::nullopt;
        }
        if (object.contains(QLatin1String("insert"))) {
            const QJsonValue insert = object.value(QLatin1String("insert"));
            // Attributes with no value mean nothing on an insert.
            attrs = attributes::compose({}, attrs, false);
            if (insert.isString()) {
                delta.insert(insert.toString(), attrs);
            } else if (insert.isObject() && insert.toObject().size() == 1) {
                const QJsonObject embed = insert.toObject();
                // The object's single key is the embed type and its value the data.
                delta.insert(Embed(embed.begin().key(), embed.begin().value()), attrs);
            } else {
                return std::nullopt;
            }
        } else if (object.contains(QLatin1String("retain"))) {
            const auto count = positiveCount(object.value(QLatin1String("retain")));
            if (!count) {
                return std::nullopt;
            }
            // Null values stay on a retain, where they mean that the key is to be removed.
            delta.retain(*count, attrs);
        } else {
            const auto count = positiveCount(object.value(QLatin1String("delete")));
            if (!count) {
                return std::nullopt;
            }
            delta.remove(*count);
        }
    }
    return delta;
}

StoredDocument readStoredDocument(const QString &text)
{
    StoredDocument result;
    result.document = Delta::emptyDocument();
    if (text.trimmed().isEmpty()) {
        return result;
    }
    const std::optional<Delta> parsed = Delta::fromJson(text);
    // The empty test is needed because isDocument accepts an empty list, and last() below requires
    // at least one op.
    if (!parsed || parsed->isEmpty() || !parsed->isDocument()) {
        return result;
    }
    Delta document = *parsed;
    const Op &last = document.ops().last();
    // Text "ab" becomes "ab\n", while a document ending in an embed gets the line break as an op
    // of its own. The result still counts as readable.
    if (!last.isText() || !last.text().endsWith(QLatin1Char('\n'))) {
        document.insert(QStringLiteral("\n"));
    }
    result.document = document;
    result.readable = true;
    return result;
}

std::optional<int> transformPosition(const Delta &change, int position)
{
    int old = 0;   // position in the document before the change
    int shift = 0; // how far the character has moved so far
    for (const Op &op : change.ops()) {
        // The test is > and not >=, so that an insert exactly at position still shifts the
        // character and a delete starting there is still seen.
        if (old > position) {
            break;
        }
        const int length = op.length();
        switch (op.kind()) {
        case Op::Kind::Retain:
            old += length;
            break;
        case Op::Kind::Insert:
            shift += length;
            break;
        case Op::Kind::Delete:
            // With retain 2, insert "xy", delete 1, position 1 stays at 1, position 2 is deleted,
            // and position 3 moves by +2 and -1 to 4.
            if (position < old + length) {
                return std::nullopt;
            }
            old += length;
            shift -= length;
            break;
        }
    }
    return position + shift;
}

} // namespace richtext
