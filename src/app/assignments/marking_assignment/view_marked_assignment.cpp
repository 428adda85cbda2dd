/*
 * Adapts assignment markings to the shared marking views: the constructors turn assignment records
 * into the views' own entries, and the list turns an entry back into a record when it makes the
 * page of one answer.
 */
#include "assignments/marking_assignment/view_marked_assignment.h"

ViewMarkedAssignment::ViewMarkedAssignment(const MarkedAssignmentQuestion &question,
                                           QWidget *parent)
    : MarkedAnswerView(assignmentMarkingKind(), markingEntryOf(question), parent)
{}

ViewMarkedAssignment::~ViewMarkedAssignment() = default;

ViewMarkedAssignmentList::ViewMarkedAssignmentList(const MarkedAssignment &marked, QWidget *parent)
    : MarkedAnswersList(assignmentMarkingKind(), markingOf(marked), parent)
{}

ViewMarkedAssignmentList::~ViewMarkedAssignmentList() = default;

QWidget *ViewMarkedAssignmentList::makeAnswerPage(const MarkingEntry &entry)
{
    // Converted back because the page's constructor takes the assignment's record.
    return new ViewMarkedAssignment(markedAssignmentQuestionOf(entry));
}
