#include "assignments/assignment_lists/made_assignments.h"

#include "assignments/assignment_lists/upload_assignment_page.h"
#include "assignments/create_assigment/create_assignment.h"
#include "assignments/create_assigment/create_assignment_questions.h"
#include "assignments/create_assigment/create_obj_assignment_questions.h"
#include "assignments/create_assigment/finish_assignment.h"
#include "constants/colors.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "lists/list_toolkit.h"
#include "routes.h"
#include "utils/time_extensions.h"

#include "ui/navigator.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcMadeAssignments, "tundro.assignments.made")

using namespace Qt::Literals::StringLiterals;

namespace {

using Page = MadeList<Assignment>;

const QString essayType = u"essay"_s;
const QString objectiveType = u"objective"_s;
const QString datePattern = u"EEE, MMM d, y"_s;

// "Objective Assignment", "Essay Assignment".
QString typeText(const Assignment &assignment)
{
    QString type = assignment.type;
    if (!type.isEmpty()) {
        type[0] = type[0].toUpper();
    }
    return type + u" Assignment"_s;
}

MadeAssignments &page(Page &list)
{
    return static_cast<MadeAssignments &>(list);
}

MadeKind<Assignment> madeAssignmentsKind()
{
    MadeKind<Assignment> kind;
    kind.title = u"MY ASSIGNMENTS"_s;
    kind.searchHint = u"Search assignments by name, type, or date..."_s;
    kind.store = [] {
        return DbAssignmentService().store();
    };
    kind.remove = [](QString name) {
        return DbAssignmentService().deleteKey(name);
    };
    kind.log = lcMadeAssignments;

    kind.emptyLine = u"No Assignments created yet"_s;
    kind.emptyButton = u"Create assignment"_s;
    kind.create = [](Navigator &navigator, QWidget *list) {
        navigator.replaceRoute(list, new CreateAssignment);
    };
    kind.noResultsPrefix = u"No assignments found for "_s;

    kind.matches = &MadeAssignments::assignmentMatchesSearch;
    kind.subtitle = [](const Assignment &assignment) -> QString {
        return u"Due Date: "_s +
               AssignmentTimeExtensions::formatDueDateAndTime(assignment, datePattern) + u" | "_s +
               typeText(assignment);
    };
    kind.titleIcon = [](const Assignment &assignment) {
        return assignment.type == essayType ? IconKind::EditDocument : IconKind::Quiz;
    };
    kind.ready = isAssignmentReady;
    kind.readyColor = Colors::secondary;
    kind.unreadyColor = Colors::accent;
    kind.unreadyColor.setAlphaF(0.7f);
    kind.tap = [](Page &list, const Assignment &assignment) {
        page(list).show(assignment);
    };

    kind.menu = {
        {u"Upload"_s,
         {},
         [](Page &list, const Assignment &assignment) {
             page(list).upload(assignment);
         }},
        {u"Upload as Practice"_s,
         [](const Assignment &assignment) { return assignment.type == objectiveType; },
         [](Page &list, const Assignment &assignment) {
             page(list).uploadAsPractice(assignment);
         }},
        {u"View"_s,
         {},
         [](Page &list, const Assignment &assignment) {
             page(list).view(assignment);
         }},
        {u"Delete"_s, {}, &Page::deleteItem},
    };

    kind.deleteText = u"Are you sure you want to delete this assignment"_s;
    kind.bulkTitle = u"Delete selected assignments?"_s;
    kind.bulkText = u"This removes %1 assignment(s). They will be moved to Recycle Bin."_s;
    kind.bulkDone = u"Deleted %1 assignment(s)"_s;
    return kind;
}

} // namespace

MadeAssignments::MadeAssignments(QWidget *parent)
    : MadeAssignments(localNow, qtScreenTimers(), parent)
{}

MadeAssignments::MadeAssignments(LocalClock now, ScreenTimerFactory timers, QWidget *parent)
    : MadeList(madeAssignmentsKind(), std::move(now), std::move(timers), parent)
{}

MadeAssignments::~MadeAssignments() = default;

bool MadeAssignments::assignmentMatchesSearch(const Assignment &assignment, const QString &query)
{
    // An assignment without a due date offers its name and type only.
    const QString due = AssignmentTimeExtensions::hasDueDate(assignment)
                            ? AssignmentTimeExtensions::formatDueDate(assignment, datePattern)
                            : QString();
    return matchesSearch(query, {assignment.name, assignment.type, due}, SearchQuery::Trimmed);
}

QCoro::Task<> MadeAssignments::show(Assignment assignment)
{
    QPointer<MadeAssignments> self(this);
    auto asked =
        chooseAction(this, u"Choose one"_s, {u"Preview Assignment"_s, u"Edit Assignment"_s});
    const std::optional<int> chosen = co_await std::move(asked);
    if (!self || !Navigator::isOpen(this) || !chosen) {
        co_return;
    }
    if (*chosen == 0) {
        preview(assignment);
    } else {
        edit(assignment);
    }
}

void MadeAssignments::preview(const Assignment &assignment)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    if (assignment.type == essayType && assignment.essayQuestions) {
        navigator->pushNamed(Routes::pPreviewAssignmentList,
                             QVariant::fromValue(*assignment.essayQuestions));
    } else if (assignment.type == objectiveType) {
        navigator->pushNamed(Routes::previewObjAssignment, QVariant::fromValue(assignment));
    } else {
        SnackBarHelper::showSnackBarDirect(
            this, u"Preview for objective assignments is not available yet"_s,
            std::chrono::seconds(2));
    }
}

void MadeAssignments::edit(const Assignment &assignment)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    if (assignment.type == essayType) {
        navigator->push(new CreateAssignmentQuestions(assignment));
    } else {
        navigator->push(new CreateObjAssignmentQuestions(assignment));
    }
}

void MadeAssignments::upload(const Assignment &assignment)
{
    // Completeness first, then the due date.
    if (!isAssignmentReady(assignment)) {
        SnackBarHelper::showSnackBar(this, u"assignment is not complete"_s);
        return;
    }
    const std::optional<DateTime> due = AssignmentTimeExtensions::dueDateLocal(assignment);
    if (due && *due < now()()) {
        SnackBarHelper::showSnackBar(this, u"Due date must not be in the past"_s);
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(new UploadAssignmentPage(assignment));
    }
}

void MadeAssignments::uploadAsPractice(const Assignment &assignment)
{
    // Neither the finished flag nor the due date matters here, and the store is left alone;
    // only a practice without a question is refused.
    openPracticeUpload(this, assignment);
}

void MadeAssignments::view(const Assignment &assignment)
{
    if (!isAssignmentReady(assignment)) {
        SnackBarHelper::showSnackBar(this, u"assignment isn’t Completed"_s);
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(new FinishAssignment(assignment));
    }
}
