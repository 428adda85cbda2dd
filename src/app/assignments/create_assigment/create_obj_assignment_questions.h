#pragma once

#include "assignments/assignment_services/assignment_records.h"
#include "providers/live_formatting.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <memory>

class CustomQuillField;
class DbAssignmentService;
class KeyMap;
class MathInputKit;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace richtext {
class Controller;
class FocusNode;
} // namespace richtext

// "CREATE OBJECTIVE QUESTIONS": the objective questions of one objective assignment, one at a
// time: the question and its four options as rich text with the math-input kit acting on the
// focused field, and the answer letter. Every save, addition and deletion writes the whole
// assignment into the made-assignments store under its name; a failed write is told with
// "Failed to save: " and the error. Leaving (back arrow, system back) stores whether every
// question is complete and closes once that write succeeded; FINISH opens the finish screen in
// its place once the finished assignment is stored.
class CreateObjAssignmentQuestions final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateObjAssignmentQuestions)

public:
    static constexpr int noAnswer = 9;

    explicit CreateObjAssignmentQuestions(Assignment assignment, QWidget *parent = nullptr);
    // timers: the live-formatting timer and the delay before the navigation dialog opens
    // (tests step them).
    CreateObjAssignmentQuestions(Assignment assignment, OneShotTimerFactory timers,
                                 QWidget *parent = nullptr);
    ~CreateObjAssignmentQuestions() override;

    // ---- operations (the buttons, keys and dialogs) ----
    // Shows the item at index in the fields at once and selects its answer.
    void check(int index);
    // Writes the fields into the shown item and stores the assignment.
    void save();
    // Saves and shows the next item; after the last one an empty question is appended first.
    void next();
    // Saves and shows the previous item; nothing on the first.
    void previous();
    // Removes the item at index (never the only one) and shows the one before it.
    void deleteItem(int index);
    // The answer letter buttons: a tap on the chosen letter clears the choice.
    void tapAnswer(int index);
    // The "NAVIGATION" dialog: a tap on another item's tile saves and shows that item.
    QCoro::Task<> showQuestions();
    // Stores the assignment as finished and opens the finish screen, unless an item is
    // incomplete or the write fails.
    QCoro::Task<> finish();
    // Saves, stores whether every item is complete, and closes once that is stored.
    QCoro::Task<> warning();

    // ---- state ----
    const Assignment &assignment() const { return m_assignment; }
    int currentIndex() const { return m_currentIndex; }
    // 0 to 3 for A to D, noAnswer for none.
    int selectedAnswer() const { return m_selectedAnswer; }
    // "Question 2 of 5", or "No questions available" without items.
    QString headerText() const;
    richtext::Controller *questionController() const { return m_questionController; }
    richtext::FocusNode *questionFocus() const { return m_questionFocus; }
    richtext::Controller *optionController(int index) const
    {
        return m_optionControllers.at(index);
    }
    richtext::FocusNode *optionFocus(int index) const { return m_optionFocus.at(index); }
    MathInputKit *kit() const { return m_kit; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int itemCount() const;
    bool hasItems() const { return itemCount() > 0; }
    bool isShownSection() const;
    bool allComplete() const;
    // The fields into the shown item, without storing.
    void writeFields();
    void add();
    void makelist();
    void answer(const QString &letter);
    // Starts the write of the whole assignment; its failure is told by storeNow.
    void store();
    // Writes record (the assignment, or a copy with its finished flag set) under its name.
    QCoro::Task<bool> storeNow(Assignment record);
    void showForm(bool section);
    QWidget *buildQuestionForm();
    QWidget *buildSectionForm();
    CustomQuillField *makeField(richtext::Controller *controller, richtext::FocusNode *focus,
                                const QString &label, const QString &placeholder,
                                double heightFactor, double widthFactor, bool autoFocus);
    void refresh();
    void refreshAnswerRow();

    Assignment m_assignment;
    std::unique_ptr<DbAssignmentService> m_service;
    int m_currentIndex = 0;
    int m_selectedAnswer = noAnswer;
    int m_numberofActualQuestions = 0;
    int m_numberofsections = 0;
    // Set while the screen is being left or replaced: nothing else starts.
    bool m_leaving = false;

    richtext::Controller *m_questionController = nullptr;
    richtext::FocusNode *m_questionFocus = nullptr;
    std::array<richtext::Controller *, 4> m_optionControllers{};
    std::array<richtext::FocusNode *, 4> m_optionFocus{};
    MathInputKit *m_kit = nullptr;
    KeyMap *m_keyMap = nullptr;
    std::unique_ptr<OneShotTimer> m_openTimer;
    bool m_openScheduled = false;

    QVBoxLayout *m_formHost = nullptr;
    QPointer<QWidget> m_form;
    bool m_formIsSection = false;
    QLabel *m_header = nullptr;
    QHBoxLayout *m_answerRow = nullptr;
    // The editors whose Shift+Enter moves the focus on: the question's, then A to D.
    std::array<QPointer<QWidget>, 5> m_shiftEnterEditors{};
};
