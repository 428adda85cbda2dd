#pragma once

#include "class_services/exam_records.h"
#include "class_services/taken_exam.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <optional>

// Building a new attempt of a downloaded exam: the exam runner does it when it opens, and the
// downloaded-exams list for an exam that has only an essay part.

// Whether the exam has an essay part to take: its flag is set and it holds the essay. An exam
// whose flag is set without an essay is finished as an objective exam.
bool hasEssayPart(const Exam &exam);

// The essay answers of a new attempt: one unanswered answer per essay question, in order,
// taken now, score 0, the essay's duration and instructions; nothing for an exam without an
// essay part.
std::optional<AnsweredEssayService> convertessay(const Exam &exam, const DateTime &now);

// The new attempt of exam by the student: one unanswered answer ("F", no flags) per entry of
// its question list, in order, each holding its question; score 0; taken now; the essay
// answers; the exam's id, name and objective-result release time; no reports, no submission
// time, no error.
TakenExam convertAttempt(const Exam &exam, const QString &studentId, const QString &studentName,
                         const DateTime &now);

// Gives a fresh seed for each shuffle.
using ShuffleSeed = std::function<std::uint64_t()>;
// Seeds from the system's random source.
std::uint64_t systemShuffleSeed();

// The question list in the order a student takes it. Without "section" entries the whole list
// is shuffled. Otherwise it is cut into blocks, each from a section header up to the next one
// or the end; entries before the first header form a leading block. A block keeps its header
// first and shuffles the rest; the leading block is shuffled whole; blocks keep their order.
// Every shuffle draws a new seed.
QList<Question> shuffleQuestions(QList<Question> questions,
                                 const ShuffleSeed &seed = systemShuffleSeed);
