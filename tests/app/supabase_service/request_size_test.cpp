// The size of an exam on its way to the backend, and what the teacher reads of one too large.

#include "supabase_service/exam_operations.h"
#include "supabase_service/request_size.h"

#include "class_services/taken_exam.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

Question normalQuestion(const QString &text, std::optional<QByteArray> image = std::nullopt)
{
    Question question;
    question.question = text;
    question.options = Options{u"[]"_s, u"[]"_s, u"[]"_s, u"[]"_s, std::nullopt};
    question.correctanswer = u"A"_s;
    question.iscomplete = true;
    question.image = std::move(image);
    return question;
}

// A rich-text document holding one picture embedded as a data: URL of this many base64 bytes.
QString documentWithPicture(qsizetype base64Bytes)
{
    const QString url = u"data:image/png;base64,"_s + QString(base64Bytes, u'A');
    return uR"([{"insert":{"image":")"_s + url + uR"("}},{"insert":"\n"}])"_s;
}

qint64 jsonBytes(const QVariantMap &row)
{
    return QJsonDocument(QJsonObject::fromVariantMap(row)).toJson(QJsonDocument::Compact).size();
}

// The size is that of the larger request, each as it is sent: the upload's row, or a
// submission's, which carries every question again beside its answer.
TEST(ExamRequestSize, IsTheLargerOfTheUploadAndASubmissionAsSent)
{
    Exam exam;
    exam.name = u"Geography"_s;
    exam.questions = {normalQuestion(u"[]"_s, QByteArray(3000, 'x')), normalQuestion(u"[]"_s)};
    const ExamSize size = examRequestSize(exam);
    const qint64 upload = jsonBytes(examToJson(exam, u"00000000-0000-0000-0000-000000000000"_s));
    EXPECT_GT(size.bytes, upload) << "a submission repeats each question with its answer";
    EXPECT_LT(size.bytes, 2 * upload);
    EXPECT_FALSE(size.isTooLarge());
}

// Each question's pictures are counted as the rows carry them: its own picture in base64 and
// the pictures embedded in its text and options; questions are numbered as students see them
// (sections are not), and the heaviest come first.
TEST(ExamRequestSize, CountsEachQuestionsPicturesHeaviestFirst)
{
    Exam exam;
    Question section;
    section.type = u"section"_s;
    section.question = u"[]"_s;
    Question embedded = normalQuestion(documentWithPicture(6000));
    embedded.options->b = documentWithPicture(1000);
    exam.questions = {section, normalQuestion(u"[]"_s, QByteArray(3000, 'x')),
                      normalQuestion(u"[]"_s), embedded};
    exam.hasEssay = true;
    exam.essay = Essay{u"Essay"_s,
                       {EssayQuestion{std::nullopt, u"[]"_s, QByteArray(1500, 'y'), true, 5}},
                       30,
                       u""_s};

    const ExamSize size = examRequestSize(exam);
    const QString prefix = u"data:image/png;base64,"_s;
    ASSERT_EQ(size.pictures.size(), 3);
    EXPECT_EQ(size.pictures[0].label, u"question 3"_s);
    EXPECT_EQ(size.pictures[0].bytes, 6000 + 1000 + 2 * prefix.size());
    EXPECT_EQ(size.pictures[1].label, u"question 1"_s);
    EXPECT_EQ(size.pictures[1].bytes, 4000) << "3000 bytes are 4000 in base64";
    EXPECT_EQ(size.pictures[2].label, u"essay question 1"_s);
    EXPECT_EQ(size.pictures[2].bytes, 2000);
}

struct TooLargeCase
{
    const char *name;
    ExamSize size;
    QString text;
};

class ExamTooLarge : public testing::TestWithParam<TooLargeCase>
{};

TEST_P(ExamTooLarge, SaysBySoMuchAndWhichPicturesMakeItSo)
{
    EXPECT_EQ(examTooLargeText(GetParam().size), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ExamTooLarge,
    testing::Values(
        TooLargeCase{"WithinTheLimit",
                     ExamSize{backendRequestLimit, {{u"question 1"_s, 90'000'000}}}, QString()},
        TooLargeCase{"OnePictureCoversTheExcess",
                     ExamSize{112'400'000,
                              {{u"question 7"_s, 40'100'000},
                               {u"question 2"_s, 35'000'000},
                               {u"essay question 1"_s, 20'000'000}}},
                     u"This exam is too large to upload: 112.4 MB, 12.4 MB more than the 100.0 MB "
                     "the backend takes. The pictures of question 7 (40.1 MB) make it so: make "
                     "them smaller or leave them out."_s},
        TooLargeCase{"SeveralPicturesCoverTheExcess",
                     ExamSize{160'000'000,
                              {{u"question 7"_s, 40'000'000},
                               {u"question 2"_s, 35'000'000},
                               {u"essay question 1"_s, 20'000'000}}},
                     u"This exam is too large to upload: 160.0 MB, 60.0 MB more than the 100.0 MB "
                     "the backend takes. The pictures of question 7 (40.0 MB), question 2 (35.0 "
                     "MB) make it so: make them smaller or leave them out."_s},
        TooLargeCase{"PicturesCannotCoverTheExcess",
                     ExamSize{150'000'000, {{u"question 1"_s, 20'000'000}}},
                     u"This exam is too large to upload: 150.0 MB, 50.0 MB more than the 100.0 MB "
                     "the backend takes. The pictures of question 1 (20.0 MB) are part of it: "
                     "make them smaller or leave them out, and shorten the texts."_s},
        TooLargeCase{"NoPictures", ExamSize{100'000'001, {}},
                     u"This exam is too large to upload: 100.0 MB, 0.1 MB more than the 100.0 MB "
                     "the backend takes. Its questions hold no pictures: shorten its texts or "
                     "split it."_s}),
    [](const testing::TestParamInfo<TooLargeCase> &info) { return std::string(info.param.name); });

} // namespace
