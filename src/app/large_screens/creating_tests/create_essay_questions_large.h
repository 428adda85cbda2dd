#pragma once

#include "class_services/exam_records.h"
#include "providers/live_formatting.h"

#include <QWidget>

class KeyMap;
class MathInputKit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace richtext {
class Controller;
class FocusNode;
} // namespace richtext

// The page "CREATE ESSAY QUESTIONS": the essay questions of an exam, one at a time, as rich
// text with the math-input kit (toolbar, symbol palette, equation dialogs, typing modes, live
// formatting, shortcuts) and a score. Every save writes the whole exam into the made-exams
// store under its name.
class CreateEssayQuestionsLarge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateEssayQuestionsLarge)

public:
    explicit CreateEssayQuestionsLarge(Exam exam, QWidget *parent = nullptr);
    // timers: the live-formatting timer (tests step a fake one).
    CreateEssayQuestionsLarge(Exam exam, OneShotTimerFactory timers, QWidget *parent = nullptr);
    ~CreateEssayQuestionsLarge() override;

    const Exam &exam() const { return m_exam; }
    int currentIndex() const { return m_currentIndex; }

    // The question field: its controller and its focus, present while the page is shown.
    richtext::Controller *controller() const { return m_controller; }
    richtext::FocusNode *questionFocus() const { return m_questionFocus; }
    MathInputKit *kit() const { return m_kit; }
    QLineEdit *scoreField() const { return m_scoreField; }

    // Shows the essay question at index: its stored document (an empty one when it is missing
    // or unreadable) with the caret at the end, and its score.
    void check(int index);
    // Stores the shown question into the exam and the exam into the store. False (with a
    // message) when the score is not a number; nothing is changed then.
    bool save();
    // Saves, appends an empty question after the last one, and shows the next question.
    void next();
    // Saves and shows the previous question; on the first one it leaves the page, storing the
    // exam with its completeness.
    void previous();
    // FINISH: saves; with every essay question complete, stores the exam with its completeness
    // and opens the finish screen in this page's place; otherwise says what is missing.
    void finish();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool isEssayValid() const;
    int questionCount() const;
    void add();
    void storeExam();
    void warning();
    void refreshHeading();

    Exam m_exam;
    int m_currentIndex = 0;
    richtext::Controller *m_controller = nullptr;
    richtext::FocusNode *m_questionFocus = nullptr;
    MathInputKit *m_kit = nullptr;
    KeyMap *m_keyMap = nullptr;
    QLabel *m_heading = nullptr;
    QLineEdit *m_scoreField = nullptr;
    bool m_leaving = false;
};
