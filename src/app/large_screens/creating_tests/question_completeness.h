#pragma once

#include "class_services/assignment_records.h"
#include "class_services/exam_records.h"

#include <QString>

#include <optional>

// Whether authored items are complete: the one rule of the objective and essay question editors.

// Whether a stored rich-text text holds something written: a character other than white space,
// or an embed. A missing, blank or unreadable text holds nothing.
bool isWrittenText(const QString &stored);
bool isWrittenText(const std::optional<QString> &stored);

// An item that is not "normal" is complete; a "normal" question is complete when its question
// and options A to D (and E while E is on) are written and its answer is a letter, not "F".
bool isobjCompleted(const Question &item);
// The same rule for an item of an objective assignment (options A to D, no option E).
bool isObjAssignmentItemComplete(const ObjAssignmentQuestion &item);
// Every objective item of the list is complete.
bool areObjectiveItemsComplete(const QList<Question> &items);

// An essay question (of an exam or an assignment) is complete when its text is written and its
// score is above 0.
bool isEssayQuestionComplete(const QString &stored, double score);
bool isEssayQuestionComplete(const EssayQuestion &question);
// No essay part: true; an essay part without questions: false; else every question complete.
bool isEssayCompleted(const std::optional<Essay> &essay);
// The exam has an essay part holding at least one question.
bool isEssayValid(const Exam &exam);
