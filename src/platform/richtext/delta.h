#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The rich-text document model: a Quill Delta, a list of operations. A document holds only
// inserts (text runs and block embeds, each with optional attributes) and always ends with
// a line break; a change holds retains, deletes and inserts. Positions and lengths count
// UTF-16 code units; an embed occupies exactly one position.
namespace richtext {

inline constexpr QChar kObjectReplacementChar = QChar(0xFFFC);

// A block embed: its type (for example "fraction") and its data, normally a string holding
// the JSON text of the embed's data map. Any other JSON value that a stored document carries
// is kept as it was.
struct Embed
{
    QString type;
    // The data when it is not a string. A string is kept in text instead: a JSON value holds a
    // copy of its string and gives out a new one each time it is read, and a picture's data is
    // megabytes long, while a QString is shared by every copy of the embed.
    QJsonValue data;
    std::optional<QString> text;

    Embed() = default;
    Embed(QString type, QString dataText);
    Embed(QString type, QJsonValue data);

    // The data string, or the compact JSON text of a data value that is not a string.
    QString dataText() const;
    // The data as a JSON value, a string or not.
    QJsonValue dataValue() const { return text ? QJsonValue(*text) : data; }
    friend bool operator==(const Embed &, const Embed &) = default;
};

class Op
{
public:
    enum class Kind { Insert, Retain, Delete };

    static Op insert(const QString &text, const QJsonObject &attributes = {});
    static Op insert(const Embed &embed, const QJsonObject &attributes = {});
    static Op retain(int count, const QJsonObject &attributes = {});
    static Op remove(int count);

    Kind kind() const { return m_kind; }
    bool isInsert() const { return m_kind == Kind::Insert; }
    bool isRetain() const { return m_kind == Kind::Retain; }
    bool isDelete() const { return m_kind == Kind::Delete; }
    bool isEmbed() const { return m_embed.has_value(); }
    bool isText() const { return m_kind == Kind::Insert && !m_embed; }

    // Text of a text insert (empty otherwise); the embed of an embed insert.
    const QString &text() const { return m_text; }
    const Embed &embed() const;
    const QJsonObject &attributes() const { return m_attributes; }
    int length() const;

    // The part [offset, offset + length) of this op (text inserts, retains and deletes split).
    Op mid(int offset, int length) const;

    friend bool operator==(const Op &, const Op &) = default;

private:
    Kind m_kind = Kind::Insert;
    QString m_text;
    std::optional<Embed> m_embed;
    int m_count = 0;
    QJsonObject m_attributes;
};

class Delta
{
public:
    Delta() = default;

    // Builders; adjacent ops of the same kind and attributes are merged, an insert is placed
    // before a delete at the same place, empty inserts and zero counts are dropped.
    Delta &insert(const QString &text, const QJsonObject &attributes = {});
    Delta &insert(const Embed &embed, const QJsonObject &attributes = {});
    Delta &retain(int count, const QJsonObject &attributes = {});
    Delta &remove(int count);
    Delta &push(const Op &op);
    // Drops a trailing retain without attributes.
    Delta &chop();

    const QList<Op> &ops() const { return m_ops; }
    bool isEmpty() const { return m_ops.isEmpty(); }
    // Sum of the insert lengths: the length of a document.
    int length() const;
    // True when every op is an insert.
    bool isDocument() const;

    // This change followed by other.
    Delta compose(const Delta &other) const;
    // The inserts covering document positions [start, end).
    Delta slice(int start, int end) const;
    // The text of a document with one U+FFFC per embed.
    QString plainText() const;

    // A change that turns document before into document after: retains over the common
    // start and end, attribute-only retains where only formatting differs, otherwise a
    // delete and an insert of the differing middle.
    static Delta diff(const Delta &before, const Delta &after);

    // A document of one empty line.
    static Delta emptyDocument();

    // Compact JSON array of the ops ("insert" or "retain" or "delete", then "attributes").
    QString toJson() const;
    // The ops of a JSON array; nullopt when the text is not such an array of valid ops.
    static std::optional<Delta> fromJson(const QString &json);

    friend bool operator==(const Delta &, const Delta &) = default;

private:
    QList<Op> m_ops;
};

// Attribute helpers shared by the model and the controller.
namespace attributes {
// b over a; with keepNull false, keys whose value is null are dropped.
QJsonObject compose(const QJsonObject &a, const QJsonObject &b, bool keepNull);
// What to apply to a to get b: changed keys with their new value, removed keys as null.
QJsonObject diff(const QJsonObject &a, const QJsonObject &b);
} // namespace attributes

// Where the character at position of a document is after change: moved by the inserts and
// deletes before it; none when change deletes it. An insert at position goes before it.
std::optional<int> transformPosition(const Delta &change, int position);

// The result of reading a stored document.
struct StoredDocument
{
    Delta document;
    // False when the text was missing, blank, not JSON, not an array or refused by the model;
    // the document is then empty.
    bool readable = false;
};

// The reading rule of stored documents: anything unreadable is an empty document. A readable
// document that does not end with a line break gets one.
StoredDocument readStoredDocument(const QString &text);

} // namespace richtext

Q_DECLARE_METATYPE(richtext::Delta)
