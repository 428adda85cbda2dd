#pragma once

#include "class_services/assignment_records.h"
#include "utils/access_credentials.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class CredentialsUploadForm;

// "UPLOAD PRACTICE": publishes an objective assignment as a practice under an access key and
// password drawn when the page opens (a new pair at every opening). After a confirmation the
// practice becomes a row of `practice_assignments`, with the type "objective" and no due date.
// Once the row is in, the page stays with the codes of that practice and uploads nothing more
// (the teacher leaves it by its back arrow), so that a second press of Confirm never lands on
// the screen below, whose "Upload as Practice" would draw codes that exist nowhere. Nothing
// local changes.
class UploadPracticePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadPracticePage)

public:
    // assignment: the opener's copy of the objective assignment to publish.
    explicit UploadPracticePage(Assignment assignment, QWidget *parent = nullptr);

    CredentialsUploadForm *form() const { return m_form; }

    // What "Upload Practice" sends with the given credentials: the assignment's identifier,
    // name, instruction, score, finished flag and objective questions, the type "objective",
    // no due date and no essay questions.
    static Assignment practiceFor(const Assignment &assignment, const AccessCredentials &codes);

    // The upload, run by "Upload Practice".
    QCoro::Task<> uploadPractice();

private:
    Assignment m_assignment;
    CredentialsUploadForm *m_form = nullptr;
};
