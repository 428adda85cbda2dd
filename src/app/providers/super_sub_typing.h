#pragma once

#include "providers/embed_data.h"

#include <QJsonValue>
#include <QString>
#include <QTextCharFormat>

namespace richtext {
class Controller;
class Delta;
} // namespace richtext

// Superscript and subscript text is plain text carrying the inline mark "sup" or "sub".

// The style hook of every rich-text field and viewer: "sup" and "sub" runs use the font's
// superscript and subscript placement; every other key adds nothing.
QTextCharFormat supSubStyle(const QString &key, const QJsonValue &value);

// The two typing modes of an editor; at most one is on after any toggle.
struct TypingModes
{
    bool superscriptMode = false;
    bool subscriptMode = false;

    // The mark that text entering the editor takes now, if any (superscript wins).
    std::optional<CustomAttribute> activeMark() const;
};

// Switches superscript mode on or off and formats the controller's selection to match: the
// selected text gains or loses the mark, and at a collapsed caret the text typed next does.
// Switching it on switches subscript mode off (and removes "sub" the same way).
void toggleSuperscript(TypingModes &modes, richtext::Controller &controller);
// The same with the roles of the two modes exchanged.
void toggleSubscript(TypingModes &modes, richtext::Controller &controller);

// The marking listener's work for one change of the controller's document: while a mode is
// on, the first text insert of the change (embeds are skipped) is marked where it now stands,
// the characters that end at the caret. Loading a document is no change, so loaded text is
// never marked.
void markInsertedText(const TypingModes &modes, richtext::Controller &controller,
                      const richtext::Delta &change);

// Replaces [start, start + length) with replacement, marks the replacement and puts a
// collapsed caret behind it. Does nothing when start is negative or the range passes bound.
void applyInline(richtext::Controller &controller, int start, int length,
                 const QString &replacement, const CustomAttribute &mark, int bound);
