#pragma once

#include "class_services/exam_records.h"
#include "large_screens/creating_tests/new_exam_form.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class CustomTextField;
class QTextDocument;

// "CREATE ESSAY-ONLY EXAM": a stand-alone essay exam, stored under the typed name followed by
// " Essay", without objective items. Its essay section has one blank question, the questions of
// a Word document, or is an essay copied in the exam list. The essay question editor then takes
// this screen's place.
class CreateEssayOnly final : public NewExamForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateEssayOnly)

public:
    explicit CreateEssayOnly(QWidget *parent = nullptr);
    ~CreateEssayOnly() override;

    CustomTextField *instructionsField() const { return m_instructionsField; }

    // "Create Essay": checks the name and the times, then stores the exam (with the pasted
    // essay after a paste) and opens the essay question editor.
    void createEssay();
    QCoro::Task<> paste();
    QCoro::Task<> preview();
    QCoro::Task<> showDocxTips();

private:
    // False (with its message) when the latest start time is not after the start.
    bool latestIsAfterStart();
    // Stores the exam with essay as its section and a new exam password, then opens the essay
    // question editor. Refuses when the device clock is wrong (the time-error page opens) or no
    // password can be drawn; nothing is stored then.
    void storeNewExam(Essay essay);
    Essay formEssay(QList<EssayQuestion> questions) const;
    QCoro::Task<> importEssayFromWord();

    QTextDocument *m_instructionsDoc = nullptr;
    CustomTextField *m_instructionsField = nullptr;
    std::optional<Essay> m_pastedEssay;
    bool m_done = false;
};
