#pragma once

#include "class_services/exam_records.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/essay_question_editor.h"

// The page "CREATE ESSAY QUESTIONS": the essay questions of an exam in the essay question
// editor. Every change writes the whole exam into the made-exams store under its name; leaving
// stores it with its completeness, FINISH opens the finish screen "/finish" in this page's
// place. A score that cannot be read keeps the shown question: nothing typed is lost.
class CreateEssayQuestionsLarge final : public EssayQuestionEditor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateEssayQuestionsLarge)

public:
    explicit CreateEssayQuestionsLarge(Exam exam, QWidget *parent = nullptr);
    // timers: the live-formatting timer (tests step a fake one).
    CreateEssayQuestionsLarge(Exam exam, OneShotTimerFactory timers, QWidget *parent = nullptr);
    ~CreateEssayQuestionsLarge() override;

    const Exam &exam() const { return m_exam; }

protected:
    QCoro::Task<StoreResult> storeRecord(const std::optional<QList<EditedEssayQuestion>> &questions,
                                         StoreFor reason) override;
    void openFinishScreen() override;

private:
    Exam m_exam;
    DbExamService m_service;
};
