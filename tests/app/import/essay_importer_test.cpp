// The essay importer: headers, question texts, line breaks and pictures.

#include "docx_fixture.h"
#include "import/word_essay_importer.h"
#include "import_expect.h"

#include <gtest/gtest.h>

using namespace DocxFixture;

namespace {

const QString kNoQuestions =
    QStringLiteral("No questions detected. Use headers like Q1), Q1., Q1:, Q 1, Question 1), or "
                   "numeric list 1)/1. at top-level.");

struct ExpectedItem
{
    QString text;     // empty: the empty document
    QByteArray image; // empty: none
};

struct EssayCase
{
    const char *name;
    QString body;
    QList<ExpectedItem> items;
};

void PrintTo(const EssayCase &c, std::ostream *os)
{
    *os << c.name;
}

const QString kRels = relationship(u"rIdMap"_qs, u"media/map.png"_qs) +
                      relationship(u"rIdGraph"_qs, u"media/graph.png"_qs) +
                      relationship(u"rIdOld"_qs, u"media/old.gif"_qs);
const QList<Entry> kMedia{{u"word/media/map.png"_qs, "MAP"},
                          {u"word/media/graph.png"_qs, "GRAPH"},
                          {u"word/media/old.gif"_qs, "OLD"}};

class EssayCaseTest : public testing::TestWithParam<EssayCase>
{};

TEST_P(EssayCaseTest, GivesTheQuestions)
{
    const EssayCase &c = GetParam();
    const auto outcome = WordEssayImporter().parseDocx(docxFile(c.body, kRels, kMedia));
    ASSERT_TRUE(outcome.ok()) << outcome.error().detail.toStdString();
    const ParsedEssayResult &result = outcome.result();
    EXPECT_FALSE(result.hasErrors);
    EXPECT_TRUE(result.issues.isEmpty());
    ASSERT_EQ(result.items.size(), c.items.size());
    for (qsizetype i = 0; i < c.items.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonArray expected =
            c.items[i].text.isEmpty()
                ? QJsonArray{QJsonObject{{QStringLiteral("insert"), QStringLiteral("\n")}}}
                : plainDelta(c.items[i].text);
        EXPECT_EQ(parsedDelta(result.items[i].questionJson), expected)
            << shown(result.items[i].questionJson);
        if (c.items[i].image.isEmpty()) {
            EXPECT_FALSE(result.items[i].image.has_value());
        } else {
            EXPECT_EQ(result.items[i].image, c.items[i].image);
        }
    }
}

QString lines(const QStringList &texts)
{
    QString body;
    for (const QString &text : texts) {
        body += para(text);
    }
    return body;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EssayCaseTest,
    testing::Values(
        EssayCase{"HeaderAndFollowingParagraphs",
                  lines({u"Q1) Discuss the causes of erosion."_qs, u"Give two examples."_qs,
                         u"Q2) Define osmosis."_qs}),
                  {{u"Discuss the causes of erosion.\nGive two examples."_qs, {}},
                   {u"Define osmosis."_qs, {}}}},
        EssayCase{
            "HeaderForms",
            lines({u"Question 3: Explain"_qs, u"Q 10. Describe"_qs, u"Question 4 - Compare"_qs,
                   u"q\u00A012\u2014 Contrast"_qs, u"Q4"_qs, u"Summarise."_qs}),
            {{u"Explain"_qs, {}},
             {u"Describe"_qs, {}},
             {u"- Compare"_qs, {}},
             {u"Contrast"_qs, {}},
             {u"Summarise."_qs, {}}}},
        EssayCase{"NotHeaders",
                  lines({u"Q1) Discuss"_qs, u"Q1)Discuss"_qs, u"Quiz 1"_qs,
                         u"1) typed without a list"_qs}),
                  {{u"Discuss\nQ1)Discuss\nQuiz 1\n1) typed without a list"_qs, {}}}},
        // Text before the first header is a question of its own and keeps its digits.
        EssayCase{"TitleKeptWhole",
                  lines({u"2024 Final Paper"_qs, u"Q1) Discuss"_qs}),
                  {{u"2024 Final Paper"_qs, {}}, {u"Discuss"_qs, {}}}},
        EssayCase{"NoHeaderIsOneQuestion",
                  lines({u"Describe a river."_qs, u"Be brief."_qs}),
                  {{u"Describe a river.\nBe brief."_qs, {}}}},
        // A break ends the line where it stands.
        EssayCase{
            "BreakInsideARun",
            para(u"Q1) Breaks"_qs) +
                paragraph(rawRun(QString(), text(u"Line1"_qs) + lineBreak() + text(u"Line2"_qs))),
            {{u"Breaks\nLine1\nLine2"_qs, {}}}},
        EssayCase{
            "BreakEndingARun",
            para(u"Q1) Breaks"_qs) +
                paragraph(rawRun(QString(), text(u"Line1"_qs) + u"<w:cr/>"_qs) + run(u"Line2"_qs)),
            {{u"Breaks\nLine1\nLine2"_qs, {}}}},
        // A break keeps its line even when empty; a header can hold breaks.
        EssayCase{"EmptyLinesKept",
                  paragraph(rawRun(QString(), text(u"Q1) Discuss"_qs) + lineBreak() +
                                                  text(u"the causes"_qs))) +
                      paragraph(rawRun(QString(), lineBreak() + text(u"after a blank"_qs))),
                  {{u"Discuss\nthe causes\n\nafter a blank"_qs, {}}}},
        // Only drawing pictures count, the first of a question; a picture-only paragraph counts.
        EssayCase{
            "Pictures",
            para(u"Q1) Study the map."_qs) + paragraph(drawing(u"rIdMap"_qs)) +
                paragraph(drawing(u"rIdGraph"_qs)) + para(u"Q2) An old picture"_qs) +
                paragraph(vmlPicture(u"rIdOld"_qs)) + para(u"Q3) Broken"_qs) +
                paragraph(drawing(u"rIdNone"_qs) + drawing(u"rIdGraph"_qs)),
            {{u"Study the map."_qs, "MAP"}, {u"An old picture"_qs, {}}, {u"Broken"_qs, "GRAPH"}}},
        EssayCase{"PictureOnly", paragraph(drawing(u"rIdMap"_qs)), {{QString(), "MAP"}}},
        // A top-level list item is a header, typed digits or not; typed ones are taken off.
        EssayCase{"TopLevelLists",
                  listItem(u"1) Explain photosynthesis."_qs, 0) +
                      listItem(u"Describe respiration."_qs, 0) +
                      listItem(u"2. Compare them."_qs, 0) + listItem(u"3) Nested"_qs, 1) +
                      paragraph(run(u"4) Switched off"_qs), numbering(0, u"0"_qs)),
                  {{u"Explain photosynthesis."_qs, {}},
                   {u"Describe respiration."_qs, {}},
                   {u"Compare them.\n3) Nested\n4) Switched off"_qs, {}}}},
        EssayCase{"Equations",
                  paragraph(run(u"Q1) Simplify "_qs) + equation({u"2x"_qs, u"+"_qs, u"4x"_qs}) +
                            run(u"."_qs)),
                  {{u"Simplify 2x+4x."_qs, {}}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WordEssayImporterTest, ADocumentWithoutQuestionsHasErrors)
{
    for (const QString &body : QStringList{
             QString(), para(u"   "_qs), paragraph(drawing(u"rIdNone"_qs)) + para(u"\uFEFF"_qs)}) {
        const auto outcome = WordEssayImporter().parseDocx(docxFile(body, kRels, kMedia));
        ASSERT_TRUE(outcome.ok());
        EXPECT_TRUE(outcome.result().items.isEmpty());
        EXPECT_TRUE(outcome.result().hasErrors);
        EXPECT_EQ(outcome.result().issues, (QList<ParsedEssayIssue>{{0, kNoQuestions}}));
    }
}

} // namespace
