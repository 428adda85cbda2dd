#pragma once

#include "class_services/taken_exam.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class GeneralCommentField;
class QLabel;
class QuestionPanel;

namespace richtext {
class Controller;
class Viewer;
} // namespace richtext

// "REVIEW ESSAY": one marked answer as the student sees it: the question panel, the answer with
// the teacher's highlight comments (a click on one shows its comment), the general comment (or
// "No Comment Available" when the teacher left none), the score awarded and "Done".
class ViewMarkedEssay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewMarkedEssay)

public:
    explicit ViewMarkedEssay(MarkedEssayQuestion question, QWidget *parent = nullptr);
    ~ViewMarkedEssay() override;

    richtext::Controller *answerController() const { return m_controller; }
    richtext::Viewer *answerView() const { return m_answerView; }
    QuestionPanel *questionPanel() const { return m_panel; }
    GeneralCommentField *commentField() const { return m_comment; }
    QString scoreText() const;

    // A click on commented text: the "Comment" dialog without "Delete".
    QCoro::Task<> handleCommentTap(QString comment);

private:
    MarkedEssayQuestion m_question;
    richtext::Controller *m_controller = nullptr;
    richtext::Viewer *m_answerView = nullptr;
    QuestionPanel *m_panel = nullptr;
    GeneralCommentField *m_comment = nullptr;
    QLabel *m_score = nullptr;
};
