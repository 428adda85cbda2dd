#pragma once

#include <QFont>
#include <QJsonObject>
#include <QTextFormat>

#include <functional>

// How Delta attributes become QTextDocument formats. The attributes themselves travel inside
// the formats (as compact JSON texts), so that a document read back from QTextDocument keeps
// every key, known or not; the visual properties are derived from them.
namespace richtext {

enum FormatProperty {
    // Char formats: the inline attributes of the run (compact JSON object text).
    AttributesProperty = QTextFormat::UserProperty + 0x5200,
    // Char formats of embeds: the embed type and its data (a string, or a QJsonValue).
    EmbedTypeProperty,
    EmbedDataProperty,
    // Char formats of literal characters that QTextDocument would turn into block breaks
    // (carriage return, U+2029, frame marks): the character, kept as a zero-width object.
    LiteralCharProperty,
    // Block formats: the line attributes of the line except "list" (compact JSON object text).
    LineAttributesProperty,
    // Block formats: set on blockquote lines (drawn with a bar by the views).
    BlockquoteProperty,
    // List formats: "bullet", "ordered" or "check".
    ListKindProperty,
    // Char formats (set by a style hook): a QColor in which the views draw the run's glyphs
    // once more one pixel lower, under the glyphs themselves: a text shadow without blur.
    TextShadowProperty,
};

inline constexpr int kEmbedObjectType = QTextFormat::UserObject + 0x52;
inline constexpr int kLiteralObjectType = QTextFormat::UserObject + 0x53;

// The custom style hook: given one attribute of a text run (key and value), the extra format
// for it, merged over the standard formatting. An empty format changes nothing.
using StyleHook = std::function<QTextCharFormat(const QString &key, const QJsonValue &value)>;

// A ready hook that draws "sup" and "sub" with the vertical alignment of superscript and
// subscript (Qt 6.4 has no API for the OpenType features "sups" and "subs"). A run with both
// keys is drawn as superscript.
QTextCharFormat superSubscriptStyle(const QString &key, const QJsonValue &value);

// Keys that belong to lines (they sit on the line's break) rather than to characters.
bool isLineAttribute(const QString &key);

// The char format of a text run with these inline attributes: bold, italic, underline, strike,
// color, background, size ("small", "large", "huge" or a number of pixels), link, then the
// hook for every key. baseFont gives the size that "small", "large" and "huge" scale.
QTextCharFormat textFormat(const QJsonObject &attributes, const StyleHook &hook,
                           const QFont &baseFont);
// The block format of a line with these attributes (without list membership).
QTextBlockFormat lineFormat(const QJsonObject &lineAttributes);

// Compact JSON text of an attribute object (keys sorted) and back; parsing is cached.
QString attributesText(const QJsonObject &attributes);
QJsonObject attributesFromText(const QString &text);
// The inline attributes kept in a char format.
QJsonObject formatAttributes(const QTextFormat &format);

} // namespace richtext
