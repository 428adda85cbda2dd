#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class RetrievalForm;

// "RETRIEVE EXAM": the student types the access key and password of an uploaded exam; the
// exam is fetched (the server compares both and hands out only an exam that is not revoked and
// has not started) and kept in the encrypted downloaded-exams store under its server id. On
// success the page gives its place to the downloaded-exams list, as does its back arrow.
class RetrieveExamPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RetrieveExamPage)

public:
    explicit RetrieveExamPage(QWidget *parent = nullptr);

    RetrievalForm *form() const { return m_form; }

    // The retrieval, run by "Download Exam".
    QCoro::Task<> retrieveExam();

private:
    void showDownloadedList();
    RetrievalForm *m_form = nullptr;
};
