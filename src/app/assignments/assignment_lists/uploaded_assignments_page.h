#pragma once

#include "lists/uploaded_list.h"

// "UPLOADED ASSIGNMENTS": the assignments the teacher has uploaded, loaded from the backend once
// per opening (summary columns only, no questions), due or past their due date by the device
// clock; past ones are shown until the teacher hides them. From it the teacher opens an
// assignment's submissions, previews its questions (loaded then), looks up its access key and
// password, and takes an assignment that is not past and has no submissions back from the
// backend into My Assignments.
class UploadedAssignmentsPage final : public UploadedList<Assignment>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadedAssignmentsPage)

public:
    explicit UploadedAssignmentsPage(QWidget *parent = nullptr);
    UploadedAssignmentsPage(LocalClock now, ScreenTimerFactory timers, QWidget *parent = nullptr);
    ~UploadedAssignmentsPage() override;

    const QList<Assignment> &loadedAssignments() const { return loaded(); }
    QCoro::Task<> reviewAssignment(Assignment assignment);
    QCoro::Task<> deleteAssignment(Assignment assignment)
    {
        return removeFromUpload(std::move(assignment));
    }
};
