#pragma once

#include "class_services/assignment_records.h"
#include "marking/marking_overview.h"

// "ASSIGNMENT QUESTIONS": the marking overview (MarkingOverview) of one student's essay
// assignment. Its back arrow hands back the MarkedAssignment (nothing after a failed load, for
// a marking without questions, or while the row is not known to hold a marking).
class MarkAssignmentList final : public MarkingOverview
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkAssignmentList)

public:
    // answers: the student's essay answers, given only when the row has no marking yet.
    MarkAssignmentList(const std::optional<QList<AnsweredAssignmentQuestion>> &answers,
                       QString submittedBy, QString studentId, QString assignmentId,
                       QWidget *parent = nullptr);
    ~MarkAssignmentList() override;

    MarkedAssignment marking() const;

protected:
    QWidget *makeMarkingPage(const Marking &marking, int index, const QString &submittedBy,
                             const QString &itemId) override;
};
