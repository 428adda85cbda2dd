// The essay importer and Word's lists: questions numbered by a paragraph style ("List Number"),
// by a style based on it or by the paragraph itself start questions without typed numbers;
// numbering switched off and bulleted points stay inside their question.

#include "docx_fixture.h"
#include "import/word_essay_importer.h"
#include "import_expect.h"

#include <gtest/gtest.h>

using namespace DocxFixture;
using namespace Qt::Literals::StringLiterals;

namespace {

// The styles and lists as Word writes them: "List Number" draws numbers through list 1,
// "List Bullet" bullets through list 2; a teacher's own style takes its numbering from
// "List Number". List 3 is list 1's definition with its first level turned into bullets.
const QString kStyles = paragraphStyle(u"Normal"_s, {}, {}, true) +
                        paragraphStyle(u"ListNumber"_s, u"Normal"_s, numberingId(u"1"_s)) +
                        paragraphStyle(u"EssayQuestion"_s, u"ListNumber"_s, {}) +
                        paragraphStyle(u"ListBullet"_s, u"Normal"_s, numberingId(u"2"_s));
const QString kLists = listDefinition(u"10"_s, {u"decimal"_s, u"lowerLetter"_s}) +
                       listDefinition(u"11"_s, {u"bullet"_s, u"bullet"_s}) +
                       listInstance(u"1"_s, u"10"_s) + listInstance(u"2"_s, u"11"_s) +
                       listInstance(u"3"_s, u"10"_s,
                                    u"<w:lvlOverride w:ilvl=\"0\"><w:lvl w:ilvl=\"0\">"
                                    "<w:numFmt w:val=\"bullet\"/></w:lvl></w:lvlOverride>"_s);

struct ListCase
{
    const char *name;
    QString body;
    QStringList texts; // the question texts, in order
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
    const QByteArray file = docxFile(c.body, {}, {stylesEntry(kStyles), numberingEntry(kLists)});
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
            {u"Discuss the following:\neconomic causes\nsocial causes"_s, u"Define osmosis."_s}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
