#include "import/word_exam_importer.h"

#include "class_services/record_kinds.h"
#include "core/ecma_pattern.h"
#include "import/docx_reading.h"

#include <QMap>
#include <QSet>

namespace {

// The document conventions, in the syntax and meaning of ECMAScript patterns.
const QRegularExpression &headerPattern()
{
    static const QRegularExpression re =
        ecmaRegExp(uR"(^\s*(Q\s*\d+[\)\.]|\d+[\)\.]))", EcmaCase::Insensitive);
    return re;
}

const QRegularExpression &optionPattern()
{
    static const QRegularExpression re =
        ecmaRegExp(uR"(^\s*(?:\(([A-Ea-e])\)|([A-Ea-e])[\)\.:\-])\s*(.*)$)", EcmaCase::Insensitive);
    return re;
}

const QRegularExpression &answerPattern()
{
    static const QRegularExpression re =
        ecmaRegExp(uR"(^\s*(?:Answer|Ans\.?|Correct\s*(?:Answer|Option)|Key)\s*[:=\-]?\s*(.+)$)",
                   EcmaCase::Insensitive);
    return re;
}

// What an answer line may say after its keyword to name a letter: the letter alone, "(B)",
// "B)" or "B.". Anything else ("Paris", "b and d") names none.
const QRegularExpression &answerLetterPattern()
{
    static const QRegularExpression re = ecmaRegExp(uR"(^(?:\(([A-Ea-e])\)|([A-Ea-e])[\)\.]?)$)");
    return re;
}

const QRegularExpression &answerLinePattern()
{
    static const QRegularExpression re =
        ecmaRegExp(uR"(^\s*(?:Answer|Ans\.?|Correct\s*(?:Answer|Option)|Key)\s*[:=\-]?)",
                   EcmaCase::Insensitive);
    return re;
}

const QStringList &optionLetters()
{
    static const QStringList letters{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                     QStringLiteral("D"), QStringLiteral("E")};
    return letters;
}

// One paragraph that holds text or a picture.
struct ExamBlock
{
    QString text; // the lines joined with "\n", not trimmed
    std::optional<QByteArray> image;
    bool isNumbered = false;
    std::optional<int> level;
    QStringList lines;             // non-empty, untrimmed
    QList<bool> lineBold;          // text of a bold run landed in the line
    QList<QByteArray> lineScripts; // the script of each unit of the line

    DocxReading::ScriptedText scriptedLine(qsizetype i) const { return {lines[i], lineScripts[i]}; }
};

ExamBlock toBlock(const DocxReading::Paragraph &paragraph)
{
    ExamBlock block;
    block.isNumbered = paragraph.isNumbered;
    block.level = paragraph.level;
    DocxReading::ScriptedText buffer;
    bool bold = false;
    const auto endLine = [&] {
        if (!buffer.isEmpty()) {
            block.lines.append(buffer.text);
            block.lineScripts.append(buffer.scripts);
            block.lineBold.append(bold);
        }
        buffer = {};
        bold = false;
    };
    for (const DocxReading::Paragraph::Piece &piece : paragraph.pieces) {
        if (piece.isBreak) {
            endLine();
        } else {
            buffer.append(piece.text, piece.script);
            bold = bold || piece.bold; // text pieces are never empty
        }
    }
    endLine();
    block.text = block.lines.join(u'\n');
    return block;
}

bool matches(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text).hasMatch();
}

// The letter an answer line names, if the trimmed line is an answer line that names one.
std::optional<QString> answerLetterOf(const QString &trimmed)
{
    const QRegularExpressionMatch answer = answerPattern().match(trimmed);
    if (!answer.hasMatch()) {
        return std::nullopt;
    }
    const QRegularExpressionMatch letter =
        answerLetterPattern().match(ecmaTrim(answer.captured(1)));
    if (!letter.hasMatch()) {
        return std::nullopt;
    }
    return (letter.hasCaptured(1) ? letter.captured(1) : letter.captured(2)).toUpper();
}

// What one line of a chunk declares, read once.
struct LineReading
{
    std::optional<WordExamImporter::OptionMatch> option;
    bool answerLine = false;             // leaves the question text
    std::optional<QString> answerLetter; // an answer line that names a letter

    explicit LineReading(const QString &line)
    {
        const QString trimmed = ecmaTrim(line);
        if (trimmed.isEmpty()) {
            return;
        }
        // A trimmed line starts with what the patterns take after "^\s*": an option line
        // with "(" or a letter A to E, an answer line with A, C or K. The rest are not tried.
        char16_t first = trimmed.front().unicode();
        if (first >= u'a' && first <= u'z') {
            first -= 32;
        }
        if (first == u'(' || (first >= u'A' && first <= u'E')) {
            option = WordExamImporter::_matchOptionLine(trimmed);
        }
        if (first == u'A' || first == u'C' || first == u'K') {
            answerLine = matches(answerLinePattern(), trimmed);
            if (answerLine) {
                answerLetter = answerLetterOf(trimmed);
            }
        }
    }
};

QString toQuillJson(const DocxReading::ScriptedText &text)
{
    if (ecmaTrim(text.text).isEmpty()) {
        return QStringLiteral("[]");
    }
    return DocxReading::scriptedTextDelta(text);
}

// The text of an option line: the rest of the line after its letter (option.text, the end of
// the trimmed line), trimmed, with its superscript and subscript.
DocxReading::ScriptedText optionText(const DocxReading::ScriptedText &line,
                                     const WordExamImporter::OptionMatch &option)
{
    const qsizetype trimmedEnd =
        line.text.size() - ecmaTrimStart(line.text).size() + ecmaTrim(line.text).size();
    return line.mid(trimmedEnd - option.text.size(), option.text.size()).trimmed();
}

// Splits the blocks into question chunks and turns each into a question or issues.
class ExamChunkParser
{
public:
    ParsedExamResult parse(const QList<ExamBlock> &blocks)
    {
        // Every chunk but the first starts at a header.
        QList<QList<const ExamBlock *>> chunks;
        bool firstChunkAtHeader = false;
        qsizetype headers = 0;
        for (const ExamBlock &block : blocks) {
            const bool header = isQuestionHeader(block);
            if (header && ++headers > DocxReading::kMaxQuestions) {
                throw docx::ReadFailure(DocxReading::tooManyQuestions());
            }
            if (chunks.isEmpty()) {
                chunks.append(QList<const ExamBlock *>());
                firstChunkAtHeader = header;
            } else if (header) {
                chunks.append(QList<const ExamBlock *>());
            }
            chunks.last().append(&block);
        }
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const bool headerChunk = i > 0 || firstChunkAtHeader;
            // Text before the first question (a title, instructions, or a document of headings
            // alone) is no question of its own unless it declares options or an answer.
            if (i == 0 && !headerChunk && !declaresOptionsOrAnswer(chunks[i])) {
                continue;
            }
            flushQuestion(chunks[i], headerChunk);
        }
        // A document that gives neither a question nor a reason says so: an exam of nothing
        // would otherwise look ready to import.
        if (m_result.questions.isEmpty() && m_result.issues.isEmpty()) {
            addIssue(0, ParsedQuestionIssue::noQuestionsMessage(),
                     ParsedQuestionIssue::noQuestions);
        }
        for (const ParsedQuestionIssue &issue : m_result.issues) {
            m_result.hasBlockingIssues = m_result.hasBlockingIssues || issue.isBlocking();
        }
        return m_result;
    }

private:
    static bool isQuestionHeader(const ExamBlock &block)
    {
        if (block.isNumbered && block.level.value_or(0) == 0) {
            return true;
        }
        const QString first = ecmaTrim(
            DocxReading::firstOrNull(block.lines).value_or(block.text.section(u'\n', 0, 0)));
        // A header starts with what the pattern takes after "^\s*": "Q" or a digit.
        const char16_t start = first.isEmpty() ? u' ' : first.front().unicode();
        if (start != u'Q' && start != u'q' && (start < u'0' || start > u'9')) {
            return false;
        }
        return matches(headerPattern(), first);
    }

    // Second-level list items after the chunk's first block, with the index of their block:
    // the options of a chunk without option lines.
    static QList<std::pair<qsizetype, DocxReading::ScriptedText>>
    fallbackOptions(const QList<const ExamBlock *> &chunk)
    {
        QList<std::pair<qsizetype, DocxReading::ScriptedText>> candidates;
        for (qsizetype i = 1; i < chunk.size(); ++i) {
            const ExamBlock &block = *chunk[i];
            if (!block.isNumbered || block.level != 1) {
                continue;
            }
            // A block's text is its lines joined.
            QList<DocxReading::ScriptedText> lines;
            for (qsizetype l = 0; l < block.lines.size(); ++l) {
                lines.append(block.scriptedLine(l));
            }
            const DocxReading::ScriptedText text =
                DocxReading::ScriptedText::joined(lines, u'\n').trimmed();
            if (!text.isEmpty() && !matches(answerLinePattern(), text.text)) {
                candidates.append({i, text});
            }
        }
        return candidates;
    }

    // Whether text before the first header looks like a question: it has an option line, a
    // list of options or an answer letter. A title or "Answer all questions." does not.
    static bool declaresOptionsOrAnswer(const QList<const ExamBlock *> &chunk)
    {
        QStringList lines;
        for (const ExamBlock *block : chunk) {
            for (const QString &line : block->lines) {
                if (WordExamImporter::_matchOptionLine(ecmaTrim(line))) {
                    return true;
                }
            }
            lines += block->lines;
        }
        return !WordExamImporter::_extractAnswerLetters(lines).isEmpty() ||
               !fallbackOptions(chunk).isEmpty();
    }

    void addIssue(int number, const QString &message, const QString &code)
    {
        m_result.issues.append({number, message, code});
    }

    void flushQuestion(const QList<const ExamBlock *> &chunk, bool headerChunk)
    {
        const int number = ++m_counter;
        std::optional<QByteArray> image;
        QStringList lines;
        QList<bool> lineBold;
        QList<DocxReading::ScriptedText> scripted;
        for (const ExamBlock *block : chunk) {
            if (!image && block->image) {
                image = block->image;
            }
            lines += block->lines;
            lineBold += block->lineBold;
            for (qsizetype l = 0; l < block->lines.size(); ++l) {
                scripted.append(block->scriptedLine(l));
            }
        }

        QList<LineReading> readings;
        readings.reserve(lines.size());
        QStringList explicitLetters;
        QMap<QString, DocxReading::ScriptedText> options;
        QSet<QString> boldLetters;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const LineReading &reading = readings.emplace_back(lines[i]);
            if (reading.answerLetter) {
                explicitLetters.append(*reading.answerLetter);
            }
            if (reading.option) {
                options.insert(reading.option->letter, optionText(scripted[i], *reading.option));
                if (lineBold[i]) {
                    boldLetters.insert(reading.option->letter);
                }
            }
        }
        // The question text ends before the first option line, or before the list items that
        // give the options.
        qsizetype textEnd = lines.size();
        if (options.isEmpty()) {
            const auto candidates = fallbackOptions(chunk);
            for (qsizetype i = 0; i < candidates.size() && i < optionLetters().size(); ++i) {
                options.insert(optionLetters()[i], candidates[i].second);
            }
            if (!candidates.isEmpty()) {
                textEnd = 0;
                for (qsizetype b = 0; b < candidates.first().first; ++b) {
                    textEnd += chunk[b]->lines.size();
                }
            }
        }

        std::optional<QString> answer;
        const qsizetype e = explicitLetters.size();
        const qsizetype b = boldLetters.size();
        if (e + b >= 2) {
            addIssue(number,
                     QStringLiteral("Multiple answer declarations found (%1 explicit, %2 bold)")
                         .arg(e)
                         .arg(b),
                     ParsedQuestionIssue::multipleAnswers);
        } else if (e == 1) {
            answer = explicitLetters.first();
        } else if (b == 1) {
            answer = *boldLetters.constBegin();
        }

        QStringList found;
        for (const QString &letter : optionLetters()) {
            if (options.contains(letter)) {
                found.append(letter);
            }
        }
        bool blocked = false;
        if (found.size() < 4) {
            addIssue(number,
                     QStringLiteral("Incomplete options (found: ") +
                         found.join(QStringLiteral(", ")) + QLatin1Char(')'),
                     ParsedQuestionIssue::incompleteOptions);
            blocked = true;
        }
        if (!answer) {
            addIssue(number, QStringLiteral("No answer specified"),
                     ParsedQuestionIssue::missingAnswer);
        } else if (!options.contains(*answer)) {
            addIssue(number,
                     QStringLiteral("Answer \"") + *answer +
                         QStringLiteral("\" is not a valid option"),
                     ParsedQuestionIssue::invalidAnswer);
            blocked = true;
        }

        const DocxReading::ScriptedText text =
            questionText(scripted, readings, textEnd, headerChunk);
        if (text.isEmpty()) {
            addIssue(number, QStringLiteral("Question text is empty"),
                     ParsedQuestionIssue::emptyQuestion);
            return;
        }
        if (blocked) {
            return;
        }
        Question question;
        question.instruction = QString();
        question.question = DocxReading::scriptedTextDelta(text);
        question.type = EntryType::normal;
        Options texts;
        texts.a = toQuillJson(options.value(QStringLiteral("A")));
        texts.b = toQuillJson(options.value(QStringLiteral("B")));
        texts.c = toQuillJson(options.value(QStringLiteral("C")));
        texts.d = toQuillJson(options.value(QStringLiteral("D")));
        if (options.contains(QStringLiteral("E"))) {
            texts.e = toQuillJson(options.value(QStringLiteral("E")));
        }
        question.options = texts;
        question.iseanoption = options.contains(QStringLiteral("E"));
        question.iscomplete = answer.has_value();
        question.correctanswer = answer.value_or(noAnswerLetter);
        question.image = image;
        m_result.questions.append(question);
    }

    // The lines before the first option line (and before textEnd), without answer lines; a
    // chunk that starts at a header loses what the header pattern matched ("3)", "Q3.").
    static DocxReading::ScriptedText questionText(const QList<DocxReading::ScriptedText> &lines,
                                                  const QList<LineReading> &readings,
                                                  qsizetype textEnd, bool headerChunk)
    {
        QList<DocxReading::ScriptedText> kept;
        bool firstLineKept = false;
        for (qsizetype i = 0; i < textEnd && !readings[i].option; ++i) {
            if (readings[i].answerLine) {
                continue;
            }
            firstLineKept = firstLineKept || i == 0;
            kept.append(lines[i]);
        }
        DocxReading::ScriptedText text = DocxReading::ScriptedText::joined(kept, u'\n').trimmed();
        if (headerChunk && firstLineKept) {
            const QRegularExpressionMatch header = headerPattern().match(text.text);
            if (header.hasMatch()) {
                text = text.mid(header.capturedEnd(0)).trimmed();
            }
        }
        return text;
    }

    ParsedExamResult m_result;
    int m_counter = 0;
};

} // namespace

QString ParsedQuestionIssue::noQuestionsMessage()
{
    return QStringLiteral("No question was found. Start each question with Q1), 1) or 1.");
}

bool ParsedQuestionIssue::isBlocking() const
{
    return code == missingDocument || code == incompleteOptions || code == invalidAnswer ||
           code == emptyQuestion;
}

std::optional<WordExamImporter::OptionMatch> WordExamImporter::_matchOptionLine(const QString &line)
{
    const QRegularExpressionMatch match = optionPattern().match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString letter = match.hasCaptured(1) ? match.captured(1) : match.captured(2);
    return OptionMatch{letter.toUpper(), match.captured(3)};
}

QStringList WordExamImporter::_extractAnswerLetters(const QStringList &lines)
{
    QStringList letters;
    for (const QString &line : lines) {
        if (const auto letter = answerLetterOf(ecmaTrim(line))) {
            letters.append(*letter);
        }
    }
    return letters;
}

DocxOutcome<ParsedExamResult> WordExamImporter::parseDocx(const QByteArray &bytes,
                                                          const docx::Limits &limits) const
{
    try {
        docx::Package package(bytes, limits);
        const DocxReading::Document document = DocxReading::readDocument(package);
        if (!document.mainPart) {
            ParsedExamResult result;
            result.issues.append({0, QStringLiteral("Invalid .docx: missing word/document.xml"),
                                  ParsedQuestionIssue::missingDocument});
            result.hasBlockingIssues = true;
            return result;
        }
        QList<ExamBlock> blocks;
        for (const DocxReading::Paragraph &paragraph :
             DocxReading::readParagraphs(document, limits.elementDepth)) {
            // Tables are not imported: a table's cells (a header row, "1.5" in a cell, a
            // numbered list inside one) never start, end or fill a question.
            if (paragraph.inTable) {
                continue;
            }
            ExamBlock block = toBlock(paragraph);
            block.image = DocxReading::firstImage(package, document, paragraph.images, true);
            if (!ecmaTrim(block.text).isEmpty() || block.image) {
                blocks.append(std::move(block));
            }
        }
        return ExamChunkParser().parse(blocks);
    } catch (const docx::ReadFailure &failure) {
        qCWarning(lcImport) << "Word import of objective questions failed:"
                            << failure.error().detail;
        return failure.error();
    }
}
