#pragma once

#include "class_services/assignment_records.h"
#include "services/assignment_keeper.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AppBar;
class ObjectiveWalkView;
class QLabel;

// The screen on which a student answers a downloaded objective assignment, one entry at a time:
// four options A to D chosen by a click on a row or the keys A to D, free movement by
// "Previous"/"Next", the arrow keys and the question grid. Every choice has the assignment's
// keeper write the answers under its assignment id into the downloaded-assignments store; a
// write that fails says "Failed to save: " and why, and the choice stays on screen and in
// memory. "Done" writes once more and closes only once that write succeeded. Nothing goes to
// the backend: the assignment is submitted from the list of downloaded assignments.
class TakeAssObj final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TakeAssObj)

public:
    explicit TakeAssObj(AnsweredAssignment answeredAssignment, QWidget *parent = nullptr);
    ~TakeAssObj() override;

    // The record as answered so far.
    const AnsweredAssignment &answeredAssignment() const { return m_record; }
    AppBar *appBar() const { return m_bar; }
    // The walking view, or null when there is nothing to answer.
    ObjectiveWalkView *view() const { return m_view; }
    // "No questions available in this assignment.", or null while there are entries.
    QLabel *noEntriesNotice() const { return m_noEntries; }
    // The highlighted option of the entry shown (0 to 3), or -1.
    int selectedOption() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadAssignment();
    const QList<ObjAnsweredAssignmentQuestion> &answers() const;
    bool letterKey(int key, Qt::KeyboardModifiers modifiers);
    void selectAnswer(int option);
    QCoro::Task<bool> saveAssignment();
    QCoro::Task<> finalizeSubmission();

    AnsweredAssignment m_record;
    AssignmentKeeper m_keeper;
    QString m_loadError; // told once the screen shows
    bool m_finishing = false;
    AppBar *m_bar = nullptr;
    ObjectiveWalkView *m_view = nullptr;
    QLabel *m_noEntries = nullptr;
};
