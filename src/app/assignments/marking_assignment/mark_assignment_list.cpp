/*
 * Runs the shared marking overview for assignments, turning a student's answers into a new marking
 * and opening a MarkAssignment page for a chosen entry.
 */
#include "assignments/marking_assignment/mark_assignment_list.h"

#include "assignments/marking_assignment/mark_assignment.h"

namespace {

// Absent answers stay nullopt instead of becoming an empty marking, so the overview can tell them
// apart.
std::optional<Marking> newMarkingOf(const std::optional<QList<AnsweredAssignmentQuestion>> &answers)
{
    return answers ? std::optional<Marking>(newMarking(*answers)) : std::nullopt;
}

} // namespace

MarkAssignmentList::MarkAssignmentList(
    const std::optional<QList<AnsweredAssignmentQuestion>> &answers, QString submittedBy,
    QString studentId, QString assignmentId, QWidget *parent)
    : MarkingOverview(assignmentMarkingKind(), newMarkingOf(answers), std::move(submittedBy),
                      std::move(studentId), std::move(assignmentId), parent)
{}

MarkAssignmentList::~MarkAssignmentList() = default;

MarkedAssignment MarkAssignmentList::marking() const
{
    return markedAssignmentOf(markingSheet());
}

QWidget *MarkAssignmentList::makeMarkingPage(const Marking &marking, int index,
                                             const QString &submittedBy, const QString &itemId)
{
    // The general marking is converted because MarkAssignment takes a MarkedAssignment.
    return new MarkAssignment(markedAssignmentOf(marking), index, submittedBy, itemId);
}
