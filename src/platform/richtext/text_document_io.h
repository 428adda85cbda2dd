#pragma once

#include "delta.h"
#include "text_format.h"

#include <QFont>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// Delta content to and from a QTextDocument. Positions are equal on both sides: a text run
// keeps its UTF-16 units, a line break is a block break, an embed is one object character.
namespace richtext::textdoc {

struct Styling
{
    StyleHook hook;
    QFont baseFont;
};

// Inserts document content at the cursor (which has no selection). Each line break ends the
// cursor's line with the break's attributes; the rest of the line keeps its own. With
// endsDocument the content's last break is the document's final one: it only formats the
// last line.
void insertContent(QTextCursor &cursor, const Delta &content, const Styling &styling,
                   bool endsDocument);

// The document content of positions [from, to).
Delta read(const QTextDocument *document, int from, int to);
Delta read(const QTextDocument *document);

// The attributes of a line's break, and setting them on the cursor's line.
QJsonObject lineAttributes(const QTextBlock &block);
void setLineAttributes(QTextCursor &cursor, const QJsonObject &attributes);

// Formats of embeds and text runs.
QTextCharFormat embedFormat(const Embed &embed, const QJsonObject &attributes,
                            const Styling &styling);
Embed embedOf(const QTextFormat &format);
bool isEmbedFormat(const QTextFormat &format);

} // namespace richtext::textdoc
