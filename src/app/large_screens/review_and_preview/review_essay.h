#pragma once

#include "class_services/taken_exam.h"

#include <QWidget>

class QuestionPanel;

namespace richtext {
class Controller;
class Viewer;
} // namespace richtext

// "REVIEW ESSAY ANSWER": one essay question of a taken exam with the student's own answer,
// read-only: the question panel (thumbnail, instruction, question collapsed or in full, the
// marks), the answer, and "Close". The review of an essay assignment answer is the same page
// under its own title.
class ReviewEssay : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewEssay)

public:
    explicit ReviewEssay(AnsweredEssayquestion answered, QWidget *parent = nullptr);
    ReviewEssay(AnsweredEssayquestion answered, const QString &title, QWidget *parent = nullptr);
    ~ReviewEssay() override;

    QuestionPanel *questionPanel() const { return m_panel; }
    richtext::Controller *answerController() const { return m_controller; }
    richtext::Viewer *answerView() const { return m_answerView; }

private:
    void check();

    AnsweredEssayquestion m_answered;
    richtext::Controller *m_controller = nullptr;
    richtext::Viewer *m_answerView = nullptr;
    QuestionPanel *m_panel = nullptr;
};
