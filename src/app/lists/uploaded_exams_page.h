#pragma once

#include "lists/uploaded_list.h"

// "UPLOADED EXAMS": the exams the teacher has uploaded, read from the backend at every opening
// (summary columns only), with their status by the device clock: not started, live or past.
// From it the teacher opens an exam's submissions, previews its questions (loaded then), copies
// it, looks up its access information, and takes an exam that has not started back from the
// backend into My Exams.
class UploadedExamsPage final : public UploadedList<Exam>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadedExamsPage)

public:
    explicit UploadedExamsPage(QWidget *parent = nullptr);
    UploadedExamsPage(LocalClock now, ScreenTimerFactory timers, QWidget *parent = nullptr);
    ~UploadedExamsPage() override;

    const QList<Exam> &loadedExams() const { return loaded(); }
    QCoro::Task<> reviewExam(Exam exam);
    QCoro::Task<> reviewEssay(Exam exam);
    void copyExam(const Exam &exam);
    QCoro::Task<> deleteExam(Exam exam) { return removeFromUpload(std::move(exam)); }
};
