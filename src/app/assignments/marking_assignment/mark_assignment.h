#pragma once

#include "class_services/assignment_records.h"
#include "marking/marking_page.h"

// "MARK ASSIGNMENT": the marking page (MarkingPage) of one answer of a student's essay
// assignment, kept in the "assignment_submissions" row. A blurred layer covers the page while a
// save runs. Its back arrow hands back the MarkedAssignment as of the page's last successful
// save, or nothing when none succeeded.
class MarkAssignment final : public MarkingPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkAssignment)

public:
    // index: the position in marking of the entry to mark.
    MarkAssignment(const MarkedAssignment &marking, int index, QString submittedBy,
                   QString assignmentId, QWidget *parent = nullptr);
    ~MarkAssignment() override;

    MarkedAssignment marking() const;
};
