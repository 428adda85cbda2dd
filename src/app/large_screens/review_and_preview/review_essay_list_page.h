#pragma once

#include "class_services/taken_exam.h"

#include <QList>
#include <QWidget>

class EmptyStatePage;
class LazyCardList;

namespace richtext {
class Controller;
}

// "ESSAY QUESTIONS": the student's list of the essay questions of a taken exam, one numbered
// card per question; "VIew Essay" opens the question with the student's own answer
// (ReviewEssay). Without questions it shows "Nothing here".
class ReviewEssayListPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewEssayListPage)

public:
    explicit ReviewEssayListPage(QList<AnsweredEssayquestion> answers, QWidget *parent = nullptr);
    ~ReviewEssayListPage() override;

    const QList<AnsweredEssayquestion> &answers() const { return m_answers; }
    LazyCardList *cards() const { return m_cards; }
    EmptyStatePage *emptyPage() const { return m_empty; }
    richtext::Controller *cardController(int index) const { return m_controllers.value(index); }

    // "VIew Essay" of card index.
    void openEssay(int index);

private:
    void initControllers();

    QList<AnsweredEssayquestion> m_answers;
    QList<richtext::Controller *> m_controllers;
    LazyCardList *m_cards = nullptr;
    EmptyStatePage *m_empty = nullptr;
};
