#pragma once

#include "class_services/assignment_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

struct OptionLook;
class AppBar;
class ObjectiveWalkView;
class QCheckBox;
class QLabel;

// An attempt at a downloaded practice: every question starts unanswered each time the screen
// opens and choices live in memory; "Show Answers" marks the correct option and a wrong choice.
// "End Session" on the last entry scores the attempt, appends it to the practice's history and
// shows the score; a history write that fails is told in the score dialog, and "End Session"
// again retries with the choices as they are then.
class TakePracticeObj final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TakePracticeObj)

public:
    explicit TakePracticeObj(Assignment practice, QWidget *parent = nullptr);
    ~TakePracticeObj() override;

    const QList<ObjAnsweredAssignmentQuestion> &answers() const { return m_answers; }
    AppBar *appBar() const { return m_bar; }
    ObjectiveWalkView *view() const { return m_view; }
    QCheckBox *showAnswersSwitch() const { return m_showAnswers; }
    // "No questions in this practice.", or null while there are entries.
    QLabel *noEntriesNotice() const { return m_noEntries; }
    // The number of "normal" entries whose letter is their question's correct one.
    int score() const;
    // "End Session": scores, stores and shows the result. Once the attempt is kept the screen
    // closes with the result's dialog, and pressing again meanwhile records nothing: one
    // session, one attempt. An attempt that could not be kept leaves the screen open.
    QCoro::Task<> endSession();

private:
    void selectAnswer(int option);

    Assignment m_practice;
    QList<ObjAnsweredAssignmentQuestion> m_answers;
    bool m_ending = false;
    bool m_recorded = false;
    AppBar *m_bar = nullptr;
    ObjectiveWalkView *m_view = nullptr;
    QCheckBox *m_showAnswers = nullptr;
    QLabel *m_noEntries = nullptr;
};

// The row of option `option` of an attempt's entry: green for the correct option and red for a
// wrong choice while the answers are shown, else the answering look (a chosen row in `accent`).
OptionLook practiceOptionLook(const ObjAnsweredAssignmentQuestion &answer, int option,
                              bool showAnswers);
