#pragma once

#include "lists/made_list.h"

// "MY ASSIGNMENTS": the essay and objective assignments the teacher made on this device, from
// the made-assignments store in its own order (by name), read again at every build and whenever
// the page comes back to the top. The teacher searches them, previews and edits them, opens the
// finish screen of a finished one, sends a finished one to the upload page, publishes an
// objective one as a practice, and deletes assignments one by one or in bulk into the
// assignment recycle bin.
class MadeAssignments final : public MadeList<Assignment>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MadeAssignments)

public:
    explicit MadeAssignments(QWidget *parent = nullptr);
    // now decides whether a due date has passed; timers drive the long press.
    MadeAssignments(LocalClock now, ScreenTimerFactory timers, QWidget *parent = nullptr);
    ~MadeAssignments() override;

    // query, trimmed and lower-cased, is part of the name, the type or the local due date
    // ("EEE, MMM d, y"); a query of blanks matches everything.
    static bool assignmentMatchesSearch(const Assignment &assignment, const QString &query);
    // The assignments listed now, in store order.
    QList<Assignment> filteredAssignments() const { return listed(); }

    // The tap chooser "Choose one".
    QCoro::Task<> show(Assignment assignment);
    // The menu, entry by entry.
    void upload(const Assignment &assignment);
    void uploadAsPractice(const Assignment &assignment);
    void view(const Assignment &assignment);
    QCoro::Task<> deleteAssignment(Assignment assignment)
    {
        return deleteItem(std::move(assignment));
    }

private:
    void preview(const Assignment &assignment);
    void edit(const Assignment &assignment);
};
