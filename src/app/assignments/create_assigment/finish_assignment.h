#pragma once

#include "assignments/assignment_services/assignment_records.h"
#include "large_screens/placeholder_page.h"

// Not built yet: the screen "FINISH ASSIGNMENT" of one assignment, with its title only. It
// keeps the assignment it was opened with.
class FinishAssignment final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FinishAssignment)

public:
    explicit FinishAssignment(Assignment assignment, QWidget *parent = nullptr);

    const Assignment &assignment() const { return m_assignment; }

private:
    Assignment m_assignment;
};
