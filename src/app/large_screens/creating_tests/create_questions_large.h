#pragma once

#include "class_services/exam_records.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/objective_question_editor.h"

#include <QCoro/QCoroTask>

// "CREATE OBJECTIVE QUESTIONS": the objective items of an exam in the objective question editor,
// with option E, Undo and Redo, COPY or PASTE through the question copy slot and SECTION. Every
// change writes the whole exam into the made-exams store under its name. An exam without items
// starts with one empty question, stored. BACK on the first item leaves. Leaving (storing
// whether the exam is complete) and FINISH go at once while their write carries on.
class CreateQuestionsLarge final : public ObjectiveQuestionEditor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateQuestionsLarge)

public:
    explicit CreateQuestionsLarge(Exam exam, QWidget *parent = nullptr);
    // timers: the live-formatting timer and the delay before the navigation dialog opens
    // (tests step fake ones).
    CreateQuestionsLarge(Exam exam, OneShotTimerFactory timers, QWidget *parent = nullptr);
    ~CreateQuestionsLarge() override;

    const Exam &exam() const { return m_exam; }
    // "Question 3 of 12"; empty while a section is shown.
    QString header() const;

    // Saves the shown item, then inserts an empty section after it and shows it.
    void insertSectionBelow();
    // COPY: the shown item as last stored goes into the question copy slot.
    void copy();
    // PASTE: "Cancel", "Delete" (empties the slot) or "Paste" (replaces the item at index).
    QCoro::Task<> paste(int index);

protected:
    QCoro::Task<StoreResult> storeRecord(const std::optional<QList<EditedObjectiveItem>> &items,
                                         StoreFor reason) override;
    bool isItemComplete(const EditedObjectiveItem &item) const override;
    void openFinishScreen() override;

private:
    // COPY while the slot is empty, PASTE while it holds an item.
    void showCopyOrPaste();

    Exam m_exam;
    DbExamService m_examService;
    QWidget *m_copyButton = nullptr;
    QWidget *m_pasteButton = nullptr;
};
