#pragma once

#include "../marking/marking_support.h"

#include "class_services/assignment_records.h"

// Answers of an essay assignment for the marking tests.

inline AnsweredAssignmentQuestion assignmentAnswer(const QString &question, double marks,
                                                   const QString &answer)
{
    AnsweredAssignmentQuestion a;
    a.assignmentQuestion.question = doc(question);
    a.assignmentQuestion.marksAvailable = marks;
    a.assignmentQuestion.iscomplete = true;
    a.answer = answer;
    a.isanswered = !answer.isEmpty();
    return a;
}

// Three answers worth 5, 2.5 and 10: one with text, one with the empty document in the other
// writing, one never opened.
inline QList<AnsweredAssignmentQuestion> threeAssignmentAnswers()
{
    return {assignmentAnswer(QStringLiteral("Define force."), 5,
                             doc(QStringLiteral("A push or a pull."))),
            assignmentAnswer(QStringLiteral("Name a unit."), 2.5,
                             QStringLiteral(R"({"ops":[{"insert":"\n"}]})")),
            assignmentAnswer(QStringLiteral("Explain inertia."), 10, QString())};
}

inline MarkedAssignment unmarkedAssignment(const QList<AnsweredAssignmentQuestion> &answers)
{
    MarkedAssignment marking;
    for (const AnsweredAssignmentQuestion &answer : answers) {
        marking.markedAssignmentQuestions.append({answer, std::nullopt, std::nullopt});
    }
    marking.finalScore = 0.0;
    return marking;
}

// The marked assignment a closed page handed back, or none.
inline std::optional<MarkedAssignment> assignmentHandedBack(const RouteResult &result)
{
    if (result.value.metaType() != QMetaType::fromType<MarkedAssignment>()) {
        return std::nullopt;
    }
    return result.value.value<MarkedAssignment>();
}
