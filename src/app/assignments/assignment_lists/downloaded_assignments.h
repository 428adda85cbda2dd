#pragma once

#include "class_services/assignment_records.h"
#include "controls/icons.h"
#include "services/assignment_keeper.h"
#include "supabase_service/operation_result.h"
#include "utils/screen_timer.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>

#include <functional>

class ListBusyOverlay;
class ExpandableCard;
class ExpandableCardList;
class ListScaffold;

// What the downloaded-assignments list needs besides its keeper: its clock (the due status),
// its timers (the long press) and the submission (empty: submitAnsweredAssignment).
struct DownloadedAssignmentsSetup
{
    LocalClock now = localNow;
    ScreenTimerFactory timers = qtScreenTimers();
    std::function<QCoro::Task<OperationResult<>>(AnsweredAssignment answered, bool isLate)> submit;
};

// "DOWNLOADED ASSIGNMENTS": the assignments the student retrieved on this device and has not
// submitted yet, from the downloaded-assignments store, one expandable card each with how close
// its due date is and how much of it is answered. From a card the student answers it, submits
// it (late once the due date has passed, behind a confirmation and a busy overlay), views its
// details or removes the download while its due date is ahead. The card of an assignment whose
// submission did not reach the server says so until one does, as its keeper keeps that with the
// assignment. The keeper's copies are read again at every rebuild; the list rebuilds when an
// answering page or the retrieval page that it opened closes.
class DownloadedAssignments final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadedAssignments)

public:
    struct Status
    {
        QString label; // "Overdue", "Due Soon", "Upcoming"
        QColor color;
        IconKind icon = IconKind::Calendar;
        bool overdue = false;
    };

    explicit DownloadedAssignments(QWidget *parent = nullptr);
    DownloadedAssignments(DownloadedAssignmentsSetup setup, QWidget *parent = nullptr);
    ~DownloadedAssignments() override;

    // Overdue strictly after the due instant; Due Soon while fewer than 48 hours are left.
    static Status statusAt(const AnsweredAssignment &answered, const DateTime &now);
    // "numberOfQuestions", "marksAvailable" and "numberOfAnswers" of the answers of the type
    // (essay answers for "essay", objective answers otherwise). Objective figures count only
    // "normal" questions: section headings are never answered.
    static QMap<QString, QString> getAnsweredInfo(const AnsweredAssignment &answered);
    // query (lower-cased, not trimmed) is part of the name, the type, the due time "h:mm a" or
    // the due date "EEEE, MMMM d, y"; an empty query matches everything.
    static bool assignmentMatchesSearch(const AnsweredAssignment &answered, const QString &query);
    static IconKind typeIcon(const QString &type);
    // The key of a record's card and selection: its assignment id.
    static QString keyOf(const AnsweredAssignment &answered) { return answered.assignmentId; }
    // What the card of an assignment not sent yet says.
    static QString notSentText();

    QList<AnsweredAssignment> filteredAssignments() const { return m_listed; }
    ListScaffold *scaffold() const { return m_scaffold; }
    ExpandableCardList *cards() const { return m_cards; }
    ListBusyOverlay *busyOverlay() const { return m_overlay; }
    bool isSubmitting() const { return m_submitting; }
    // Lists the store again.
    void rebuild();

    // A card's menu: "details", "submit" or "delete", judged by the clock at the choice.
    void menuChosen(const AnsweredAssignment &answered, const QString &value);
    // "Start / Continue": the answering page of the assignment's type.
    void openAnswering(const AnsweredAssignment &answered);
    void showAssignmentDetailsDialog(const AnsweredAssignment &answered);
    // Submits the copy as its keeper holds it now, after a confirmation.
    QCoro::Task<> submit(AnsweredAssignment answered, bool isLate);
    QCoro::Task<> deleteAssignment(AnsweredAssignment answered);
    // "Remove selected": every selected download whose due date is still ahead.
    QCoro::Task<> confirmAndBulkDelete();

private:
    void fillCard(ExpandableCard *card, const AnsweredAssignment &answered, const DateTime &now);
    QWidget *buildBody(const AnsweredAssignment &answered, const DateTime &now);
    QCoro::Task<bool> confirmSubmit(AnsweredAssignment answered, bool isLate);
    QCoro::Task<> pushAndRebuild(QWidget *page);
    QCoro::Task<> pushNamedAndRebuild(QString route, QVariant argument);
    void setSubmitting(bool submitting);

    DownloadedAssignmentsSetup m_setup;
    AssignmentKeeper m_keeper;
    QList<AnsweredAssignment> m_listed;
    bool m_submitting = false;
    ListScaffold *m_scaffold = nullptr;
    ExpandableCardList *m_cards = nullptr;
    ListBusyOverlay *m_overlay = nullptr;
};
