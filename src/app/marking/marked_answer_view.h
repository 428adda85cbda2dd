#pragma once

#include "marking/marking_kind.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class GeneralCommentField;
class LazyCardList;
class QLabel;
class QuestionPanel;

namespace richtext {
class Controller;
class Viewer;
} // namespace richtext

// One marked answer as the student sees it: the question panel, the answer with the teacher's
// highlight comments (a click on one shows its comment), the general comment (or "No Comment
// Available" when the teacher left none), the score awarded and "Done". Nothing is written.
class MarkedAnswerView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkedAnswerView)

public:
    ~MarkedAnswerView() override;

    richtext::Controller *answerController() const { return m_controller; }
    richtext::Viewer *answerView() const { return m_answerView; }
    QuestionPanel *questionPanel() const { return m_panel; }
    GeneralCommentField *commentField() const { return m_comment; }
    QString scoreText() const;

    // A click on commented text: the "Comment" dialog without "Delete".
    QCoro::Task<> handleCommentTap(QString comment);

protected:
    MarkedAnswerView(const MarkingKind &kind, MarkingEntry entry, QWidget *parent);

private:
    MarkingEntry m_entry;
    richtext::Controller *m_controller = nullptr;
    richtext::Viewer *m_answerView = nullptr;
    QuestionPanel *m_panel = nullptr;
    GeneralCommentField *m_comment = nullptr;
    QLabel *m_score = nullptr;
};

// The student's read-only list of the teacher's marking, with the total score in the top bar.
// Each card's "View" opens one marked answer. Nothing is written.
class MarkedAnswersList : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkedAnswersList)

public:
    ~MarkedAnswersList() override;

    // "Total Score:  " and the total with two decimals (0.00 for a marking without one).
    QString totalText() const;
    LazyCardList *cards() const { return m_cards; }
    // "View" of the card at index.
    void openEntry(int index);

protected:
    MarkedAnswersList(const MarkingKind &kind, Marking marking, QWidget *parent);

    // The page of one marked answer.
    virtual QWidget *makeAnswerPage(const MarkingEntry &entry) = 0;

private:
    Marking m_marking;
    QList<richtext::Controller *> m_previews;
    QLabel *m_total = nullptr;
    LazyCardList *m_cards = nullptr;
};
