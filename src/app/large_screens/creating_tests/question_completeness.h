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
// Whether a list of objective items holds a question (a "normal" item): sections alone hold
// none.
bool holdsAQuestion(const QList<Question> &items);
bool holdsAQuestion(const QList<ObjAssignmentQuestion> &items);
// The objective part is complete: every item is, and a part that holds items holds a question
// among them. An empty part (an essay-only exam) is complete.
bool areObjectiveItemsComplete(const QList<Question> &items);
// The objective items of an assignment or a practice: a question among them, every item
// complete.
bool areObjAssignmentItemsComplete(const QList<ObjAssignmentQuestion> &items);

// Whether the exam holds a question, objective or essay: an exam of nothing is never complete.
bool examHoldsAQuestion(const Exam &exam);
// Whether the assignment (or practice) holds a question of its kind.
bool assignmentHoldsAQuestion(const Assignment &assignment);
// A made exam that may be finished and uploaded: it is marked complete and holds a question
// (a mark written before the question was required may say complete of an exam of nothing).
bool isExamReady(const Exam &exam);
// The same for a made assignment: marked finished and holding a question.
bool isAssignmentReady(const Assignment &assignment);

// An essay question (of an exam or an assignment) is complete when its text is written and its
// score is above 0.
bool isEssayQuestionComplete(const QString &stored, double score);
bool isEssayQuestionComplete(const EssayQuestion &question);
// No essay part: true; an essay part without questions: false; else every question complete.
bool isEssayCompleted(const std::optional<Essay> &essay);
// The exam has an essay part holding at least one question.
bool isEssayValid(const Exam &exam);
