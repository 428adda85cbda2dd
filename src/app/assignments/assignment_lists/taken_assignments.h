#pragma once

#include "lists/taken_list.h"

// What the taken-assignments list needs besides its keeper and the backend client: its clock
// (the review's due-date rule), its timers (the long press) and how the teacher's marking is
// shown (empty: the student's marked-assignment view).
struct TakenAssignmentsSetup
{
    LocalClock now = localNow;
    ScreenTimerFactory timers = qtScreenTimers();
    std::function<QWidget *(const MarkedAssignment &marked)> makeMarkedView;
};

// "REVIEW SUBMITTED ASSIGNMENTS": the assignments submitted from this device, from the
// taken-assignments store, as expandable cards. An objective one shows its score worked out on
// the device and opens its review once the due date has passed; an essay one opens the
// student's answers at any time and, through "Check Score", the teacher's marking once it is
// released (two reads of the student's own submission row, while an overlay blocks the list).
// Records are deleted on this device only; the submission on the backend stays.
class TakenAssignments final : public TakenList<AnsweredAssignment>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TakenAssignments)

public:
    // The objective figures of a record; only "normal" questions count.
    struct Performance
    {
        qsizetype total = 0;
        // None without objective answers.
        std::optional<qsizetype> score;
        // score / total as "<n.n>%"; "N/A" without any "normal" question; empty without a score.
        QString percentage;
    };

    explicit TakenAssignments(QWidget *parent = nullptr);
    TakenAssignments(TakenAssignmentsSetup setup, QWidget *parent = nullptr);
    ~TakenAssignments() override;

    // The answers whose chosen option is exactly their question's correct answer (an empty
    // choice never counts); none for an absent or empty list.
    static std::optional<qsizetype>
    score(const std::optional<QList<ObjAnsweredAssignmentQuestion>> &answers);
    static Performance performanceOf(const AnsweredAssignment &answered);
    // query (lower-cased, not trimmed) is part of the name, the type or the student's name.
    static bool assignmentMatchesSearch(const AnsweredAssignment &answered, const QString &query);

    QList<AnsweredAssignment> filteredAssignments() const { return listed(); }
    ListBusyOverlay *checkingOverlay() const { return busyOverlay(); }

    // "Review Answers": the essay answers, or the objective review once the due date has passed.
    void review(const AnsweredAssignment &answered);
    // "Check Score" of an essay record: the teacher's marking of the signed-in student's row.
    QCoro::Task<> checkScore(AnsweredAssignment answered)
    {
        return checkMarking(std::move(answered));
    }
    QCoro::Task<> deleteRecord(AnsweredAssignment answered)
    {
        return deleteItem(std::move(answered));
    }
};
