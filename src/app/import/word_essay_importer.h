#pragma once

#include "docx/package.h"
#include "import/docx_outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct ParsedEssayIssue
{
    // Always 0: issues concern the whole document.
    int questionNumber = 0;
    QString message;

    bool operator==(const ParsedEssayIssue &) const = default;
};

struct EssayParsedItem
{
    // The question as the JSON text of a rich-text document.
    QString questionJson;
    // The first picture of the question.
    std::optional<QByteArray> image;

    bool operator==(const EssayParsedItem &) const = default;
};

struct ParsedEssayResult
{
    // One per question chunk, in document order.
    QList<EssayParsedItem> items;
    // Empty, or the one reason why there are no items.
    QList<ParsedEssayIssue> issues;
    // True exactly when there are no items.
    bool hasErrors = false;
};

// Turns a Word document into essay questions, following the document's own way of numbering
// them. A question starts at a paragraph that begins "Q1)", "Q 3", "Question 12:" (then a space
// or the end of the line) or at a top-level item of a numbered list whose text repeats the
// number ("1)", "2." or "3:", which is then taken off). In a document without such typed
// numbers, a top-level item of a numbered list starts a question too, whether the list is the
// paragraph's own or its style's; where the questions carry typed numbers, Word's numbered items
// are points of the question above them (those of the typed questions' own list excepted).
// Items below the top level and bulleted lists start nothing. Everything up to the next question is
// its text, and its first picture goes with it.
class WordEssayImporter
{
public:
    // The result, or a read error when the bytes are not a readable .docx or are too large
    // (limits are counted while inflating). Never throws; keeps nothing between calls.
    DocxOutcome<ParsedEssayResult> parseDocx(const QByteArray &bytes,
                                             const docx::Limits &limits = {}) const;
};
