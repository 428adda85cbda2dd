// The objective importer: document conventions, issues and the questions built.

#include "docx_fixture.h"
#include "import/word_exam_importer.h"
#include "import_expect.h"

#include <gtest/gtest.h>

using namespace DocxFixture;

void PrintTo(const ParsedQuestionIssue &issue, std::ostream *os)
{
    *os << "{" << issue.questionNumber << ", " << issue.code.toStdString() << ", \""
        << issue.message.toStdString() << "\"}";
}

namespace {

struct ExpectedQuestion
{
    QString text;
    QStringList options; // A to D, or A to E
    QString answer;      // "F" when not set
    QByteArray image;    // empty: none
};

void expectQuestion(const Question &question, const ExpectedQuestion &expected)
{
    SCOPED_TRACE(expected.text.toStdString());
    EXPECT_EQ(parsedDelta(question.question), plainDelta(expected.text))
        << shown(question.question);
    EXPECT_EQ(question.type, QStringLiteral("normal"));
    EXPECT_TRUE(question.instruction.isEmpty());
    ASSERT_TRUE(question.options.has_value());
    const Options &options = *question.options;
    const QList<std::optional<QString>> texts{options.a, options.b, options.c, options.d};
    for (qsizetype i = 0; i < 4; ++i) {
        ASSERT_TRUE(texts[i].has_value());
        EXPECT_EQ(parsedDelta(*texts[i]), plainDelta(expected.options.value(i)))
            << "option " << char('A' + i) << ": " << shown(*texts[i]);
    }
    if (expected.options.size() == 5) {
        ASSERT_TRUE(options.e.has_value());
        EXPECT_EQ(parsedDelta(*options.e), plainDelta(expected.options[4]));
        EXPECT_TRUE(question.iseanoption);
    } else {
        EXPECT_FALSE(options.e.has_value());
        EXPECT_FALSE(question.iseanoption);
    }
    EXPECT_EQ(question.correctanswer, expected.answer);
    EXPECT_EQ(question.iscomplete, expected.answer != u"F");
    if (expected.image.isEmpty()) {
        EXPECT_FALSE(question.image.has_value());
    } else {
        EXPECT_EQ(question.image, expected.image);
    }
}

void expectResult(const ParsedExamResult &result, const QList<ExpectedQuestion> &questions,
                  const QList<ParsedQuestionIssue> &issues, bool blocking)
{
    EXPECT_EQ(result.issues, issues);
    EXPECT_EQ(result.hasBlockingIssues, blocking);
    ASSERT_EQ(result.questions.size(), questions.size());
    for (qsizetype i = 0; i < questions.size(); ++i) {
        expectQuestion(result.questions[i], questions[i]);
    }
}

ParsedExamResult parse(const QByteArray &bytes)
{
    const auto outcome = WordExamImporter().parseDocx(bytes);
    EXPECT_TRUE(outcome.ok()) << outcome.error().detail.toStdString();
    return outcome.ok() ? outcome.result() : ParsedExamResult{};
}

QString lines(const QStringList &texts)
{
    QString body;
    for (const QString &text : texts) {
        body += para(text);
    }
    return body;
}

// Options A to D, one paragraph each.
QString abcd(const QString &a = QStringLiteral("a"), const QString &b = QStringLiteral("b"),
             const QString &c = QStringLiteral("c"), const QString &d = QStringLiteral("d"))
{
    return lines({u"A) "_qs + a, u"B) "_qs + b, u"C) "_qs + c, u"D) "_qs + d});
}

const QStringList kAbcd{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs};

// A table of rows of cells, each cell holding the given paragraphs' content.
QString table(const QList<QStringList> &rows)
{
    QString body = u"<w:tbl><w:tblPr/>"_qs;
    for (const QStringList &row : rows) {
        body += u"<w:tr>"_qs;
        for (const QString &cell : row) {
            body += u"<w:tc>"_qs + cell + u"</w:tc>"_qs;
        }
        body += u"</w:tr>"_qs;
    }
    return body + u"</w:tbl>"_qs;
}

ParsedQuestionIssue issue(int number, const QString &code, const QString &message)
{
    return {number, message, code};
}

ParsedQuestionIssue missingAnswer(int number)
{
    return issue(number, u"missing_answer"_qs, u"No answer specified"_qs);
}

TEST(WordExamImporterTest, ReadsTheDocumentConventions)
{
    QString body;
    // A title and instructions before the first question: skipped.
    body += lines({u"Biology Mid-Term Examination"_qs, u"Answer all questions. Time: 1 hour"_qs});
    // 1: a bold option is the answer.
    body += para(u"1. Capital of France?"_qs) + para(u"A) Paris"_qs, true) +
            lines({u"B) London"_qs, u"C) Rome"_qs, u"D) Madrid"_qs});
    // 2: the option forms; "Q2)" leaves the text like "2)".
    body += lines(
        {u"Q2) What is 2+2?"_qs, u"(a) 3"_qs, u"b. 4"_qs, u"C: 5"_qs, u"d- 6"_qs, u"Answer: B"_qs});
    // 3: a bold option and an answer line.
    body += para(u"3) Which is a mammal?"_qs) + para(u"A) Whale"_qs, true) +
            lines({u"B) Shark"_qs, u"C) Trout"_qs, u"D) Eel"_qs, u"Answer: A"_qs});
    // 4: three options only.
    body += lines({u"4) Three options"_qs, u"A) x"_qs, u"B) y"_qs, u"C) z"_qs, u"Answer: A"_qs});
    // 5: an answer that is no option.
    body += para(u"5) Invalid answer"_qs) + abcd() + para(u"Answer: E"_qs);
    // 6: a word after "Answer:" names no letter.
    body += para(u"6) Name the capital"_qs) + abcd() + para(u"Answer: Paris"_qs);
    // 7: option E.
    body += para(u"7) Five options"_qs) + abcd() + para(u"E) all"_qs) + para(u"Ans. (e)"_qs);
    // 8: a repeated letter: the later text wins.
    body += lines({u"8) Repeated"_qs, u"A) a"_qs, u"B) x"_qs, u"B) y"_qs, u"C) c"_qs, u"D) d"_qs,
                   u"Key = b."_qs});
    // 9: bold switched off by its value, on w:b and w:bCs alike.
    body +=
        para(u"9) Bold values"_qs) + paragraph(rawRun(u"<w:b w:val=\"0\"/>"_qs, text(u"A) a"_qs))) +
        paragraph(rawRun(u"<w:b w:val=\"false\"/><w:bCs w:val=\"false\"/>"_qs, text(u"B) b"_qs))) +
        paragraph(rawRun(u"<w:bCs/>"_qs, text(u"C) c"_qs))) +
        paragraph(rawRun(u"<w:bCs w:val=\"0\"/>"_qs, text(u"D) d"_qs)));
    // 10: a bold run that begins with a break makes only the line after it bold.
    body += paragraph(run(u"10) Which is even?"_qs) +
                      rawRun(u"<w:b/>"_qs, lineBreak() + text(u"A) 2"_qs))) +
            lines({u"B) 3"_qs, u"C) 5"_qs, u"D) 7"_qs});
    // 11: six second-level list items without letters: the first five are the options.
    body += para(u"11) Pick a colour"_qs);
    for (const QString &colour :
         QStringList{u"Red"_qs, u"Green"_qs, u"Blue"_qs, u"Cyan"_qs, u"Pink"_qs, u"Gold"_qs}) {
        body += listItem(colour, 1);
    }
    body += para(u"Answer: C"_qs);
    // 12: a reference that resolves nothing, then a good one; a second picture is dropped.
    body += paragraph(run(u"12) Identify the organ"_qs) + drawing(u"rIdMissing"_qs) +
                      drawing(u"rIdHeart"_qs)) +
            paragraph(drawing(u"rIdLung"_qs)) + abcd() + para(u"Answer: A"_qs);
    // 13: a VML picture in a paragraph of its own.
    body += para(u"13) An old picture"_qs) + paragraph(vmlPicture(u"rIdOld"_qs)) + abcd() +
            para(u"Answer: D"_qs);
    // 14: relationships without a type, of another type, outside word/, and an id given twice.
    body +=
        paragraph(run(u"14) Relationships"_qs) + drawing(u"rIdNoType"_qs) + drawing(u"rIdLink"_qs) +
                  drawing(u"rIdOutside"_qs) + drawing(u"rIdTwice"_qs)) +
        abcd() + para(u"Answer: B"_qs);
    // 15: a list item whose numbering is switched off is no header.
    body += para(u"15) Numbering off"_qs) +
            paragraph(run(u"Read carefully"_qs), numbering(0, u"0"_qs)) + abcd() +
            para(u"Answer: C"_qs);
    // 16: equations are text at their place.
    body += paragraph(run(u"16) Solve "_qs) + equation({u"x"_qs, u"="_qs, u"2"_qs}) +
                      run(u" for x"_qs)) +
            paragraph(u"<m:oMathPara>"_qs + equation({u"y+1"_qs}) + u"</m:oMathPara>"_qs) + abcd() +
            para(u"Answer: A"_qs);

    const QString rels =
        relationship(u"rIdHeart"_qs, u"media/heart.png"_qs) +
        relationship(u"rIdLung"_qs, u"media/lung.png"_qs) +
        relationship(u"rIdOld"_qs, u"media/old.gif"_qs) +
        relationship(u"rIdNoType"_qs, u"media/heart.png"_qs, QString()) +
        relationship(u"rIdLink"_qs, u"media/heart.png"_qs,
                     u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "hyperlink"_qs) +
        relationship(u"rIdOutside"_qs, u"../media/outside.png"_qs) +
        relationship(u"rIdTwice"_qs, u"media/first.png"_qs) +
        relationship(u"rIdTwice"_qs, u"media/second.png"_qs);
    const QList<Entry> media{
        {u"word/media/heart.png"_qs, "HEART"},   {u"word/media/lung.png"_qs, "LUNG"},
        {u"word/media/old.gif"_qs, "OLD"},       {u"word/media/first.png"_qs, "FIRST"},
        {u"word/media/second.png"_qs, "SECOND"}, {u"media/outside.png"_qs, "OUTSIDE"},
    };

    const ParsedExamResult result = parse(docxFile(body, rels, media));
    expectResult(
        result,
        {
            {u"Capital of France?"_qs,
             {u"Paris"_qs, u"London"_qs, u"Rome"_qs, u"Madrid"_qs},
             u"A"_qs,
             {}},
            {u"What is 2+2?"_qs, {u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs}, u"B"_qs, {}},
            {u"Which is a mammal?"_qs,
             {u"Whale"_qs, u"Shark"_qs, u"Trout"_qs, u"Eel"_qs},
             u"F"_qs,
             {}},
            {u"Name the capital"_qs, kAbcd, u"F"_qs, {}},
            {u"Five options"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"all"_qs}, u"E"_qs, {}},
            {u"Repeated"_qs, {u"a"_qs, u"y"_qs, u"c"_qs, u"d"_qs}, u"B"_qs, {}},
            {u"Bold values"_qs, kAbcd, u"C"_qs, {}},
            {u"Which is even?"_qs, {u"2"_qs, u"3"_qs, u"5"_qs, u"7"_qs}, u"A"_qs, {}},
            {u"Pick a colour"_qs,
             {u"Red"_qs, u"Green"_qs, u"Blue"_qs, u"Cyan"_qs, u"Pink"_qs},
             u"C"_qs,
             {}},
            {u"Identify the organ"_qs, kAbcd, u"A"_qs, "HEART"},
            {u"An old picture"_qs, kAbcd, u"D"_qs, "OLD"},
            {u"Relationships"_qs, kAbcd, u"B"_qs, "SECOND"},
            {u"Numbering off\nRead carefully"_qs, kAbcd, u"C"_qs, {}},
            {u"Solve x=2 for x\ny+1"_qs, kAbcd, u"A"_qs, {}},
        },
        {
            issue(3, u"multiple_answers"_qs,
                  u"Multiple answer declarations found (1 explicit, 1 bold)"_qs),
            missingAnswer(3),
            issue(4, u"incomplete_options"_qs, u"Incomplete options (found: A, B, C)"_qs),
            issue(5, u"invalid_answer"_qs, u"Answer \"E\" is not a valid option"_qs),
            missingAnswer(6),
        },
        true);
}

struct ExamCase
{
    const char *name;
    QString body;
    QList<ExpectedQuestion> questions;
    QList<ParsedQuestionIssue> issues;
};

void PrintTo(const ExamCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExamCaseTest : public testing::TestWithParam<ExamCase>
{};

TEST_P(ExamCaseTest, GivesTheQuestionsAndIssues)
{
    const ExamCase &c = GetParam();
    bool blocking = false;
    for (const ParsedQuestionIssue &i : c.issues) {
        blocking = blocking || i.isBlocking();
    }
    expectResult(parse(docxFile(c.body, relationship(u"rIdPicture"_qs, u"media/chart.png"_qs),
                                {{u"word/media/chart.png"_qs, "CHART"}})),
                 c.questions, c.issues, blocking);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExamCaseTest,
    testing::Values(
        // Nothing to import says so, as a warning.
        ExamCase{"EmptyDocument",
                 QString(),
                 {},
                 {issue(0, u"no_questions"_qs, ParsedQuestionIssue::noQuestionsMessage())}},
        // A document of headings and instructions alone holds no question, and says only that.
        ExamCase{"HeadingsOnly",
                 lines({u"Chemistry Paper 2"_qs, u"Section A"_qs, u"Answer all questions."_qs}),
                 {},
                 {issue(0, u"no_questions"_qs, ParsedQuestionIssue::noQuestionsMessage())}},
        // Tables are not imported: one between a question and its options, whose cells hold
        // what would otherwise start a question, give an option or an answer, is skipped.
        ExamCase{"TableBetweenQuestionAndOptions",
                 para(u"1) Which gas do plants take in?"_qs) + abcd() + para(u"Answer: B"_qs) +
                     para(u"2) Read the table. Which year grew most?"_qs) +
                     table({{para(u"Year"_qs), para(u"Growth"_qs)},
                            {para(u"2019"_qs), para(u"3.5"_qs)},
                            {listItem(u"2020"_qs, 0), para(u"E) 4.1"_qs)},
                            {para(u"Answer: E"_qs), paragraph(drawing(u"rIdPicture"_qs))}}) +
                     abcd(u"2019"_qs, u"2020"_qs, u"2021"_qs, u"2022"_qs) + para(u"Answer: A"_qs),
                 {{u"Which gas do plants take in?"_qs, kAbcd, u"B"_qs, {}},
                  {u"Read the table. Which year grew most?"_qs,
                   {u"2019"_qs, u"2020"_qs, u"2021"_qs, u"2022"_qs},
                   u"A"_qs,
                   {}}},
                 {}},
        ExamCase{
            "NoHeaderIsChunkOne",
            para(u"Capital of France?"_qs) + para(u"A) Paris"_qs, true) +
                lines({u"B) b"_qs, u"C) c"_qs, u"D) d"_qs}),
            {{u"Capital of France?"_qs, {u"Paris"_qs, u"b"_qs, u"c"_qs, u"d"_qs}, u"A"_qs, {}}},
            {}},
        // Text before the first header that declares an option or an answer is chunk 1.
        ExamCase{"PreambleWithAnOptionIsChunkOne",
                 lines({u"Instructions"_qs, u"A) stray"_qs, u"1) Real"_qs}) + abcd() +
                     para(u"Answer: A"_qs),
                 {{u"Real"_qs, kAbcd, u"A"_qs, {}}},
                 {issue(1, u"incomplete_options"_qs, u"Incomplete options (found: A)"_qs),
                  missingAnswer(1)}},
        ExamCase{"PreambleWithAnAnswerIsChunkOne",
                 lines({u"What is 2+2?"_qs, u"Answer: B"_qs, u"1) Real"_qs}) + abcd() +
                     para(u"Answer: A"_qs),
                 {{u"Real"_qs, kAbcd, u"A"_qs, {}}},
                 {issue(1, u"incomplete_options"_qs, u"Incomplete options (found: )"_qs),
                  issue(1, u"invalid_answer"_qs, u"Answer \"B\" is not a valid option"_qs)}},
        // An answer line's rest names a letter only when it is one letter A to E.
        ExamCase{"AnswerLineWithoutALetter",
                 lines({u"1) Explain"_qs, u"Answer in words."_qs}) + para(u"A) a"_qs) +
                     para(u"B) b"_qs, true) + lines({u"C) c"_qs, u"D) d"_qs}),
                 {{u"Explain"_qs, kAbcd, u"B"_qs, {}}},
                 {}},
        ExamCase{"TwoAnswerLinesOfOneLetter",
                 para(u"1) Twice"_qs) + abcd() + lines({u"Answer: A"_qs, u"Answer: A"_qs}),
                 {{u"Twice"_qs, kAbcd, u"F"_qs, {}}},
                 {issue(1, u"multiple_answers"_qs,
                        u"Multiple answer declarations found (2 explicit, 0 bold)"_qs),
                  missingAnswer(1)}},
        // Text after a break inside a bold run is bold, as Word shows it.
        ExamCase{"BreakInsideABoldRun",
                 para(u"1) Which?"_qs) +
                     paragraph(rawRun(u"<w:b/>"_qs,
                                      text(u"A) one"_qs) + lineBreak() + text(u"B) two"_qs))) +
                     lines({u"C) c"_qs, u"D) d"_qs}),
                 {{u"Which?"_qs, {u"one"_qs, u"two"_qs, u"c"_qs, u"d"_qs}, u"F"_qs, {}}},
                 {issue(1, u"multiple_answers"_qs,
                        u"Multiple answer declarations found (0 explicit, 2 bold)"_qs),
                  missingAnswer(1)}},
        // A bold run with no text on the line does not make it bold.
        ExamCase{"EmptyBoldRun",
                 para(u"1) Which?"_qs) +
                     paragraph(run(u"A) one"_qs) + rawRun(u"<w:b/>"_qs, text(QString()))) +
                     para(u"B) two"_qs, true) + lines({u"C) c"_qs, u"D) d"_qs}),
                 {{u"Which?"_qs, {u"one"_qs, u"two"_qs, u"c"_qs, u"d"_qs}, u"B"_qs, {}}},
                 {}},
        // Options typed as a top-level list split the question.
        ExamCase{"TopLevelListOptionsSplit",
                 listItem(u"What is H2O?"_qs, 0) + listItem(u"A) Water"_qs, 0),
                 {},
                 {issue(1, u"incomplete_options"_qs, u"Incomplete options (found: )"_qs),
                  missingAnswer(1),
                  issue(2, u"incomplete_options"_qs, u"Incomplete options (found: A)"_qs),
                  missingAnswer(2), issue(2, u"empty_question"_qs, u"Question text is empty"_qs)}},
        // A text box is read once, as a paragraph of its own after the one holding it.
        ExamCase{"TextBoxReadOnce",
                 paragraph(run(u"1) Look at the box"_qs) +
                           u"<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"
                           "<wps:txbx><w:txbxContent>"_qs +
                           para(u"Box text"_qs) +
                           u"</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback>"
                           "<w:pict><v:shape><v:textbox><w:txbxContent>"_qs +
                           para(u"Box text"_qs) +
                           u"</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>"
                           "</mc:AlternateContent></w:r>"_qs) +
                     abcd() + para(u"Answer: D"_qs),
                 {{u"Look at the box\nBox text"_qs, kAbcd, u"D"_qs, {}}},
                 {}},
        // A branch that gives nothing (a new kind of chart) leaves the next one to be read
        // (its picture); the branch's content stands where the alternatives stand.
        ExamCase{"ChartFallbackPicture",
                 paragraph(run(u"1) Read the chart"_qs) +
                           u"<w:r><mc:AlternateContent><mc:Choice Requires=\"cx1\"><w:drawing>"
                           "<cx:chart r:id=\"rIdChart\"/></w:drawing></mc:Choice><mc:Fallback>"
                           "<w:drawing><a:blip r:embed=\"rIdPicture\"/></w:drawing>"
                           "</mc:Fallback></mc:AlternateContent></w:r>"_qs) +
                     abcd() + para(u"Answer: D"_qs),
                 {{u"Read the chart"_qs, kAbcd, u"D"_qs, "CHART"}},
                 {}}),
    [](const auto &info) { return std::string(info.param.name); });

struct LettersCase
{
    const char *name;
    QStringList lines;
    QStringList letters;
};

void PrintTo(const LettersCase &c, std::ostream *os)
{
    *os << c.name;
}

class AnswerLettersTest : public testing::TestWithParam<LettersCase>
{};

TEST_P(AnswerLettersTest, TakesOneLetterPerAnswerLine)
{
    EXPECT_EQ(WordExamImporter::_extractAnswerLetters(GetParam().lines), GetParam().letters);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnswerLettersTest,
    testing::Values(LettersCase{"Plain", {u"Answer: C"_qs}, {u"C"_qs}},
                    LettersCase{"LowerCase", {u"answer:c"_qs}, {u"C"_qs}},
                    LettersCase{"Parenthesised", {u"Ans. (b)"_qs}, {u"B"_qs}},
                    LettersCase{"WithStop", {u"Correct Answer = d."_qs}, {u"D"_qs}},
                    LettersCase{"WithParenthesis", {u"  Key - E) "_qs}, {u"E"_qs}},
                    LettersCase{"CorrectOption", {u"correct option: a"_qs}, {u"A"_qs}},
                    LettersCase{"NoBreakSpaces", {u"\u00A0Answer:\u00A0B\uFEFF"_qs}, {u"B"_qs}},
                    LettersCase{"AWord", {u"Answer: Paris"_qs}, {}},
                    LettersCase{"TwoLetters", {u"Ans. b and d"_qs}, {}},
                    LettersCase{"Instruction", {u"Answer in words."_qs}, {}},
                    LettersCase{"NoRest", {u"Answer:"_qs}, {}},
                    LettersCase{"NotAnOption", {u"Answer: F"_qs}, {}},
                    LettersCase{"NotAnAnswerLine", {u"B"_qs, u"The answer: A"_qs}, {}},
                    LettersCase{
                        "EveryLine", {u"Answer: A"_qs, u"x"_qs, u"Key: a"_qs}, {u"A"_qs, u"A"_qs}}),
    [](const auto &info) { return std::string(info.param.name); });

struct OptionCase
{
    const char *name;
    QString line;
    QString letter; // empty: no option
    QString text;
};

void PrintTo(const OptionCase &c, std::ostream *os)
{
    *os << c.name;
}

class OptionLineTest : public testing::TestWithParam<OptionCase>
{};

TEST_P(OptionLineTest, MatchesTheOptionForms)
{
    const OptionCase &c = GetParam();
    const auto match = WordExamImporter::_matchOptionLine(c.line);
    ASSERT_EQ(match.has_value(), !c.letter.isEmpty());
    if (match) {
        EXPECT_EQ(match->letter, c.letter);
        EXPECT_EQ(match->text, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionLineTest,
    testing::Values(OptionCase{"Parenthesised", u"(b) London"_qs, u"B"_qs, u"London"_qs},
                    OptionCase{"Parenthesis", u"B) London"_qs, u"B"_qs, u"London"_qs},
                    OptionCase{"Stop", u"b. London"_qs, u"B"_qs, u"London"_qs},
                    OptionCase{"Colon", u"B: London"_qs, u"B"_qs, u"London"_qs},
                    OptionCase{"Dash", u"B- London"_qs, u"B"_qs, u"London"_qs},
                    OptionCase{"NoSpace", u"e)x"_qs, u"E"_qs, u"x"_qs},
                    OptionCase{"NoBreakSpace", u"C)\u00A0Rome"_qs, u"C"_qs, u"Rome"_qs},
                    OptionCase{"Nothing", u"A)"_qs, u"A"_qs, QString()},
                    OptionCase{"NoMark", u"B London"_qs, QString(), QString()},
                    OptionCase{"NotALetter", u"F) London"_qs, QString(), QString()},
                    OptionCase{"Word", u"Because) x"_qs, QString(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
