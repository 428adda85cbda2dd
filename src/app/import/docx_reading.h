#pragma once

#include "docx/package.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QSet>
#include <QString>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcImport)

// What both Word importers read of a .docx package: the main part, the image relationships,
// the list numbering of the paragraph styles, the list levels that draw bullets, and the
// paragraphs with their text, line breaks, bold, superscript and subscript text, equations and
// pictures.
namespace DocxReading {

inline const QString kDocumentPart = QStringLiteral("word/document.xml");
inline const QString kRelationshipsPart = QStringLiteral("word/_rels/document.xml.rels");
inline const QString kStylesPart = QStringLiteral("word/styles.xml");
inline const QString kNumberingPart = QStringLiteral("word/numbering.xml");

// What one exam can hold, with room to spare: a document with more paragraphs ("w:p" elements,
// empty ones included) or more question headers is refused with a message that says so, before
// anything is built from what lies past the cap.
inline constexpr qsizetype kMaxParagraphs = 30000;
inline constexpr qsizetype kMaxQuestions = 1000;

// The refusals past the caps (their message is the text shown).
docx::ReadError tooManyParagraphs();
docx::ReadError tooManyQuestions();

// One reference to a picture from a run: "r:embed" of an "a:blip" below a "w:drawing", or
// "r:id" of a "v:imagedata" (VML).
struct ImageRef
{
    QString id;
    bool vml = false;
};

// Where a run's text stands on its line ("w:vertAlign" of the run).
enum class Script : char { Normal = 0, Super = 1, Sub = 2 };

// Text with the script of each of its UTF-16 code units.
struct ScriptedText
{
    QString text;
    QByteArray scripts; // one Script per code unit of text

    void append(const QString &more, Script script = Script::Normal);
    void append(const ScriptedText &more);
    // The units [position, position + length); a negative length runs to the end.
    ScriptedText mid(qsizetype position, qsizetype length = -1) const;
    // Without leading and trailing trimmable characters, as ecmaTrim cuts the text.
    ScriptedText trimmed() const;
    bool isEmpty() const { return text.isEmpty(); }

    static ScriptedText joined(const QList<ScriptedText> &parts, QChar separator);
};

// One "w:p" element.
struct Paragraph
{
    struct Piece
    {
        bool isBreak = false; // "br" or "cr"; otherwise text
        QString text;
        bool bold = false; // text of a bold run
        Script script = Script::Normal;
    };

    // List numbering that is not switched off: its own properties carry it, or, without any
    // of its own, its paragraph style (or the default one) does through itself or its bases.
    bool isNumbered = false;
    std::optional<int> level;
    // Numbered, and the numbering part says that its list draws a bullet (or no mark at all)
    // at its level (none counting as 0), not a number.
    bool isBulleted = false;
    // Numbered: the list ("w:numId") that numbers it, its own or its style's.
    QString numberingId;
    // Text and line breaks in document order.
    QList<Piece> pieces;
    // In the order they are tried: run by run, the drawing pictures, then the VML ones.
    QList<ImageRef> images;
    // It stands in a table's cell ("w:tbl"), at any depth.
    bool inTable = false;
};

// The list numbering a paragraph style gives its paragraphs, its base styles' included.
struct StyleNumbering
{
    bool isNumbered = false;
    std::optional<int> level;
    QString numberingId; // the "w:numId" that numbers them
};

// The package's main part, its image relationships (id to archive path) and the numbering of
// its paragraph styles.
struct Document
{
    // Null when the package has no main part or the part is empty.
    std::optional<QByteArray> mainPart;
    QHash<QString, QString> imageTargets;
    // By style id: the styles of the styles part that number their paragraphs.
    QHash<QString, StyleNumbering> styleNumbering;
    // The style of a paragraph that names none.
    QString defaultParagraphStyle;
    // By numbering id ("w:numId"): the levels at which that list draws a bullet or no mark in
    // place of a number. Lists the numbering part does not describe draw numbers.
    QHash<QString, QSet<int>> bulletLevels;
};

// Reads the main part and, when present, the relationships, the styles and the numbering. Throws
// docx::ReadFailure.
Document readDocument(docx::Package &package);

// Every "w:p" of the document's main part in document order. A paragraph inside another one
// (a text box) is a paragraph of its own and gives nothing to the outer one. Of the branches of
// an "mc:AlternateContent" (one content written in several ways) only the first that gives
// anything is read, so a text box is read once. Throws docx::ReadFailure, also past
// kMaxParagraphs.
QList<Paragraph> readParagraphs(const Document &document, int maxDepth);

// The bytes of the first of refs that resolves to a non-empty file entry of an image
// relationship; VML references count only with includeVml. Throws docx::ReadFailure.
std::optional<QByteArray> firstImage(docx::Package &package, const Document &document,
                                     const QList<ImageRef> &refs, bool includeVml);

// The first element of a list, or none for an empty list.
template<typename T> std::optional<T> firstOrNull(const QList<T> &list)
{
    return list.isEmpty() ? std::nullopt : std::optional<T>(list.first());
}

// The Delta JSON of a document that holds text as one plain paragraph: one insert of the text
// followed by two line breaks.
QString plainTextDelta(const QString &text);
// The same for text that may hold superscript and subscript: those stretches are inserts of
// their own carrying the editor's marks "sup" and "sub".
QString scriptedTextDelta(const ScriptedText &text);

} // namespace DocxReading
