#pragma once

#include "class_services/assignment_records.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/essay_question_editor.h"

// The page "CREATE ASSIGNMENT QUESTIONS": the essay questions of one essay assignment in the
// essay question editor. Every change writes the whole assignment into the made-assignments
// store under its name; leaving stores it as unfinished, FINISH as finished and then opens the
// finish screen in this page's place. A move with an empty score field keeps the typed question
// with its last saved score.
class CreateAssignmentQuestions final : public EssayQuestionEditor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateAssignmentQuestions)

public:
    explicit CreateAssignmentQuestions(Assignment assignment, QWidget *parent = nullptr);
    // timers: the live-formatting timer (tests step or hold one).
    CreateAssignmentQuestions(Assignment assignment, OneShotTimerFactory timers,
                              QWidget *parent = nullptr);
    ~CreateAssignmentQuestions() override;

    const Assignment &exam() const { return m_exam; }

protected:
    QCoro::Task<StoreResult> storeRecord(const std::optional<QList<EditedEssayQuestion>> &questions,
                                         StoreFor reason) override;
    void openFinishScreen() override;

private:
    Assignment m_exam;
    DbAssignmentService m_service;
};
