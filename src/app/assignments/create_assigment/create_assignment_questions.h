#pragma once

#include "assignments/assignment_services/assignment_records.h"
#include "providers/live_formatting.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class DbAssignmentService;
class KeyMap;
class MathInputKit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace richtext {
class Controller;
class FocusNode;
} // namespace richtext

// The page "CREATE ASSIGNMENT QUESTIONS": the essay questions of one essay assignment, one at a
// time, as rich text with the math-input kit (toolbar, symbol palette, equation dialogs, typing
// modes, live formatting, shortcuts) and a score each. Every change writes the whole assignment
// into the made-assignments store under its name. The page never closes on a plain back
// request: leaving always runs warning(), which stores the assignment as unfinished.
class CreateAssignmentQuestions final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateAssignmentQuestions)

public:
    explicit CreateAssignmentQuestions(Assignment assignment, QWidget *parent = nullptr);
    // timers: the live-formatting timer (tests step or hold one).
    CreateAssignmentQuestions(Assignment assignment, OneShotTimerFactory timers,
                              QWidget *parent = nullptr);
    ~CreateAssignmentQuestions() override;

    // How a save meets an empty score field. A press of SAVE stores nothing then; a save on the
    // way to another question or out of the page stores the typed question with its last saved
    // score, so that moving on never drops what was typed.
    enum class SaveFor { Button, Move };

    // ---- operations ----
    // Shows question index: its stored document (an empty one when it is missing or
    // unreadable) with the caret at the end, its instruction and its score ("0.0" for 0).
    void check(int index);
    // Writes the shown question into the assignment and stores it. An empty score field shows
    // "Please enter a valid score" (see SaveFor).
    void save(SaveFor reason = SaveFor::Button);
    void next();
    void previous();
    // Removes question index (never the only one) and shows the one before it.
    void deleteQuestion(int index);
    // The fifth button: copy while the slot is empty, else the paste dialog.
    void copyOrPaste();
    void copy();
    QCoro::Task<> paste(int index);
    // The "NAVIGATION" dialog of the questions.
    QCoro::Task<> showquestions();
    // Stores the assignment as finished and opens the finish screen once every question is
    // complete and the write succeeded.
    QCoro::Task<> finish();
    // Leaves the page: saves, marks the assignment unfinished, stores it and closes.
    QCoro::Task<> warning();

    // ---- state, for tests ----
    const Assignment &exam() const { return m_exam; }
    int currentIndex() const { return m_currentIndex; }
    const std::optional<AssignmentQuestion> &copiedQuestion() const { return m_copied; }
    richtext::Controller *controller() const { return m_controller; }
    richtext::FocusNode *questionFocus() const { return m_questionFocus; }
    MathInputKit *kit() const { return m_kit; }
    QLineEdit *scoreField() const { return m_scoreField; }
    QString headerText() const;
    QPushButton *button(const QString &label) const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isEssayValid() const;
    int questionCount() const;
    void add();
    // makelist, then the store write of the whole assignment.
    void update();
    // The store write of the whole assignment; false (with "Failed to save: ") when it failed.
    QCoro::Task<bool> storeNow();
    void makelist();
    void updatenumbernotifier();
    void refresh();
    void closePage();

    Assignment m_exam;
    std::unique_ptr<DbAssignmentService> m_service;
    // The working copy of the questions, refreshed by makelist.
    QList<AssignmentQuestion> m_questions;
    int m_currentIndex = 0;
    int m_numberofquestions = 0;
    int m_numberofactaulquestions = 0;
    // The shown question's instruction, kept between check and save (it has no field).
    std::optional<QString> m_instruction;
    std::optional<AssignmentQuestion> m_copied;
    bool m_shownOnce = false;
    bool m_leaving = false;

    richtext::Controller *m_controller = nullptr;
    richtext::FocusNode *m_questionFocus = nullptr;
    MathInputKit *m_kit = nullptr;
    KeyMap *m_keyMap = nullptr;
    QLabel *m_header = nullptr;
    QLineEdit *m_scoreField = nullptr;
    QPointer<QWidget> m_questionEditor;
    QPushButton *m_copyButton = nullptr;
};
