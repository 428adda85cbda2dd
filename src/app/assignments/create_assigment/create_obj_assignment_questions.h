#pragma once

#include "class_services/assignment_records.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/objective_question_editor.h"

// "CREATE OBJECTIVE QUESTIONS": the objective questions of one objective assignment in the
// objective question editor: four options, no Undo and Redo. Every change writes the whole
// assignment into the made-assignments store under its name. An assignment without questions
// shows "No questions available" until NEXT starts the first. BACK on the first question does
// nothing. Leaving (back arrow, system back) stores whether every question is complete and
// closes once that write succeeded; FINISH opens the finish screen in its place once the
// finished assignment is stored.
class CreateObjAssignmentQuestions final : public ObjectiveQuestionEditor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateObjAssignmentQuestions)

public:
    explicit CreateObjAssignmentQuestions(Assignment assignment, QWidget *parent = nullptr);
    // timers: the live-formatting timer and the delay before the navigation dialog opens
    // (tests step them).
    CreateObjAssignmentQuestions(Assignment assignment, OneShotTimerFactory timers,
                                 QWidget *parent = nullptr);
    ~CreateObjAssignmentQuestions() override;

    const Assignment &assignment() const { return m_assignment; }

protected:
    QCoro::Task<StoreResult> storeRecord(const std::optional<QList<EditedObjectiveItem>> &items,
                                         StoreFor reason) override;
    bool isItemComplete(const EditedObjectiveItem &item) const override;
    void openFinishScreen() override;

private:
    Assignment m_assignment;
    DbAssignmentService m_service;
};
