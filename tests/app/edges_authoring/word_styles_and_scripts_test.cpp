// Word import: numbering that paragraphs take from their styles, and superscript and subscript
// text, in documents made here.

#include "docx_fixture.h"
#include "import_expect.h"

#include "import/word_essay_importer.h"
#include "import/word_exam_importer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace DocxFixture;
using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray withStyles(const QString &body, const QString &styles)
{
    return docxFile(body, {}, {stylesEntry(styles)});
}

// The styles of a document as Word writes its "List Number" list: the numbering sits on the
// built-in style, and a teacher's own style takes it from its base.
const QString kListStyles =
    paragraphStyle(u"Normal"_s, {}, {}, true) +
    paragraphStyle(u"ListNumber"_s, u"Normal"_s, numberingId(u"3"_s)) +
    paragraphStyle(u"QuizQuestion"_s, u"ListNumber"_s, {}) +
    paragraphStyle(u"ListNumber2"_s, u"Normal"_s,
                   u"<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"3\"/></w:numPr>"_s) +
    // Based on a numbered style, with numbering switched off.
    paragraphStyle(u"Plain"_s, u"ListNumber"_s, numberingId(u"0"_s));

// One objective question numbered by style: its text, then options A to D and an answer line.
QString styledQuestion(const QString &style, const QString &text)
{
    QString body = styled(style, text);
    for (const QString &option : {u"A) one"_s, u"B) two"_s, u"C) three"_s, u"D) four"_s}) {
        body += para(option);
    }
    return body + para(u"Answer: B"_s);
}

QStringList questionTexts(const ParsedExamResult &result)
{
    QStringList texts;
    for (const Question &question : result.questions) {
        texts << parsedDelta(question.question).at(0).toObject().value(u"insert"_s).toString();
    }
    return texts;
}

TEST(WordListStyles, AParagraphNumberedThroughItsStyleStartsAQuestion)
{
    // Sixty questions whose numbers Word draws from the "List Number" style (the text holds no
    // number), every other one through a style based on it.
    QString body = para(u"Mid-term test"_s);
    for (int i = 1; i <= 60; ++i) {
        body += styledQuestion(i % 2 ? u"ListNumber"_s : u"QuizQuestion"_s,
                               u"Question number %1?"_s.arg(i));
    }
    const auto outcome = WordExamImporter().parseDocx(withStyles(body, kListStyles));
    ASSERT_TRUE(outcome.ok()) << outcome.error().detail.toStdString();
    const ParsedExamResult &result = outcome.result();
    EXPECT_TRUE(result.issues.isEmpty()) << result.issues.first().message.toStdString();
    ASSERT_EQ(result.questions.size(), 60);
    EXPECT_EQ(questionTexts(result).first(), u"Question number 1?\n\n"_s);
    EXPECT_EQ(questionTexts(result).last(), u"Question number 60?\n\n"_s);
    for (const Question &question : result.questions) {
        EXPECT_EQ(question.correctanswer, u"B"_s);
    }
}

TEST(WordListStyles, TheStylesLevelAndSwitchingOffAreTakenAsWritten)
{
    // Options as second-level list items through "List Number 2"; a paragraph of a style whose
    // numbering is switched off, and one that switches off its style's numbering itself, are
    // text of the question they follow.
    QString body = styled(u"ListNumber"_s, u"Largest planet?"_s) +
                   styled(u"Plain"_s, u"Think of the gas giants."_s) +
                   paragraph(run(u"Take your time."_s),
                             u"<w:pStyle w:val=\"ListNumber\"/>"_s + numberingId(u"0"_s));
    for (const QString &option : {u"Mars"_s, u"Jupiter"_s, u"Venus"_s, u"Earth"_s}) {
        body += styled(u"ListNumber2"_s, option);
    }
    body += para(u"Answer: B"_s);
    const auto outcome = WordExamImporter().parseDocx(withStyles(body, kListStyles));
    ASSERT_TRUE(outcome.ok()) << outcome.error().detail.toStdString();
    const ParsedExamResult &result = outcome.result();
    ASSERT_EQ(result.questions.size(), 1);
    EXPECT_EQ(questionTexts(result).first(),
              u"Largest planet?\nThink of the gas giants.\nTake your time.\n\n"_s);
    EXPECT_EQ(parsedDelta(*result.questions.first().options->b), plainDelta(u"Jupiter"_s));
    EXPECT_EQ(result.questions.first().correctanswer, u"B"_s);
}

TEST(WordListStyles, TheEssayImporterReadsTheStyleNumberingToo)
{
    // Top-level list items typed "1)" lose their typed number: here their numbering comes from
    // the default paragraph style.
    const QString styles = paragraphStyle(u"Numbered"_s, {}, numberingId(u"4"_s), true);
    const QString body = para(u"1) Describe the water cycle."_s) + para(u"2) Explain osmosis."_s);
    const auto outcome = WordEssayImporter().parseDocx(withStyles(body, styles));
    ASSERT_TRUE(outcome.ok()) << outcome.error().detail.toStdString();
    ASSERT_EQ(outcome.result().items.size(), 2);
    EXPECT_EQ(parsedDelta(outcome.result().items[1].questionJson),
              plainDelta(u"Explain osmosis."_s));
}

// --- superscript and subscript -----------------------------------------------------------

QString scripted(const QString &text, const QString &position)
{
    return rawRun(u"<w:vertAlign w:val=\""_s + position + u"\"/>"_s, DocxFixture::text(text));
}

QJsonObject insert(const QString &text, const QString &mark = {})
{
    QJsonObject op{{u"insert"_s, text}};
    if (!mark.isEmpty()) {
        op.insert(u"attributes"_s, QJsonObject{{mark, mark}});
    }
    return op;
}

TEST(WordScripts, SuperscriptAndSubscriptBecomeTheEditorsOwn)
{
    // "Q1) Solve x² = 4" with options holding H₂O and 10⁻³; a baseline run stays plain.
    QString body =
        paragraph(run(u"Q1) Solve x"_s) + scripted(u"2"_s, u"superscript"_s) + run(u" = 4"_s));
    body += paragraph(run(u"A) H"_s) + scripted(u"2"_s, u"subscript"_s) + run(u"O"_s));
    body += paragraph(run(u"B) 10"_s) + scripted(u"-3"_s, u"superscript"_s));
    body += paragraph(run(u"C) x"_s) + scripted(u"1"_s, u"baseline"_s));
    body += para(u"D) none"_s) + para(u"Answer: D"_s);

    const auto exam = WordExamImporter().parseDocx(docxFile(body));
    ASSERT_TRUE(exam.ok()) << exam.error().detail.toStdString();
    ASSERT_EQ(exam.result().questions.size(), 1);
    const Question &question = exam.result().questions.first();
    EXPECT_EQ(parsedDelta(question.question),
              (QJsonArray{insert(u"Solve x"_s), insert(u"2"_s, u"sup"_s), insert(u" = 4\n\n"_s)}));
    EXPECT_EQ(parsedDelta(*question.options->a),
              (QJsonArray{insert(u"H"_s), insert(u"2"_s, u"sub"_s), insert(u"O\n\n"_s)}));
    EXPECT_EQ(parsedDelta(*question.options->b),
              (QJsonArray{insert(u"10"_s), insert(u"-3"_s, u"sup"_s), insert(u"\n\n"_s)}));
    EXPECT_EQ(parsedDelta(*question.options->c), plainDelta(u"x1"_s));

    // The essay importer keeps them as well, after its header is taken off.
    const QString essay =
        paragraph(run(u"Q1) Balance: CO"_s) + scripted(u"2"_s, u"subscript"_s) + run(u" + H"_s) +
                  scripted(u"2"_s, u"subscript"_s) + run(u"O"_s));
    const auto essays = WordEssayImporter().parseDocx(docxFile(essay));
    ASSERT_TRUE(essays.ok()) << essays.error().detail.toStdString();
    ASSERT_EQ(essays.result().items.size(), 1);
    EXPECT_EQ(parsedDelta(essays.result().items.first().questionJson),
              (QJsonArray{insert(u"Balance: CO"_s), insert(u"2"_s, u"sub"_s), insert(u" + H"_s),
                          insert(u"2"_s, u"sub"_s), insert(u"O\n\n"_s)}));
}

} // namespace
