#include "assignments/assignment_lists/made_assignments.h"

#include "assignments/assignment_lists/upload_assignment_page.h"
#include "assignments/create_assigment/create_assignment.h"
#include "assignments/create_assigment/create_assignment_questions.h"
#include "assignments/create_assigment/create_obj_assignment_questions.h"
#include "assignments/create_assigment/finish_assignment.h"
#include "constants/colors.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "lists/list_toolkit.h"
#include "routes.h"
#include "utils/time_extensions.h"

#include "ui/navigator.h"

#include <QLoggingCategory>
#include <QShowEvent>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcMadeAssignments, "tundro.assignments.made")

namespace {

const QString essayType = QStringLiteral("essay");
const QString objectiveType = QStringLiteral("objective");
const QString datePattern = QStringLiteral("EEE, MMM d, y");

QColor tileColor(const Assignment &assignment)
{
    if (isAssignmentReady(assignment)) {
        return Colors::secondary;
    }
    QColor color = Colors::accent;
    color.setAlphaF(0.7f);
    return color;
}

// "Objective Assignment", "Essay Assignment".
QString typeText(const Assignment &assignment)
{
    QString type = assignment.type;
    if (!type.isEmpty()) {
        type[0] = type[0].toUpper();
    }
    return type + QStringLiteral(" Assignment");
}

} // namespace

MadeAssignments::MadeAssignments(QWidget *parent)
    : MadeAssignments(localNow, qtScreenTimers(), parent)
{}

MadeAssignments::MadeAssignments(LocalClock now, ScreenTimerFactory timers, QWidget *parent)
    : QWidget(parent)
    , m_now(std::move(now))
{
    m_scaffold = ListScaffold::fillPage(
        this,
        {.title = QStringLiteral("MY ASSIGNMENTS"),
         .searchHint = QStringLiteral("Search assignments by name, type, or date..."),
         .timers = std::move(timers)},
        [this] { rebuild(); });
    m_scaffold->enableSelection([this] { confirmAndBulkDelete(); });
    rebuild();
}

MadeAssignments::~MadeAssignments() = default;

bool MadeAssignments::assignmentMatchesSearch(const Assignment &assignment, const QString &query)
{
    // An assignment without a due date offers its name and type only.
    const QString due = AssignmentTimeExtensions::hasDueDate(assignment)
                            ? AssignmentTimeExtensions::formatDueDate(assignment, datePattern)
                            : QString();
    return matchesSearch(query, {assignment.name, assignment.type, due}, SearchQuery::Trimmed);
}

void MadeAssignments::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back on top after a screen that may have changed the store (the upload page, an editor).
    if (!event->spontaneous()) {
        rebuild();
    }
}

void MadeAssignments::rebuild()
{
    // The store under its current name, as it holds the assignments now, in its own order.
    const DbAssignmentService service;
    QList<Assignment> all;
    for (auto &[name, assignment] : service.entries()) {
        all.append(std::move(assignment));
    }
    if (all.isEmpty()) {
        m_listed.clear();
        m_scaffold->showEmpty([this] {
            return new EmptyStatePage(QStringLiteral("MY ASSIGNMENTS"),
                                      QStringLiteral("No Assignments created yet"),
                                      QStringLiteral("Create assignment"), [this] {
                                          if (Navigator *navigator = Navigator::of(this)) {
                                              navigator->replaceRoute(this, new CreateAssignment);
                                          }
                                      });
        });
        return;
    }
    const QString &search = m_scaffold->searchText();
    m_listed.clear();
    for (Assignment &assignment : all) {
        if (assignmentMatchesSearch(assignment, search)) {
            m_listed.append(std::move(assignment));
        }
    }
    if (m_listed.isEmpty()) {
        m_scaffold->showNoResults(
            noResultsLine(QStringLiteral("No assignments found for "), search));
        return;
    }
    const QList<Assignment> listed = m_listed;
    m_scaffold->showTiles(
        int(listed.size()),
        [this, listed](int index) {
            const Assignment &assignment = listed.at(index);
            ListTileSpec tile;
            tile.title = assignment.name;
            tile.titleIcon = assignment.type == essayType ? IconKind::EditDocument : IconKind::Quiz;
            tile.subtitle =
                QStringLiteral("Due Date: ") +
                AssignmentTimeExtensions::formatDueDateAndTime(assignment, datePattern) +
                QStringLiteral(" | ") + typeText(assignment);
            tile.color = tileColor(assignment);
            tile.onTap = [this, assignment] {
                show(assignment);
            };
            tile.menu.append({QStringLiteral("Upload"), [this, assignment] {
                                  upload(assignment);
                              }});
            if (assignment.type == objectiveType) {
                tile.menu.append({QStringLiteral("Upload as Practice"), [this, assignment] {
                                      uploadAsPractice(assignment);
                                  }});
            }
            tile.menu.append({QStringLiteral("View"), [this, assignment] {
                                  view(assignment);
                              }});
            tile.menu.append({QStringLiteral("Delete"), [this, assignment] {
                                  deleteAssignment(assignment);
                              }});
            return tile;
        },
        [listed](int index) { return listed.at(index).name; });
}

QCoro::Task<> MadeAssignments::show(Assignment assignment)
{
    QPointer<MadeAssignments> self(this);
    auto asked =
        chooseAction(this, QStringLiteral("Choose one"),
                     {QStringLiteral("Preview Assignment"), QStringLiteral("Edit Assignment")});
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
            this, QStringLiteral("Preview for objective assignments is not available yet"),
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
        SnackBarHelper::showSnackBar(this, QStringLiteral("assignment is not complete"));
        return;
    }
    const std::optional<DateTime> due = AssignmentTimeExtensions::dueDateLocal(assignment);
    if (due && *due < m_now()) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Due date must not be in the past"));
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
        SnackBarHelper::showSnackBar(this, QStringLiteral("assignment isn’t Completed"));
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(new FinishAssignment(assignment));
    }
}

QCoro::Task<> MadeAssignments::deleteAssignment(Assignment assignment)
{
    QPointer<MadeAssignments> self(this);
    auto asked = askYesNo(this, QString(),
                          QStringLiteral("Are you sure you want to delete this assignment"));
    const bool yes = co_await std::move(asked);
    if (!self || !Navigator::isOpen(this) || !yes) {
        co_return;
    }
    // Into the bin, then out of the store under its current name.
    auto deleted = DbAssignmentService().deleteKey(assignment.name);
    rebuild();
    const StoreResult result = co_await std::move(deleted);
    if (!result.ok()) {
        qCWarning(lcMadeAssignments) << "Deleting" << assignment.name << "failed:" << result.error;
    }
    if (self) {
        rebuild();
    }
}

QCoro::Task<> MadeAssignments::confirmAndBulkDelete()
{
    QPointer<MadeAssignments> self(this);
    auto asked = confirmSelection(
        this, m_scaffold, QStringLiteral("Delete selected assignments?"),
        QStringLiteral("This removes %1 assignment(s). They will be moved to Recycle Bin."));
    const std::optional<QStringList> selected = co_await std::move(asked);
    if (!selected || !Navigator::isOpen(this)) {
        co_return;
    }
    const QStringList &names = *selected;
    // Each assignment present in the store goes to the bin and then leaves the store, name by
    // name in selection order.
    DbAssignmentService service;
    std::vector<std::pair<QString, QCoro::Task<StoreResult>>> deletions;
    for (const QString &name : names) {
        if (service.confirm(name)) {
            deletions.emplace_back(name, service.deleteKey(name));
        }
    }
    finishBulkAction(this, m_scaffold,
                     QStringLiteral("Deleted %1 assignment(s)").arg(names.size()));
    for (auto &[name, deletion] : deletions) {
        const StoreResult result = co_await std::move(deletion);
        if (!result.ok()) {
            qCWarning(lcMadeAssignments) << "Deleting" << name << "failed:" << result.error;
        }
    }
    if (self) {
        rebuild();
    }
}
