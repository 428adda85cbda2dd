#pragma once

#include "assignments/assignment_services/assignment_records.h"
#include "large_screens/placeholder_page.h"

// Not built yet: the objective question editor "CREATE OBJECTIVE QUESTIONS" of one objective
// assignment, with its title only. It keeps the assignment it was opened with.
class CreateObjAssignmentQuestions final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateObjAssignmentQuestions)

public:
    explicit CreateObjAssignmentQuestions(Assignment assignment, QWidget *parent = nullptr);

    const Assignment &assignment() const { return m_assignment; }

private:
    Assignment m_assignment;
};
