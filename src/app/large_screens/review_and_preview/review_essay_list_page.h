#pragma once

#include "class_services/taken_exam.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class EmptyStatePage;
class LazyCardList;

namespace richtext {
class Controller;
}

// "ESSAY QUESTIONS": the student's list of the essay questions of a taken exam, one numbered
// card per question; "VIew Essay" opens the question with the student's own answer
// (ReviewEssay). Without questions it shows "Nothing here". The review of a submitted essay
// assignment is the same list in its own look.
class ReviewEssayListPage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewEssayListPage)

public:
    explicit ReviewEssayListPage(QList<AnsweredEssayquestion> answers, QWidget *parent = nullptr);

    struct Look
    {
        QString title;
        QString emptyTitle;
        QString buttonLabel;
        // The bar's colour and its title's, when not the default ones.
        QColor barBackground;
        QColor barTitle;
        // The page the button of the entry at index opens.
        std::function<QWidget *(int index, const AnsweredEssayquestion &)> page;
    };
    ReviewEssayListPage(QList<AnsweredEssayquestion> answers, Look look, QWidget *parent = nullptr);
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
    Look m_look;
    QList<richtext::Controller *> m_controllers;
    LazyCardList *m_cards = nullptr;
    EmptyStatePage *m_empty = nullptr;
};
