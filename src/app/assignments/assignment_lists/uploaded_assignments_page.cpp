#include "assignments/assignment_lists/uploaded_assignments_page.h"

#include "assignments/create_assigment/create_assignment.h"
#include "constants/colors.h"
#include "db_services/db_services.h"
#include "lists/list_state.h"
#include "routes.h"
#include "utils/time_extensions.h"

#include "ui/navigator.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using Page = UploadedList<Assignment>;

const QString duePattern = u"EEEE, MMM d, yyyy"_s;

Assignment wholeAssignment(const QVariantMap &row)
{
    return Assignment::fromMap(row, true);
}

Assignment listedAssignment(const QVariantMap &row)
{
    Assignment assignment = wholeAssignment(row);
    assignment.isFinished = true;
    return assignment;
}

// Past once now is after its due date; an assignment without one is never past.
UploadedStatus statusAt(const Assignment &assignment, const DateTime &now)
{
    const std::optional<DateTime> due = AssignmentTimeExtensions::dueDateLocal(assignment);
    return due && now > *due ? UploadedStatus::Past : UploadedStatus::Upcoming;
}

// "View Assignment" and "Review Assignment": the questions of the assignment's type.
const UploadedReview<Assignment> questionsReview{
    u"Failed to load assignment details"_s, [](Navigator &navigator, const Assignment &whole) {
        if (whole.type == u"essay" && whole.essayQuestions && !whole.essayQuestions->isEmpty()) {
            navigator.pushNamed(Routes::pPreviewAssignmentList,
                                QVariant::fromValue(*whole.essayQuestions));
        } else if (whole.type == u"objective" && whole.objectiveQuestions &&
                   !whole.objectiveQuestions->isEmpty()) {
            navigator.pushNamed(Routes::previewObjAssignment, QVariant::fromValue(whole));
        } else {
            return u"No questions available for review"_s;
        }
        return QString();
    }};

UploadedKind<Assignment> uploadedAssignmentsKind()
{
    UploadedKind<Assignment> kind;
    kind.title = u"UPLOADED ASSIGNMENTS"_s;
    kind.searchHint = u"Search assignments by name, type, or date..."_s;
    kind.withStatus = false;
    kind.hidePastTip = u"Hide Past Assignments"_s;
    kind.showPastTip = u"Show Past Assignments"_s;

    // The summary columns: no questions.
    kind.fetch = [] {
        return fetchOwnRecords<Assignment>(u"assignments"_s,
                                           u"id, name, instruction, total_possible_score, "
                                           "due_date, access_key, access_password, type"_s,
                                           u"due_date"_s, std::chrono::seconds(25),
                                           listedAssignment);
    };
    kind.loadFailure = u"Failed to load Assignments."_s;
    kind.fetchWhole = [](QString id) {
        return fetchWholeRecord<Assignment>(u"assignments"_s, std::move(id),
                                            std::chrono::seconds(10), wholeAssignment);
    };
    kind.table = u"assignments"_s;

    kind.emptyLine = u"No Assignments Uploaded Yet"_s;
    kind.emptyButton = u"CREATE ASSIGNMENT"_s;
    kind.create = [](Navigator &navigator, QWidget *page) {
        navigator.replaceRoute(page, new CreateAssignment);
    };
    kind.noResultsPrefix = u"No assignments found for "_s;

    kind.status = statusAt;
    // The name, the local due date or the type.
    kind.matches = [](const Assignment &assignment, const QString &query, UploadedStatus) {
        const QString due = AssignmentTimeExtensions::hasDueDate(assignment)
                                ? AssignmentTimeExtensions::formatDueDate(assignment, duePattern)
                                : QString();
        return matchesSearch(query, {assignment.name, due, assignment.type});
    };
    kind.subtitle = [](const Assignment &assignment, UploadedStatus status) -> QString {
        return (status == UploadedStatus::Past ? u"Finished: "_s : u"Finishes: "_s) +
               AssignmentTimeExtensions::formatDueDateAndTime(assignment, duePattern);
    };
    kind.upcomingColor = Colors::accent;
    kind.upcomingColor.setAlphaF(0.7f);
    kind.pastColor = Colors::disabled;

    const auto review = [](Page &page, const Assignment &assignment) {
        page.review(assignment, questionsReview);
    };
    const auto past = [](const Assignment &, UploadedStatus status) {
        return status == UploadedStatus::Past;
    };
    kind.tap = &Page::viewSubmissions;
    kind.menu = {
        {u"View Assignment"_s, {}, review},
        {u"View Access Info"_s, {}, &Page::viewAccessInfo},
        {u"Review Assignment"_s, {}, review},
        {QString(), past, {}},
        {u"Remove from Upload"_s, std::not_fn(past), &Page::removeFromUpload},
    };

    kind.submissions = [](Navigator &navigator, const Assignment &assignment) {
        navigator.pushNamed(Routes::viewAssSubmisions,
                            QVariant::fromValue(assignment.id.value_or(QString())));
    };
    kind.accessRows = [](const Assignment &assignment) {
        return QList<std::pair<QString, QString>>{
            {u"Access Key"_s, assignment.accessKey.value_or(QString())},
            {u"Access Password"_s, assignment.accessPassword.value_or(QString())}};
    };
    kind.removal.question = u"Are you sure you want to remove this assignment from upload? "_s;
    kind.removal.removed = u"Assignment removed from upload, tell your students"_s;
    kind.removal.submissionsTable = u"assignment_submissions"_s;
    kind.removal.submissionsColumn = u"assignment_id"_s;
    kind.removal.submittedRefusal =
        u"%1 student(s) have submitted this assignment. It cannot be removed."_s;
    kind.removal.takeBack = UploadedRemoval<Assignment>::TakeBack{
        .store = [] { return DbAssignmentService().store(); },
        // Made assignments are kept under their trimmed names.
        .key = [](const Assignment &whole) { return whole.name.trimmed(); },
        // A finished assignment of this teacher's own; the credentials and the id belong to
        // the row.
        .madeCopy =
            [](Assignment whole) {
                whole.isFinished = true;
                whole.id.reset();
                whole.accessKey = QString();
                whole.accessPassword = QString();
                return whole;
            },
        .notSaved = u"The assignment could not be saved to My Assignments, so it stays "
                    "uploaded: "_s,
        .copyKept = u". The assignment is still uploaded; a copy is in My Assignments."_s,
    };
    return kind;
}

} // namespace

UploadedAssignmentsPage::UploadedAssignmentsPage(QWidget *parent)
    : UploadedAssignmentsPage(localNow, qtScreenTimers(), parent)
{}

UploadedAssignmentsPage::UploadedAssignmentsPage(LocalClock now, ScreenTimerFactory timers,
                                                 QWidget *parent)
    : UploadedList(uploadedAssignmentsKind(), std::move(now), std::move(timers), parent)
{}

UploadedAssignmentsPage::~UploadedAssignmentsPage() = default;

QCoro::Task<> UploadedAssignmentsPage::reviewAssignment(Assignment assignment)
{
    return review(std::move(assignment), questionsReview);
}
