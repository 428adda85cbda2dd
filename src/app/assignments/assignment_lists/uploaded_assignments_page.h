#pragma once

#include "class_services/assignment_records.h"
#include "lists/list_dialogs.h"
#include "utils/screen_timer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <chrono>
#include <optional>

class ListScaffold;
class QToolButton;

// "UPLOADED ASSIGNMENTS": the assignments the teacher has uploaded, loaded from the backend once
// per opening (summary columns only, no questions), due or past their due date by the device
// clock; past ones are shown until the teacher hides them. From it the teacher opens an
// assignment's submissions, previews its questions (loaded then), looks up its access key and
// password, and takes an assignment that is not past and has no submissions back from the
// backend into My Assignments.
class UploadedAssignmentsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadedAssignmentsPage)

public:
    // The columns the list reads: no questions.
    static const QString listColumns;
    static constexpr std::chrono::seconds listLimit{25};
    static constexpr std::chrono::seconds fullAssignmentLimit{10};
    static constexpr std::chrono::seconds removeLimit{12};

    explicit UploadedAssignmentsPage(QWidget *parent = nullptr);
    // now gives the device's local time (past status, hide-past); timers drive the long press.
    UploadedAssignmentsPage(LocalClock now, ScreenTimerFactory timers, QWidget *parent = nullptr);
    ~UploadedAssignmentsPage() override;

    // Past once now is after its due date; an assignment without one is never past.
    static bool isPast(const Assignment &assignment, const DateTime &now);
    // query, lower-cased, is part of the name, the local due date ("EEEE, MMM d, yyyy") or the
    // type; an empty query matches everything.
    static bool assignmentMatchesSearch(const Assignment &assignment, const QString &query);
    // assignments in list order that match query and, with hidePast, are not past at now.
    static QList<Assignment> filterAssignments(const QList<Assignment> &assignments,
                                               const QString &query, bool hidePast,
                                               const DateTime &now);

    struct Load
    {
        QList<Assignment> assignments;
        // Empty when the load succeeded.
        QString error;
    };
    // The signed-in teacher's rows, latest due date first and those without one last; nothing
    // (and no request) when nobody is signed in. A row without a required value fails the load.
    static QCoro::Task<Load> fetchAssignments();
    // The whole row of one assignment, questions included.
    static QCoro::Task<std::optional<Assignment>> fetchFullAssignment(QString id);

    ListScaffold *scaffold() const { return m_scaffold; }
    const QList<Assignment> &loadedAssignments() const { return m_assignments; }
    QList<Assignment> filteredAssignments() const;
    bool hidePast() const { return m_hidePast; }
    void setHidePast(bool hide);

    QCoro::Task<> refresh();
    void viewSubmissions(const Assignment &assignment);
    QCoro::Task<> reviewAssignment(Assignment assignment);
    QCoro::Task<> viewAccessInfo(Assignment assignment);
    // "Remove from Upload".
    QCoro::Task<> deleteAssignment(Assignment assignment);

private:
    enum class LoadState { Loading, Failed, Loaded };
    void rebuild();
    // How many students submitted the assignment; none when the count could not be read.
    static QCoro::Task<std::optional<qint64>> countSubmissions(QString id);
    QCoro::Task<> showSubmittedRefusal(qint64 count);

    LocalClock m_now;
    LoadState m_state = LoadState::Loading;
    QList<Assignment> m_assignments;
    bool m_hidePast = false;
    int m_loadGeneration = 0;
    ProgressDialog m_spinner;
    QToolButton *m_pastToggle = nullptr;
    ListScaffold *m_scaffold = nullptr;
};
