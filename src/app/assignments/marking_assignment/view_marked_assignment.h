#pragma once

#include "class_services/assignment_records.h"
#include "marking/marked_answer_view.h"

// "REVIEW ASSIGNMENT": one marked answer of an essay assignment as the student sees it
// (MarkedAnswerView).
class ViewMarkedAssignment final : public MarkedAnswerView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewMarkedAssignment)

public:
    explicit ViewMarkedAssignment(const MarkedAssignmentQuestion &question,
                                  QWidget *parent = nullptr);
    ~ViewMarkedAssignment() override;
};

// "ASSIGNMENT REVIEW": the student's list of the teacher's marking of an essay assignment
// (MarkedAnswersList); "View" opens ViewMarkedAssignment.
class ViewMarkedAssignmentList final : public MarkedAnswersList
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewMarkedAssignmentList)

public:
    explicit ViewMarkedAssignmentList(const MarkedAssignment &marked, QWidget *parent = nullptr);
    ~ViewMarkedAssignmentList() override;

protected:
    QWidget *makeAnswerPage(const MarkingEntry &entry) override;
};
