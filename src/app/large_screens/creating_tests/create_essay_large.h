#pragma once

#include "class_services/exam_records.h"
#include "db_services/db_services.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>

class PickerRow;
class QPlainTextEdit;

// "CREATE ESSAY": gives an objective exam of the made-exams store its essay section, named after
// the exam with " Essay": its duration and instructions, and either one blank question or the
// questions of a Word document. The exam is stored with the section and the essay question
// editor takes this screen's place.
class CreateEssayLarge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateEssayLarge)

public:
    explicit CreateEssayLarge(Exam exam, QWidget *parent = nullptr);
    ~CreateEssayLarge() override;

    const Exam &exam() const { return m_exam; }
    std::chrono::minutes duration() const { return m_duration; }
    QPlainTextEdit *instructionsField() const { return m_instructions; }

    // "Create Essay": the section with one blank question.
    void createEssay();
    QCoro::Task<> preview();
    // "Import Essay (.docx)": the formatting tips, then the file, its preview and the import.
    QCoro::Task<> showDocxTips();
    // The leave confirmation of the back arrow and of every back request.
    QCoro::Task<> confirmExit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Gives the exam its section of these questions, stores it and opens the essay question
    // editor in this screen's place.
    void storeSection(QList<EssayQuestion> questions);
    QCoro::Task<> importEssayFromWord();
    QCoro::Task<> selectDuration();

    Exam m_exam;
    DbExamService m_examService;
    std::chrono::minutes m_duration{120};
    bool m_done = false;
    PickerRow *m_durationRow = nullptr;
    QPlainTextEdit *m_instructions = nullptr;
};
