/*
 * Adapts the shared marking page to assignments by converting the MarkedAssignment into the
 * general marking form on construction and converting the sheet back in marking().
 */
#include "assignments/marking_assignment/mark_assignment.h"

MarkAssignment::MarkAssignment(const MarkedAssignment &marking, int index, QString submittedBy,
                               QString assignmentId, QWidget *parent)
    : MarkingPage(assignmentMarkingKind(), markingOf(marking), index, std::move(submittedBy),
                  std::move(assignmentId), parent)
{}

MarkAssignment::~MarkAssignment() = default;

MarkedAssignment MarkAssignment::marking() const
{
    return markedAssignmentOf(markingSheet());
}
