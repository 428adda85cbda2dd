#pragma once

#include "class_services/exam_records.h"
#include "large_screens/creating_tests/new_exam_form.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class PickerRow;
class QLabel;

// "CREATE EXAM": the settings of a new objective exam (name, date, start time, latest start
// time, duration, release of the objective results). "Create Exam" stores a new exam with an
// empty section and an empty question in the made-exams store and gives way to the objective
// question editor on it; "Paste" fills the form from an exam copied in an exam list, whose items
// and essay the new exam then takes; "Import from Word (.docx)" takes the items from a Word
// document. Nothing reaches the backend.
class CreateExamLarge final : public NewExamForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateExamLarge)

public:
    explicit CreateExamLarge(QWidget *parent = nullptr);
    ~CreateExamLarge() override;

    bool isPasted() const { return m_pastedExam.has_value(); }

    // The buttons' actions.
    // "Create Exam": validates the name, then stores a new exam (from the pasted one after a
    // paste) and opens the question editor.
    void createExam();
    QCoro::Task<> paste();
    QCoro::Task<> preview();
    QCoro::Task<> showDocxTips();

private:
    // Stores exam (its items, completeness and essay already set) with the form's settings and
    // a new exam password, then replaces this screen with the question editor. Refuses when the
    // latest start time lies before the start, when the device clock is wrong (the time-error
    // page opens) or when no password can be drawn; nothing is stored then.
    void storeNewExam(Exam exam);
    QCoro::Task<> importFromWord();
    QCoro::Task<> selectObjResultDay();
    void refresh();

    // The exam taken from copiedExam by a confirmed paste; kept for the life of the screen.
    std::optional<Exam> m_pastedExam;

    QLabel *m_windowNote = nullptr;
    PickerRow *m_objResultRow = nullptr;
};
