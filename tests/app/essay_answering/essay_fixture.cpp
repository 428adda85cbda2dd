#include "essay_fixture.h"

void EssayTest::store(const AnsweredAssignment &assignment)
{
    EXPECT_TRUE(
        QCoro::waitFor(DbDassignmentService().add(assignment.assignmentId, assignment)).ok());
}

std::optional<AnsweredAssignment> EssayTest::stored(const QString &id)
{
    return DbDassignmentService().get(id);
}
