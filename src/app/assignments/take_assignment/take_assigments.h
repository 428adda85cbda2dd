#pragma once

#include "class_services/assignment_records.h"
#include "services/assignment_keeper.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class EmptyStatePage;
class QLabel;
class QVBoxLayout;

namespace richtext {
class Controller;
}

// "ANSWER ESSAY ASSIGNMENT": the overview of a downloaded essay assignment: one card per
// question with its marks, the question and a saved answer in a dialog, and the answer editor
// for one question at a time. It stores nothing itself; it reads the record again on every
// build and as soon as the editor closes.
class TakeAssigments final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TakeAssigments)

public:
    explicit TakeAssigments(QString assignmentId, QWidget *parent = nullptr);
    ~TakeAssigments() override;

    const AnsweredAssignment &assignment() const { return m_assignment; }
    const QList<AnsweredAssignmentQuestion> &essayAnswers() const { return m_answers; }
    EmptyStatePage *emptyPage() const { return m_empty; }
    QWidget *cardList() const { return m_cards; }
    QString totalsText() const;
    richtext::Controller *dialogController() const { return m_dialogController; }

    // Reads the record again and redraws.
    void build();
    // Opens the answer editor for one question; the overview redraws when it closes.
    QCoro::Task<> pickeditor(int index);
    // "View Full Question" (answer false) or "View Answer" (answer true) of one card.
    void showQuestion(int index);
    void showAnswer(int index);

private:
    bool getassignment();
    void initControllers();
    void showdialog(const QString &title, const QString &storedDocument, int index);

    QString m_assignmentId;
    AssignmentKeeper m_keeper;
    AnsweredAssignment m_assignment;
    QList<AnsweredAssignmentQuestion> m_answers;
    QList<richtext::Controller *> m_controllers;
    richtext::Controller *m_dialogController = nullptr;
    EmptyStatePage *m_empty = nullptr;
    QLabel *m_instruction = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    QLabel *m_totalMarks = nullptr;
    QLabel *m_totalQuestions = nullptr;
};
