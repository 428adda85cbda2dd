#include "import/word_essay_importer.h"

#include "core/ecma_pattern.h"
#include "import/docx_reading.h"
#include "richtext/delta.h"

#include <QSet>

namespace {

// The document conventions, in the syntax and meaning of ECMAScript patterns.
const QRegularExpression &questionHeaderPattern()
{
    static const QRegularExpression re =
        ecmaRegExp(uR"(^((?:Q(?:uestion)?)[\s\u00A0]*\d{1,3}[\)\.:\-–—]?)(?:\s+|\u00A0|$))",
                   EcmaCase::Insensitive);
    return re;
}

const QRegularExpression &numberedHeaderPattern()
{
    static const QRegularExpression re = ecmaRegExp(uR"(^(\d{1,3}[\)\.:]))");
    return re;
}

const QRegularExpression &headerPrefixPattern()
{
    static const QRegularExpression re = ecmaRegExp(
        uR"(^(?:Q(?:uestion)?\s*\d{1,3}|\d{1,3})[\)\.:\-–—]?\s*)", EcmaCase::Insensitive);
    return re;
}

// One paragraph that holds text or a picture.
struct EssayBlock
{
    QString text;      // the lines joined with "\n", trimmed
    QStringList lines; // each trimmed; a line break keeps its line even when empty
    QList<DocxReading::ScriptedText> scripted; // the lines with their superscript and subscript
    std::optional<QByteArray> image;
    bool isNumbered = false;
    std::optional<int> level;
    bool isBulleted = false;
    QString numberingId;
};

EssayBlock toBlock(const DocxReading::Paragraph &paragraph)
{
    EssayBlock block;
    block.isNumbered = paragraph.isNumbered;
    block.level = paragraph.level;
    block.isBulleted = paragraph.isBulleted;
    block.numberingId = paragraph.numberingId;
    DocxReading::ScriptedText buffer;
    const auto endLine = [&](bool keepEmpty) {
        const DocxReading::ScriptedText line = buffer.trimmed();
        if (keepEmpty || !line.isEmpty()) {
            block.lines.append(line.text);
            block.scripted.append(line);
        }
        buffer = {};
    };
    for (const DocxReading::Paragraph::Piece &piece : paragraph.pieces) {
        if (piece.isBreak) {
            endLine(true);
        } else {
            buffer.append(piece.text, piece.script);
        }
    }
    endLine(false);
    block.text = ecmaTrim(block.lines.join(u'\n'));
    return block;
}

enum class Header : char {
    None,
    Typed,  // "Q1)", "Question 3:", or a top-level list item typed "1)": the typed number goes
    Listed, // a top-level list item whose number only the list draws: its text is kept whole
};

// How a document numbers its questions: with numbers typed into their text, or with Word's
// list numbering alone. Typed: the lists whose top-level items carry typed numbers ("1) Explain"
// as an item of a numbered list); their other top-level items are questions too.
struct Numbering
{
    bool typed = false;
    QSet<QString> questionLists;
};

// The header a paragraph would be by its own text and numbering, whatever the document's way.
Header ownHeaderOf(const EssayBlock &block)
{
    const QString first = ecmaTrimStart(DocxReading::firstOrNull(block.lines).value_or(block.text));
    if (questionHeaderPattern().match(first).hasMatch()) {
        return Header::Typed;
    }
    if (!block.isNumbered || block.level.value_or(0) != 0) {
        return Header::None;
    }
    if (numberedHeaderPattern().match(first).hasMatch()) {
        return Header::Typed;
    }
    // Numbered through its own properties or through its style, as the shared reading decides
    // for both importers; a bulleted list, such as the points under a question, starts nothing.
    return block.isBulleted ? Header::None : Header::Listed;
}

Numbering numberingOf(const QList<EssayBlock> &blocks)
{
    Numbering numbering;
    for (const EssayBlock &block : blocks) {
        if (ownHeaderOf(block) != Header::Typed) {
            continue;
        }
        numbering.typed = true;
        if (block.isNumbered) {
            numbering.questionLists.insert(block.numberingId);
        }
    }
    return numbering;
}

// Where the questions carry typed numbers, Word's numbered items are points of the question
// above them, unless they stand in the list of the typed questions themselves; only in a
// document numbered by Word alone does every top-level numbered item start a question. Items
// below the top level never do.
Header headerOf(const EssayBlock &block, const Numbering &numbering)
{
    const Header own = ownHeaderOf(block);
    if (own == Header::Listed && numbering.typed &&
        !numbering.questionLists.contains(block.numberingId)) {
        return Header::None;
    }
    return own;
}

// The question of one chunk: its text from the first block with lines on (a chunk that starts
// at a header without its "Q1)" or "1."), and its first picture.
EssayParsedItem flush(const QList<const EssayBlock *> &chunk)
{
    EssayParsedItem item;
    QList<DocxReading::ScriptedText> lines;
    bool firstWithLines = true;
    for (const EssayBlock *block : chunk) {
        if (!item.image && block->image) {
            item.image = block->image;
        }
        if (block->scripted.isEmpty()) {
            continue;
        }
        if (firstWithLines) {
            firstWithLines = false;
            DocxReading::ScriptedText first = block->scripted.first().trimmed();
            if (ownHeaderOf(*chunk.first()) == Header::Typed) {
                const QRegularExpressionMatch prefix = headerPrefixPattern().match(first.text);
                if (prefix.hasMatch()) {
                    first = first.mid(prefix.capturedEnd(0));
                }
            }
            lines.append(first);
            lines += block->scripted.mid(1);
        } else {
            lines += block->scripted;
        }
    }
    const DocxReading::ScriptedText text =
        DocxReading::ScriptedText::joined(lines, u'\n').trimmed();
    item.questionJson = text.isEmpty() ? richtext::Delta::emptyDocument().toJson()
                                       : DocxReading::scriptedTextDelta(text);
    return item;
}

} // namespace

DocxOutcome<ParsedEssayResult> WordEssayImporter::parseDocx(const QByteArray &bytes,
                                                            const docx::Limits &limits) const
{
    try {
        docx::Package package(bytes, limits);
        const DocxReading::Document document = DocxReading::readDocument(package);
        ParsedEssayResult result;
        if (!document.mainPart) {
            result.issues.append({0, QStringLiteral("Invalid .docx: missing word/document.xml")});
            result.hasErrors = true;
            return result;
        }
        QList<EssayBlock> blocks;
        for (const DocxReading::Paragraph &paragraph :
             DocxReading::readParagraphs(document, limits.elementDepth)) {
            EssayBlock block = toBlock(paragraph);
            block.image = DocxReading::firstImage(package, document, paragraph.images, false);
            if (!block.text.isEmpty() || block.image) {
                blocks.append(std::move(block));
            }
        }
        const Numbering numbering = numberingOf(blocks);
        QList<const EssayBlock *> chunk;
        qsizetype headers = 0;
        for (const EssayBlock &block : blocks) {
            const bool header = headerOf(block, numbering) != Header::None;
            if (header && ++headers > DocxReading::kMaxQuestions) {
                throw docx::ReadFailure(DocxReading::tooManyQuestions());
            }
            if (header && !chunk.isEmpty()) {
                result.items.append(flush(chunk));
                chunk.clear();
            }
            chunk.append(&block);
        }
        if (!chunk.isEmpty()) {
            result.items.append(flush(chunk));
        }
        if (result.items.isEmpty()) {
            result.issues.append(
                {0, QStringLiteral("No questions detected. Use headers like Q1), Q1., Q1:, Q 1, "
                                   "Question 1), or numeric list 1)/1. at top-level.")});
            result.hasErrors = true;
        }
        return result;
    } catch (const docx::ReadFailure &failure) {
        qCWarning(lcImport) << "Word import of essay questions failed:" << failure.error().detail;
        return failure.error();
    }
}
