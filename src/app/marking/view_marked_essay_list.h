#pragma once

#include "class_services/taken_exam.h"

#include <QList>
#include <QWidget>

class LazyCardList;
class QLabel;

namespace richtext {
class Controller;
}

// "ESSAY QUESTIONS": the student's read-only list of the teacher's marking of an essay part,
// with the total score in the top bar. Each card's "View" opens the answer with its highlight
// comments, the general comment and the score awarded. Nothing is written.
class ViewMarkedEssayList final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewMarkedEssayList)

public:
    explicit ViewMarkedEssayList(MarkedEssay markedEssay, QWidget *parent = nullptr);
    ~ViewMarkedEssayList() override;

    // "Total Score:  " and the total with two decimals (0.00 for a marking without one).
    QString totalText() const;
    LazyCardList *cards() const { return m_cards; }
    // "View" of the card at index.
    void openEssay(int index);

private:
    void initControllers();

    MarkedEssay m_markedEssay;
    QList<richtext::Controller *> m_previews;
    QLabel *m_total = nullptr;
    LazyCardList *m_cards = nullptr;
};
