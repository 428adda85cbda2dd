// Bad input for both importers: each gives its read error, never a crash or a silent nothing.

#include "docx_fixture.h"
#include "import/word_essay_importer.h"
#include "import/word_exam_importer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DocxFixture;

namespace {

using Kind = docx::ReadError::Kind;

const QString kUnreadable =
    QStringLiteral("This file could not be read as a Word document (.docx).");
const QString kTooLarge = QStringLiteral("This document is too large to import.");

QByteArray validDocx()
{
    return docxFile(para(QStringLiteral("Q1) What is 2+2?")) + para(QStringLiteral("A) 4")));
}

// The archive with one byte of the stored entry's data changed: its checksum no longer holds.
QByteArray damagedEntry()
{
    const QByteArray xml = documentXml(para(QStringLiteral("A damaged paragraph"))).toUtf8();
    QByteArray bytes = zipArchive({{QStringLiteral("word/document.xml"), xml, true}});
    const qsizetype at = bytes.indexOf("damaged");
    bytes[at] = 'D';
    return bytes;
}

// A part that inflates far past its limit from a few hundred bytes.
QByteArray bomb(const QString &entry, qsizetype inflated)
{
    return zipArchive({{QStringLiteral("word/document.xml"), documentXml(QString()).toUtf8()},
                       {entry, QByteArray(inflated, ' ')}});
}

QByteArray withImages(const QList<QByteArray> &images)
{
    QString body;
    QString rels;
    QList<Entry> media;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QString id = QStringLiteral("rId%1").arg(i);
        body += paragraph(run(QStringLiteral("Q%1) Look").arg(i + 1)) + drawing(id));
        rels += relationship(id, QStringLiteral("media/%1.png").arg(i));
        media.append({QStringLiteral("word/media/%1.png").arg(i), images[i]});
    }
    return docxFile(body, rels, media);
}

struct BadInputCase
{
    const char *name;
    std::function<QByteArray()> bytes;
    docx::Limits limits;
    Kind kind;
};

void PrintTo(const BadInputCase &c, std::ostream *os)
{
    *os << c.name;
}

docx::Limits limited(const std::function<void(docx::Limits &)> &change)
{
    docx::Limits limits;
    change(limits);
    return limits;
}

class BadInputTest : public testing::TestWithParam<BadInputCase>
{};

TEST_P(BadInputTest, BothImportersGiveTheReadError)
{
    const BadInputCase &c = GetParam();
    const QByteArray bytes = c.bytes();
    const QString message = c.kind == Kind::TooLarge ? kTooLarge : kUnreadable;

    const auto exam = WordExamImporter().parseDocx(bytes, c.limits);
    ASSERT_FALSE(exam.ok());
    EXPECT_EQ(exam.error().kind, c.kind);
    EXPECT_EQ(exam.error().message, message);
    EXPECT_FALSE(exam.error().detail.isEmpty());

    const auto essay = WordEssayImporter().parseDocx(bytes, c.limits);
    ASSERT_FALSE(essay.ok());
    EXPECT_EQ(essay.error().kind, c.kind);
    EXPECT_EQ(essay.error().message, message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputTest,
    testing::Values(
        BadInputCase{"Empty", [] { return QByteArray(); }, {}, Kind::Unreadable},
        BadInputCase{
            "NotZip", [] { return QByteArray("Q1) What is 2+2?\nA) 4\n"); }, {}, Kind::Unreadable},
        BadInputCase{"Truncated", [] { return validDocx().chopped(40); }, {}, Kind::Unreadable},
        BadInputCase{"DamagedEntry", damagedEntry, {}, Kind::Unreadable},
        BadInputCase{"BadUtf8InDocument",
                     [] {
                         return zipArchive({{QStringLiteral("word/document.xml"),
                                             QByteArray("<w:document><w:body><w:p><w:r><w:t>"
                                                        "caf\xe9</w:t></w:r></w:p></w:body>"
                                                        "</w:document>")}});
                     },
                     {},
                     Kind::Unreadable},
        BadInputCase{"BadUtf8InRelationships",
                     [] {
                         return zipArchive(
                             {{QStringLiteral("word/document.xml"), documentXml({}).toUtf8()},
                              {QStringLiteral("word/_rels/document.xml.rels"),
                               QByteArray("<Relationships>\xc3</Relationships>")}});
                     },
                     {},
                     Kind::Unreadable},
        BadInputCase{"MalformedXml",
                     [] {
                         return zipArchive({{QStringLiteral("word/document.xml"),
                                             QByteArray("<w:document><w:body><w:p>"
                                                        "</w:body></w:document>")}});
                     },
                     {},
                     Kind::Unreadable},
        BadInputCase{
            "MalformedRelationships",
            [] { return docxFile(para(QStringLiteral("x")), QStringLiteral("<Relationship")); },
            {},
            Kind::Unreadable},
        BadInputCase{"Doctype",
                     [] {
                         return zipArchive(
                             {{QStringLiteral("word/document.xml"),
                               QByteArray("<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY "
                                          "a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                                          "<w:document><w:body><w:p><w:r><w:t>&b;</w:t></w:r>"
                                          "</w:p></w:body></w:document>")}});
                     },
                     {},
                     Kind::Unreadable},
        BadInputCase{"DeepNesting",
                     [] {
                         QString body;
                         for (int i = 0; i < 300; ++i) {
                             body += QStringLiteral("<w:sdt>");
                         }
                         for (int i = 0; i < 300; ++i) {
                             body += QStringLiteral("</w:sdt>");
                         }
                         return docxFile(body);
                     },
                     {},
                     Kind::Unreadable},
        BadInputCase{"InputOverItsLimit", validDocx,
                     limited([](docx::Limits &l) { l.input = 200; }), Kind::TooLarge},
        BadInputCase{"TooManyEntries", validDocx, limited([](docx::Limits &l) { l.entries = 1; }),
                     Kind::TooLarge},
        BadInputCase{"DocumentPartInflatingPastItsLimit",
                     [] {
                         return zipArchive({{QStringLiteral("word/document.xml"),
                                             documentXml(QString(200000, u' ')).toUtf8()}});
                     },
                     limited([](docx::Limits &l) { l.documentPart = 100000; }), Kind::TooLarge},
        BadInputCase{"RelationshipsInflatingPastTheirLimit",
                     [] { return bomb(QStringLiteral("word/_rels/document.xml.rels"), 50000); },
                     limited([](docx::Limits &l) { l.relationships = 40000; }), Kind::TooLarge},
        BadInputCase{"ImageInflatingPastItsLimit",
                     [] { return withImages({QByteArray(50000, 'i')}); },
                     limited([](docx::Limits &l) { l.image = 40000; }), Kind::TooLarge},
        BadInputCase{"ImagesPastTheTotal",
                     [] {
                         return withImages({QByteArray(30000, 'a'), QByteArray(30000, 'b')});
                     },
                     limited([](docx::Limits &l) { l.inflatedTotal = 50000; }), Kind::TooLarge}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ImportReadTest, AnEntryThatNoParagraphNamesIsNeverInflated)
{
    // Far past every limit once inflated, but nothing refers to it.
    const QByteArray bytes = bomb(QStringLiteral("word/media/unused.png"), 8 << 20);
    docx::Limits limits;
    limits.image = 1024;
    limits.inflatedTotal = 4096;
    const auto result = WordEssayImporter().parseDocx(bytes, limits);
    ASSERT_TRUE(result.ok()) << result.error().detail.toStdString();
    EXPECT_TRUE(result.result().hasErrors); // an empty document: no questions
}

TEST(ImportReadTest, AnImageNamedByEveryQuestionIsInflatedOnceAndShared)
{
    // 500 questions naming one 8 MiB picture: inflated each time, they would take 4 GiB, far
    // past the 256 MiB a call may inflate.
    QString body;
    for (int i = 1; i <= 500; ++i) {
        body += para(QStringLiteral("Q%1) Describe the picture.").arg(i)) +
                paragraph(drawing(QStringLiteral("rIdPicture")));
        for (const char letter : {'A', 'B', 'C', 'D'}) {
            body += para(QStringLiteral("%1) option").arg(QLatin1Char(letter)), letter == 'B');
        }
    }
    const QByteArray picture(8 << 20, '\x7f');
    const QByteArray bytes =
        docxFile(body, relationship(QStringLiteral("rIdPicture"), QStringLiteral("media/p.png")),
                 {{QStringLiteral("word/media/p.png"), picture}});
    ASSERT_LT(bytes.size(), 1 << 20);

    const auto exam = WordExamImporter().parseDocx(bytes);
    ASSERT_TRUE(exam.ok()) << exam.error().detail.toStdString();
    ASSERT_EQ(exam.result().questions.size(), 500);
    EXPECT_TRUE(exam.result().issues.isEmpty());
    for (const Question &question : exam.result().questions) {
        ASSERT_TRUE(question.image.has_value());
        ASSERT_EQ(*question.image, picture);
        EXPECT_EQ(question.image->constData(), exam.result().questions[0].image->constData());
    }

    const auto essay = WordEssayImporter().parseDocx(bytes);
    ASSERT_TRUE(essay.ok()) << essay.error().detail.toStdString();
    ASSERT_EQ(essay.result().items.size(), 500);
    EXPECT_EQ(essay.result().items[499].image, picture);
}

TEST(ImportReadTest, AMissingOrEmptyMainPartIsTheImportersOwnResult)
{
    const QList<QByteArray> packages{
        zipArchive({{QStringLiteral("word/other.xml"), QByteArray("<x/>")}}),
        zipArchive({{QStringLiteral("word/document.xml"), QByteArray()}}),
        // A directory entry of that name is no file.
        zipArchive({{QStringLiteral("word/document.xml/"), QByteArray()}}),
        // Names are exact.
        zipArchive({{QStringLiteral("Word/Document.xml"), documentXml({}).toUtf8()}}),
    };
    for (const QByteArray &bytes : packages) {
        const auto exam = WordExamImporter().parseDocx(bytes);
        ASSERT_TRUE(exam.ok()) << exam.error().detail.toStdString();
        EXPECT_TRUE(exam.result().questions.isEmpty());
        EXPECT_TRUE(exam.result().hasBlockingIssues);
        EXPECT_EQ(exam.result().issues,
                  (QList<ParsedQuestionIssue>{
                      {0, QStringLiteral("Invalid .docx: missing word/document.xml"),
                       QStringLiteral("missing_document")}}));

        const auto essay = WordEssayImporter().parseDocx(bytes);
        ASSERT_TRUE(essay.ok());
        EXPECT_TRUE(essay.result().items.isEmpty());
        EXPECT_TRUE(essay.result().hasErrors);
        EXPECT_EQ(essay.result().issues,
                  (QList<ParsedEssayIssue>{
                      {0, QStringLiteral("Invalid .docx: missing word/document.xml")}}));
    }
}

// What an exam can hold bounds what an import reads: a document at the caps imports, one
// paragraph or one question more is refused by both importers with the reason.
struct CapCase
{
    const char *name;
    std::function<QString()> body;
    QString refusal; // empty: imported
    qsizetype essayItems = 0;
};

void PrintTo(const CapCase &c, std::ostream *os)
{
    *os << c.name;
}

class CapTest : public testing::TestWithParam<CapCase>
{};

QString repeatedParagraphs(qsizetype count, const QString &paragraphXml)
{
    return paragraphXml.repeated(count);
}

// Headers need not be numbered apart, and the essay headers take three digits at most.
QString questions(qsizetype count)
{
    return para(QStringLiteral("Q1) Explain.")).repeated(count);
}

const QString kTooManyParagraphs =
    QStringLiteral("This document has more paragraphs than an exam can hold (at most 30000). "
                   "Split it into smaller documents.");
const QString kTooManyQuestions =
    QStringLiteral("This document has more questions than an exam can hold (at most 1000). "
                   "Split it into smaller documents.");

TEST_P(CapTest, BothImportersKeepToTheCaps)
{
    const CapCase &c = GetParam();
    const QByteArray bytes = docxFile(c.body());
    const auto exam = WordExamImporter().parseDocx(bytes);
    const auto essay = WordEssayImporter().parseDocx(bytes);
    if (c.refusal.isEmpty()) {
        ASSERT_TRUE(exam.ok()) << exam.error().detail.toStdString();
        ASSERT_TRUE(essay.ok()) << essay.error().detail.toStdString();
        EXPECT_EQ(essay.result().items.size(), c.essayItems);
        return;
    }
    ASSERT_FALSE(exam.ok());
    EXPECT_EQ(exam.error().kind, Kind::TooLarge);
    EXPECT_EQ(exam.error().message, c.refusal);
    ASSERT_FALSE(essay.ok());
    EXPECT_EQ(essay.error().kind, Kind::TooLarge);
    EXPECT_EQ(essay.error().message, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CapTest,
    testing::Values(
        CapCase{"ParagraphsAtTheCap",
                []() -> QString {
                    return para(QStringLiteral("Q1) Explain.")) +
                           repeatedParagraphs(29999, para(QStringLiteral("more")));
                },
                {},
                1},
        CapCase{"ParagraphsPastTheCap",
                []() -> QString {
                    return para(QStringLiteral("Q1) Explain.")) +
                           repeatedParagraphs(30000, para(QStringLiteral("more")));
                },
                kTooManyParagraphs},
        CapCase{"EmptyParagraphsCount",
                []() -> QString { return repeatedParagraphs(30001, QStringLiteral("<w:p/>")); },
                kTooManyParagraphs},
        CapCase{"QuestionsAtTheCap", [] { return questions(1000); }, {}, 1000},
        CapCase{"QuestionsPastTheCap", [] { return questions(1001); }, kTooManyQuestions}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
