// The essay importer and Word's lists: questions numbered by a paragraph style ("List Number"),
// by a style based on it or by the paragraph itself start questions without typed numbers;
// numbering switched off, bulleted points and items below the top level stay inside their
// question; where the questions carry typed numbers, Word-numbered points stay inside theirs.

#include "docx_fixture.h"
#include "import/word_essay_importer.h"
#include "import_expect.h"

#include <gtest/gtest.h>

using namespace DocxFixture;
using namespace Qt::Literals::StringLiterals;

namespace {

// The styles and lists as Word writes them: "List Number" draws numbers through list 1,
// "List Bullet" bullets through list 2; a teacher's own style takes its numbering from
// "List Number". List 3 is list 1's definition with its first level turned into bullets; list 4
// is another list of that definition, counted on its own.
const QString kStyles = paragraphStyle(u"Normal"_s, {}, {}, true) +
                        paragraphStyle(u"ListNumber"_s, u"Normal"_s, numberingId(u"1"_s)) +
                        paragraphStyle(u"EssayQuestion"_s, u"ListNumber"_s, {}) +
                        paragraphStyle(u"ListBullet"_s, u"Normal"_s, numberingId(u"2"_s));
const QString kLists = listDefinition(u"10"_s, {u"decimal"_s, u"lowerLetter"_s}) +
                       listDefinition(u"11"_s, {u"bullet"_s, u"bullet"_s}) +
                       listInstance(u"1"_s, u"10"_s) + listInstance(u"2"_s, u"11"_s) +
                       listInstance(u"4"_s, u"10"_s) +
                       listInstance(u"3"_s, u"10"_s,
                                    u"<w:lvlOverride w:ilvl=\"0\"><w:lvl w:ilvl=\"0\">"
                                    "<w:numFmt w:val=\"bullet\"/></w:lvl></w:lvlOverride>"_s);

// What pandoc writes for a markdown document: body text in "FirstParagraph" and "BodyText",
// list items in "Compact" numbered by the paragraph itself, each list an instance of one
// decimal definition that starts its count anew.
const QString kPandocStyles = paragraphStyle(u"Normal"_s, {}, {}, true) +
                              paragraphStyle(u"BodyText"_s, u"Normal"_s, {}) +
                              paragraphStyle(u"FirstParagraph"_s, u"BodyText"_s, {}) +
                              paragraphStyle(u"Compact"_s, u"BodyText"_s, {});
QString pandocList(const QString &numId)
{
    return listInstance(numId, u"99411"_s,
                        u"<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>"
                        "</w:lvlOverride><w:lvlOverride w:ilvl=\"1\"><w:startOverride "
                        "w:val=\"1\"/></w:lvlOverride>"_s);
}
const QString kPandocLists = listDefinition(u"990"_s, {u"bullet"_s, u"bullet"_s}) +
                             listDefinition(u"99411"_s, {u"decimal"_s, u"decimal"_s}) +
                             listInstance(u"1000"_s, u"990"_s) + pandocList(u"1001"_s) +
                             pandocList(u"1002"_s) + pandocList(u"1003"_s);
QString pandocItem(const QString &text, int level, const QString &numId)
{
    return paragraph(run(text), numbering(level, numId) + u"<w:pStyle w:val=\"Compact\"/>"_s);
}
QString pandocParagraph(const QString &text)
{
    return styled(u"FirstParagraph"_s, text);
}

struct ListCase
{
    const char *name;
    QString body;
    QStringList texts; // the question texts, in order
    QString styles = kStyles;
    QString lists = kLists;
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class EssayListTest : public testing::TestWithParam<ListCase>
{};

TEST_P(EssayListTest, GivesOneQuestionPerNumber)
{
    const ListCase &c = GetParam();
    const QByteArray file = docxFile(c.body, {}, {stylesEntry(c.styles), numberingEntry(c.lists)});
    const auto outcome = WordEssayImporter().parseDocx(file);
    ASSERT_TRUE(outcome.ok()) << outcome.error().detail.toStdString();
    const ParsedEssayResult &result = outcome.result();
    EXPECT_FALSE(result.hasErrors);
    EXPECT_TRUE(result.issues.isEmpty());
    ASSERT_EQ(result.items.size(), c.texts.size());
    for (qsizetype i = 0; i < c.texts.size(); ++i) {
        EXPECT_EQ(parsedDelta(result.items[i].questionJson), plainDelta(c.texts[i]))
            << "question " << i + 1 << ": " << shown(result.items[i].questionJson);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EssayListTest,
    testing::Values(
        // The numbers are drawn by the styles alone; a text that begins with a year keeps it.
        ListCase{
            "NumberedByStyles",
            styled(u"ListNumber"_s, u"Describe the causes of the First World War."_s) +
                para(u"Write at least two pages."_s) +
                styled(u"EssayQuestion"_s, u"1914: explain why the war began in the Balkans."_s) +
                styled(u"ListBullet"_s, u"the alliance system"_s) +
                styled(u"ListBullet"_s, u"nationalism"_s) +
                paragraph(run(u"Use your notes."_s),
                          u"<w:pStyle w:val=\"ListNumber\"/>"_s + numberingId(u"0"_s)) +
                styled(u"ListNumber"_s, u"Compare the two world wars."_s),
            {u"Describe the causes of the First World War.\nWrite at least two pages."_s,
             u"1914: explain why the war began in the Balkans.\nthe alliance system\n"
             "nationalism\nUse your notes."_s,
             u"Compare the two world wars."_s}},
        // The paragraphs' own numbering, as Word's numbering and bullet buttons write it.
        ListCase{"NumberedByParagraphs",
                 listItem(u"Explain photosynthesis."_s, 0) +
                     paragraph(run(u"the light reactions"_s), numbering(0, u"2"_s)) +
                     paragraph(run(u"the dark reactions"_s), numbering(0, u"3"_s)) +
                     listItem(u"Describe respiration."_s, 0),
                 {u"Explain photosynthesis.\nthe light reactions\nthe dark reactions"_s,
                  u"Describe respiration."_s}},
        // Typed headers with bulleted points under them, as before.
        ListCase{
            "TypedHeadersWithPoints",
            para(u"Q1) Discuss the following:"_s) + styled(u"ListBullet"_s, u"economic causes"_s) +
                styled(u"ListBullet"_s, u"social causes"_s) + para(u"Q2) Define osmosis."_s),
            {u"Discuss the following:\neconomic causes\nsocial causes"_s, u"Define osmosis."_s}},
        // Typed headers with points numbered by Word under them: the points belong to the
        // question above them, whether numbered by the paragraph or by its style.
        ListCase{
            "TypedHeadersWithNumberedPoints",
            para(u"Q1) Discuss the following:"_s) + listItem(u"economic causes"_s, 0) +
                listItem(u"social causes"_s, 0) + para(u"Q2) Define osmosis."_s),
            {u"Discuss the following:\neconomic causes\nsocial causes"_s, u"Define osmosis."_s}},
        ListCase{"TwoTypedQuestionsWithTwoNumberedPointsEach",
                 para(u"Question 1: Compare the two poems."_s) + listItem(u"their form"_s, 0) +
                     listItem(u"their imagery"_s, 0) + para(u"Question 2: Choose one poet."_s) +
                     styled(u"ListNumber"_s, u"their life"_s) +
                     styled(u"ListNumber"_s, u"their influence"_s),
                 {u"Compare the two poems.\ntheir form\ntheir imagery"_s,
                  u"Choose one poet.\ntheir life\ntheir influence"_s}},
        // Questions in a Word list that repeat their numbers in their text: the points in
        // another list, without typed numbers, stay inside them.
        ListCase{"NumbersTypedIntoAWordListWithNumberedPoints",
                 listItem(u"1. Explain erosion."_s, 0) +
                     paragraph(run(u"by water"_s), numbering(0, u"4"_s)) +
                     paragraph(run(u"by wind"_s), numbering(0, u"4"_s)) +
                     listItem(u"2. Explain weathering."_s, 0),
                 {u"Explain erosion.\nby water\nby wind"_s, u"Explain weathering."_s}},
        // Word's numbering alone: the top level holds the questions, the levels below hold
        // their points, however deep.
        ListCase{"NestedListsNumberedByWordAlone",
                 listItem(u"Describe the water cycle."_s, 0) + listItem(u"evaporation"_s, 1) +
                     listItem(u"from the sea"_s, 2) + listItem(u"condensation"_s, 1) +
                     listItem(u"Describe the carbon cycle."_s, 0) + listItem(u"respiration"_s, 1),
                 {u"Describe the water cycle.\nevaporation\nfrom the sea\ncondensation"_s,
                  u"Describe the carbon cycle.\nrespiration"_s}},
        // A document pandoc wrote from markdown: typed headers, a numbered list inside the
        // first question and a nested one inside the second.
        ListCase{"WrittenByPandoc",
                 pandocParagraph(u"Q1) Discuss the following:"_s) +
                     pandocItem(u"economic causes"_s, 0, u"1001"_s) +
                     pandocItem(u"social causes"_s, 0, u"1001"_s) +
                     pandocParagraph(u"Q2) Define osmosis."_s) +
                     pandocItem(u"Explain the diffusion"_s, 0, u"1002"_s) +
                     pandocItem(u"in plants"_s, 1, u"1003"_s) +
                     pandocItem(u"in animals"_s, 1, u"1003"_s),
                 {u"Discuss the following:\neconomic causes\nsocial causes"_s,
                  u"Define osmosis.\nExplain the diffusion\nin plants\nin animals"_s},
                 kPandocStyles,
                 kPandocLists}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
