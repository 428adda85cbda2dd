#pragma once

#include "class_services/assignment_records.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class CredentialsUploadForm;

// "UPLOAD ASSIGNMENT": publishes one finished assignment of the teacher's made assignments under
// an access key and password drawn when the page opens. After a confirmation the assignment,
// with these credentials, becomes a row of `assignments`; on success it leaves the made
// assignments for the recycle bin and every screen between the bottom screen and this page
// closes. The credentials are valid until the due date; once it has passed nothing can be
// copied or uploaded. An assignment without a due date is never disabled.
class UploadAssignmentPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadAssignmentPage)

public:
    explicit UploadAssignmentPage(Assignment assignment, QWidget *parent = nullptr);

    // The assignment as this page holds it; the credentials are written into it only when an
    // upload is confirmed.
    const Assignment &assignment() const { return m_assignment; }
    CredentialsUploadForm *form() const { return m_form; }
    // The due date has passed.
    bool isDisabled() const;

    // The upload, run by "Upload Assignment".
    QCoro::Task<> uploadAssignment();

private:
    Assignment m_assignment;
    CredentialsUploadForm *m_form = nullptr;
};
