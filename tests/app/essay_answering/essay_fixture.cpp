#include "essay_fixture.h"

void EssayTest::store(const AnsweredAssignment &assignment)
{
    QCoro::waitFor(DbDassignmentService().add(assignment.assignmentId, assignment));
}

std::optional<AnsweredAssignment> EssayTest::stored(const QString &id)
{
    return DbDassignmentService().get(id);
}
