#include "supabase_service/request_size.h"

#include "supabase_service/exam_operations.h"

#include "class_services/record_kinds.h"
#include "class_services/taken_exam.h"

#include "core/number_format.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands for the ids the rows carry: as long as a real one.
const QString kSomeId = u"00000000-0000-0000-0000-000000000000"_s;

qint64 jsonBytes(const QVariantMap &row)
{
    return QJsonDocument(QJsonObject::fromVariantMap(row)).toJson(QJsonDocument::Compact).size();
}

// The bytes of a picture as a row carries it (base64).
qint64 base64Bytes(const std::optional<QByteArray> &image)
{
    return image ? (image->size() + 2) / 3 * 4 : 0;
}

// The bytes of the pictures embedded in a rich-text document (data: URLs, base64).
qint64 embeddedPictureBytes(const QString &text)
{
    static const QString start = u"data:image/"_s;
    qint64 bytes = 0;
    qsizetype at = text.indexOf(start);
    while (at >= 0) {
        qsizetype end = at + start.size();
        while (end < text.size() && text.at(end) != u'"' && text.at(end) != u'\\' &&
               !text.at(end).isSpace()) {
            ++end;
        }
        bytes += end - at;
        at = text.indexOf(start, end);
    }
    return bytes;
}

qint64 questionPictureBytes(const Question &question)
{
    qint64 bytes = base64Bytes(question.image) + embeddedPictureBytes(question.question) +
                   embeddedPictureBytes(question.instruction);
    if (question.options) {
        for (const std::optional<QString> &option :
             {question.options->a, question.options->b, question.options->c, question.options->d,
              question.options->e}) {
            bytes += embeddedPictureBytes(option.value_or(QString()));
        }
    }
    return bytes;
}

// A submission of exam with nothing answered: what every student's send carries at least.
TakenExam unansweredAttempt(const Exam &exam)
{
    TakenExam attempt;
    attempt.examName = exam.name;
    attempt.examId = kSomeId;
    for (const Question &question : exam.questions) {
        Answer answer;
        answer.question = question;
        attempt.answers.append(std::move(answer));
    }
    if (exam.hasEssay && exam.essay) {
        AnsweredEssayService essay;
        essay.name = exam.essay->name;
        essay.duration = exam.essay->duration;
        essay.instruction = exam.essay->instructions;
        for (const EssayQuestion &question : exam.essay->questions) {
            AnsweredEssayquestion answer;
            answer.essayquestion = question;
            essay.answers.append(std::move(answer));
        }
        attempt.essayAnswers = std::move(essay);
    }
    return attempt;
}

} // namespace

ExamSize examRequestSize(const Exam &exam)
{
    ExamSize size;
    const qint64 upload = jsonBytes(examToJson(exam, kSomeId));
    const qint64 submission = jsonBytes(submissionRow(unansweredAttempt(exam), kSomeId, kSomeId));
    size.bytes = std::max(upload, submission);

    int number = 0;
    int section = 0;
    for (const Question &question : exam.questions) {
        const bool normal = isNormalEntry(question.type);
        const QString label =
            normal ? u"question %1"_s.arg(++number) : u"section heading %1"_s.arg(++section);
        if (const qint64 bytes = questionPictureBytes(question); bytes > 0) {
            size.pictures.append({label, bytes});
        }
    }
    if (exam.essay) {
        int essayNumber = 0;
        for (const EssayQuestion &question : exam.essay->questions) {
            const qint64 bytes = base64Bytes(question.image) +
                                 embeddedPictureBytes(question.question) +
                                 embeddedPictureBytes(question.instruction.value_or(QString()));
            ++essayNumber;
            if (bytes > 0) {
                size.pictures.append({u"essay question %1"_s.arg(essayNumber), bytes});
            }
        }
    }
    std::stable_sort(
        size.pictures.begin(), size.pictures.end(),
        [](const QuestionPictures &a, const QuestionPictures &b) { return a.bytes > b.bytes; });
    return size;
}

QString megabytesText(qint64 bytes)
{
    const double megabytes = std::max(0.1, double(bytes) / 1e6);
    return NumberFormat::fixed(megabytes, 1) + u" MB"_s;
}

QString examSizeText(const ExamSize &size)
{
    return megabytesText(size.bytes) + u" of the "_s + megabytesText(backendRequestLimit) +
           u" the backend takes"_s;
}

QString examTooLargeText(const ExamSize &size)
{
    if (!size.isTooLarge()) {
        return {};
    }
    QString text = u"This exam is too large to upload: %1, %2 more than the %3 the backend "
                   "takes."_s.arg(megabytesText(size.bytes), megabytesText(size.excess()),
                                  megabytesText(backendRequestLimit));
    // The heaviest pictures, as many as it takes to make up the excess.
    QStringList heaviest;
    qint64 covered = 0;
    for (const QuestionPictures &pictures : size.pictures) {
        if (covered >= size.excess()) {
            break;
        }
        heaviest.append(pictures.label + u" ("_s + megabytesText(pictures.bytes) + u')');
        covered += pictures.bytes;
    }
    if (heaviest.isEmpty()) {
        return text + u" Its questions hold no pictures: shorten its texts or split it."_s;
    }
    text += u" The pictures of "_s + heaviest.join(u", "_s) +
            (covered >= size.excess() ? u" make it so: make them smaller or leave them out."_s
                                      : u" are part of it: make them smaller or leave them "
                                        "out, and shorten the texts."_s);
    return text;
}
