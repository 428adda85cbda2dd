#pragma once

#include "class_services/exam_records.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class CredentialsUploadForm;

// "Upload Exam": publishes one finished exam of the teacher's made exams under an access key and
// password drawn when the page opens (or, for an upload that was on its way when the program last
// ended, under the codes it went with: it may be online under them already). The page says the
// exam's size; an exam too large for the backend is not uploaded, and the page says by how much
// and which questions' pictures make it so. The confirmation first says when the teacher has an
// exam of the same name online already (not ended, not revoked); the teacher may still go on. After
// it the exam, with these credentials,
// becomes a row of `exams`; on success it leaves the made exams for the recycle bin (keeping
// its server id and credentials) and the page closes. The credentials are valid until the
// exam starts; once it has started, or when it is revoked, nothing can be copied or uploaded.
class UploadExamPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadExamPage)

public:
    explicit UploadExamPage(Exam exam, QWidget *parent = nullptr);

    // The exam as this page holds it; the credentials are written into it only when an upload
    // is confirmed.
    const Exam &exam() const { return m_exam; }
    CredentialsUploadForm *form() const { return m_form; }
    // The exam has started, is revoked or is too large to upload.
    bool isDisabled() const;

    // The upload, run by "Upload Exam".
    QCoro::Task<> uploadExam();

private:
    Exam m_exam;
    bool m_tooLarge = false;
    CredentialsUploadForm *m_form = nullptr;
};
