#pragma once

#include "class_services/assignment_records.h"
#include "db_services/practice_attempts.h"

#include <QWidget>

class AppBar;
class ObjectiveWalkView;
class QLabel;
struct GridCell;
struct OptionLook;

// How the replay draws option of answer: green when it is the correct letter, else red when it
// is the chosen one, else grey; the letter in a square box filled the same (white when grey).
OptionLook replayOptionLook(const ObjAnsweredAssignmentQuestion &answer, int option);
// A grid cell of the replay: the entry's position from 1, green when the chosen letter is the
// correct one, else red when the entry was answered, else `accent` at alpha 100; the current
// entry marked, an answered one with its check badge.
GridCell replayGridCell(const ObjAnsweredAssignmentQuestion &answer, int index, bool current);

// The title of the replay: the practice's name, " — " and when the attempt was made
// ("Physics — Wed, Mar 5 2025 • 9:30 AM").
QString replayTitle(const Assignment &practice, const PracticeAttemptEntry &attempt);

// A finished attempt of a practice replayed entry by entry: each question with the correct
// option in green and a wrong choice in red, the attempt's stored score, and a grid that shows
// which entries were right, wrong or left open. Reads and changes nothing else; no keys, and
// nothing is said at either end. An attempt without answers shows "No answers to review".
class ReviewPracticeObj final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewPracticeObj)

public:
    ReviewPracticeObj(Assignment practice, PracticeAttemptEntry attempt, QWidget *parent = nullptr);
    ~ReviewPracticeObj() override;

    const Assignment &practice() const { return m_practice; }
    const PracticeAttemptEntry &attempt() const { return m_attempt; }
    AppBar *appBar() const { return m_bar; }
    ObjectiveWalkView *view() const { return m_view; }
    // The notice shown without answers, or null.
    QLabel *noAnswersNotice() const { return m_noAnswers; }

private:
    Assignment m_practice;
    PracticeAttemptEntry m_attempt;
    AppBar *m_bar = nullptr;
    ObjectiveWalkView *m_view = nullptr;
    QLabel *m_noAnswers = nullptr;
};
