#pragma once

#include "class_services/exam_records.h"
#include "db_services/db_services.h"
#include "providers/live_formatting.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <memory>

class CustomQuillField;
class KeyMap;
class MathInputKit;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace richtext {
class Controller;
class FocusNode;
} // namespace richtext

// "CREATE OBJECTIVE QUESTIONS": the objective items of an exam, one at a time. A question has
// its text, four or five lettered options and the correct letter; a section has its
// instructions. Every field is rich text with the math-input kit acting on the focused one.
// Every save, insertion, deletion, copy and paste writes the whole exam into the made-exams
// store under its name. Left back to the screen below (storing whether the exam is complete)
// or forward to the finish screen by FINISH.
class CreateQuestionsLarge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateQuestionsLarge)

public:
    static constexpr int noAnswer = 9;

    explicit CreateQuestionsLarge(Exam exam, QWidget *parent = nullptr);
    // timers: the live-formatting timer and the delay before the navigation dialog opens
    // (tests step fake ones).
    CreateQuestionsLarge(Exam exam, OneShotTimerFactory timers, QWidget *parent = nullptr);
    ~CreateQuestionsLarge() override;

    const Exam &exam() const { return m_exam; }
    int currentIndex() const { return m_currentIndex; }
    // 0 to 4 for A to E, noAnswer for none.
    int selectedAnswer() const { return m_selectedAnswer; }
    QStringList optionLetters() const { return m_optionLetters; }
    // "Question 3 of 12"; empty while a section is shown.
    QString header() const;

    richtext::Controller *questionController() const { return m_questionController; }
    richtext::FocusNode *questionFocus() const { return m_questionFocus; }
    richtext::Controller *optionController(int index) const
    {
        return m_optionControllers.at(index);
    }
    richtext::FocusNode *optionFocus(int index) const { return m_optionFocus.at(index); }
    MathInputKit *kit() const { return m_kit; }

    // ---- the screen's operations (its buttons, keys and dialogs) ----
    // Loads the item at index into the fields (the last load wins) and selects its answer.
    void check(int index);
    // Writes the shown item back from the fields and stores the exam.
    void save();
    // Saves and shows the next item, appending an empty question after the last one.
    void next();
    // Saves and shows the previous item; on the first one leaves the screen.
    void previous();
    // Saves the shown item, then inserts an empty section after it and shows it.
    void insertSectionBelow();
    // Removes the item at index (never the only one) and shows the one before it.
    void deleteItem(int index);
    // The answer letter buttons: a tap on the chosen letter clears the choice.
    void tapAnswer(int index);
    // The option-E switch of the shown item.
    void toggleOptionE();
    // COPY: the shown item as last stored goes into the question copy slot.
    void copy();
    // PASTE: "Cancel", "Delete" (empties the slot) or "Paste" (replaces the item at index).
    QCoro::Task<> paste(int index);
    // The navigation dialog: a tap on a cell saves and shows that item.
    QCoro::Task<> showquestions();
    // Leaves the screen, storing whether the whole exam is complete.
    void warning();
    // Stores the exam with its completeness and opens the finish screen, unless a question is
    // incomplete.
    void finish();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void makelist();
    void update();
    void answer(const QString &letter);
    void showForm(bool section);
    QWidget *buildQuestionForm();
    QWidget *buildSectionForm();
    CustomQuillField *makeField(richtext::Controller *controller, richtext::FocusNode *focus,
                                const QString &label, const QString &placeholder,
                                double heightFactor, double widthFactor, bool autoFocus,
                                int fieldIndex);
    void refresh();
    void refreshAnswerRow();
    void moveFocusOn(int fromField);
    bool isShownSection() const;

    Exam m_exam;
    DbExamService m_examService;
    int m_currentIndex = 0;
    int m_selectedAnswer = noAnswer;
    int m_actualCount = 0;
    int m_sectionCount = 0;
    QStringList m_optionLetters;
    // Set once the screen is left or gives way to the finish screen.
    bool m_leaving = false;

    richtext::Controller *m_questionController = nullptr;
    richtext::FocusNode *m_questionFocus = nullptr;
    std::array<richtext::Controller *, 5> m_optionControllers{};
    std::array<richtext::FocusNode *, 5> m_optionFocus{};
    MathInputKit *m_kit = nullptr;
    KeyMap *m_keyMap = nullptr;
    std::unique_ptr<OneShotTimer> m_openTimer;
    bool m_openScheduled = false;
    bool m_questionFocusedOnce = false;

    QVBoxLayout *m_formHost = nullptr;
    QPointer<QWidget> m_form;
    bool m_formIsSection = false;
    QLabel *m_header = nullptr;
    QToolButton *m_optionEButton = nullptr;
    std::array<QWidget *, 5> m_optionFields{};
    QHBoxLayout *m_answerRow = nullptr;
    QWidget *m_copyButton = nullptr;
    QWidget *m_pasteButton = nullptr;
};
