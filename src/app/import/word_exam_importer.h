#pragma once

#include "class_services/exam_records.h"
#include "docx/package.h"
#include "import/docx_outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What in a Word document keeps a question chunk from becoming a complete question.
struct ParsedQuestionIssue
{
    // The 1-based question chunk, or 0 for the whole document.
    int questionNumber = 0;
    QString message;
    // One of the codes below, or a caller's own.
    QString code;

    static inline const QString missingDocument = QStringLiteral("missing_document");
    static inline const QString incompleteOptions = QStringLiteral("incomplete_options");
    static inline const QString invalidAnswer = QStringLiteral("invalid_answer");
    static inline const QString emptyQuestion = QStringLiteral("empty_question");
    static inline const QString missingAnswer = QStringLiteral("missing_answer");
    static inline const QString multipleAnswers = QStringLiteral("multiple_answers");
    // A warning: the document holds no question at all.
    static inline const QString noQuestions = QStringLiteral("no_questions");
    static QString noQuestionsMessage();

    // The codes that keep a document from being imported; the others are warnings.
    bool isBlocking() const;

    bool operator==(const ParsedQuestionIssue &) const = default;
};

struct ParsedExamResult
{
    // New records in document order; chunks with a blocking issue give none.
    QList<Question> questions;
    // In the order found.
    QList<ParsedQuestionIssue> issues;
    bool hasBlockingIssues = false;
};

// Turns a Word document into objective questions. Conventions read: a question starts at a
// paragraph whose first line is "Q1)", "q 12.", "3)" or "10." or at a top-level list item;
// option lines "A)", "(b)", "C.", "D:", "E-"; answer lines "Answer: B", "Ans. (c)", "Key = D",
// "Correct option: a"; or a bold option line; options may instead be the first five
// second-level list items of the question. Tables are skipped whole. Text before the first
// question that declares no option and no answer (a title, headings) is no question; a document
// that holds no question says only that.
class WordExamImporter
{
public:
    // The result, or a read error when the bytes are not a readable .docx or are too large
    // (limits are counted while inflating). Never throws; keeps nothing between calls.
    DocxOutcome<ParsedExamResult> parseDocx(const QByteArray &bytes,
                                            const docx::Limits &limits = {}) const;

    struct OptionMatch
    {
        QString letter; // "A" to "E"
        QString text;   // the rest of the line; empty when nothing follows
    };

    // The option a trimmed line declares ("(b) London", "B) London", "b. London", "B: London",
    // "B- London"), if any.
    static std::optional<OptionMatch> _matchOptionLine(const QString &line);
    // The answer letters the lines declare: one per answer line whose rest is a letter A to E
    // alone or as "(B)", "B)" or "B.".
    static QStringList _extractAnswerLetters(const QStringList &lines);
};
