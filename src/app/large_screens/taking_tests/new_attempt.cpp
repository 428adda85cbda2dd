#include "large_screens/taking_tests/new_attempt.h"

#include "class_services/record_kinds.h"

#include <algorithm>
#include <random>

namespace {

void shuffleRange(QList<Question> &questions, qsizetype from, qsizetype to, const ShuffleSeed &seed)
{
    if (to - from < 2) {
        return;
    }
    std::mt19937_64 generator(seed());
    std::shuffle(questions.begin() + from, questions.begin() + to, generator);
}

} // namespace

bool hasEssayPart(const Exam &exam)
{
    return exam.hasEssay && exam.essay.has_value();
}

std::optional<AnsweredEssayService> convertessay(const Exam &exam, const DateTime &now)
{
    if (!hasEssayPart(exam)) {
        return std::nullopt;
    }
    const Essay &essay = *exam.essay;
    AnsweredEssayService answers;
    answers.name = essay.name;
    answers.answers.reserve(essay.questions.size());
    for (const EssayQuestion &question : essay.questions) {
        AnsweredEssayquestion answer;
        answer.essayquestion = question;
        answers.answers.append(std::move(answer));
    }
    answers.daytaken = now;
    answers.score = 0;
    answers.duration = essay.duration;
    answers.instruction = essay.instructions;
    return answers;
}

TakenExam convertAttempt(const Exam &exam, const QString &studentId, const QString &studentName,
                         const DateTime &now)
{
    TakenExam attempt;
    attempt.examName = exam.name;
    attempt.answers.reserve(exam.questions.size());
    for (const Question &question : exam.questions) {
        Answer answer;
        answer.question = question;
        attempt.answers.append(std::move(answer));
    }
    attempt.score = 0;
    attempt.daytaken = now;
    attempt.essayAnswers = convertessay(exam, now);
    attempt.studentId = studentId;
    attempt.examId = exam.id;
    attempt.studentName = studentName;
    attempt.objResult = exam.objResult;
    attempt.faceMonitorUsed = false;
    attempt.lastError = QString();
    return attempt;
}

std::uint64_t systemShuffleSeed()
{
    std::random_device device;
    return (std::uint64_t(device()) << 32) ^ device();
}

QList<Question> shuffleQuestions(QList<Question> questions, const ShuffleSeed &seed)
{
    QList<qsizetype> headers;
    for (qsizetype i = 0; i < questions.size(); ++i) {
        if (isSection(questions.at(i).type)) {
            headers.append(i);
        }
    }
    if (headers.isEmpty()) {
        shuffleRange(questions, 0, questions.size(), seed);
        return questions;
    }
    // The leading block, then each header's block after its header.
    shuffleRange(questions, 0, headers.first(), seed);
    for (qsizetype h = 0; h < headers.size(); ++h) {
        const qsizetype end = h + 1 < headers.size() ? headers.at(h + 1) : questions.size();
        shuffleRange(questions, headers.at(h) + 1, end, seed);
    }
    return questions;
}
