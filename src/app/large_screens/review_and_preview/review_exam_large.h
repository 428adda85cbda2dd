#pragma once

#include "class_services/exam_records.h"

#include <QColor>
#include <QList>
#include <QWidget>

class EmptyStatePage;
class ObjectiveWalkView;
class QLabel;

// The status of one reviewed item: "Correct", "Incorrect" or "NO OPTION SELECTED" for a
// "normal" item, empty for any other. An item left unanswered ("F" or an empty letter) is
// never "Correct", even when its question has no correct letter set.
QString statusdeterminer(const Answer &answer);
// The colour of options A to E: the correct letter green, a wrong choice red, the rest (and
// every option beyond the question's four or five) black; all black for a non-"normal" item.
QList<QColor> colorchoser(const Answer &answer);

// "REVIEW EXAM": a student's answers to the objective part of an exam, read-only, one item at
// a time: the status, the chosen and the correct letter, the options coloured, and a grid of
// coloured cells. Without items it shows "Nothing here".
class ReviewExamLarge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewExamLarge)

public:
    explicit ReviewExamLarge(QList<Answer> answers, QWidget *parent = nullptr);
    ~ReviewExamLarge() override;

    const QList<Answer> &answers() const { return m_answers; }
    ObjectiveWalkView *view() const { return m_view; }
    EmptyStatePage *emptyPage() const { return m_empty; }
    // The answer card's three lines for the item shown.
    QString statusText() const;
    QColor statusColor() const;
    QString yourAnswerText() const;
    QString correctAnswerText() const;

private:
    void showStatus(int index);

    QList<Answer> m_answers;
    ObjectiveWalkView *m_view = nullptr;
    EmptyStatePage *m_empty = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_yourAnswer = nullptr;
    QLabel *m_correctAnswer = nullptr;
};
