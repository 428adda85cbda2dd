#include "assignments/assignment_lists/uploaded_assignments_page.h"

#include "assignments/create_assigment/create_assignment.h"
#include "class_services/record_error.h"
#include "constants/colors.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "lists/list_toolkit.h"
#include "lists/name_clash.h"
#include "routes.h"
#include "supabase_service/backend_access.h"
#include "utils/time_extensions.h"

#include "backend/backend_client.h"
#include "ui/navigator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcUploadedAssignments, "tundro.assignments.uploaded")

namespace {

const QString duePattern = QStringLiteral("EEEE, MMM d, yyyy");
const QString removeFailed = QStringLiteral("Failed to delete from server");

Assignment listedAssignment(const QVariantMap &row)
{
    Assignment assignment = Assignment::fromMap(row, true);
    assignment.isFinished = true;
    return assignment;
}

} // namespace

const QString UploadedAssignmentsPage::listColumns = QStringLiteral(
    "id, name, instruction, total_possible_score, due_date, access_key, access_password, type");

UploadedAssignmentsPage::UploadedAssignmentsPage(QWidget *parent)
    : UploadedAssignmentsPage(localNow, qtScreenTimers(), parent)
{}

UploadedAssignmentsPage::UploadedAssignmentsPage(LocalClock now, ScreenTimerFactory timers,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_now(std::move(now))
{
    m_scaffold = ListScaffold::fillPage(
        this,
        {.title = QStringLiteral("UPLOADED ASSIGNMENTS"),
         .searchHint = QStringLiteral("Search assignments by name, type, or date..."),
         .withStatus = false,
         .timers = std::move(timers)},
        [this] { rebuild(); });
    m_pastToggle = m_scaffold->topBar()->addIconAction(
        ListTopBar::Mode::Browsing, IconKind::Visibility, QStringLiteral("Hide Past Assignments"),
        [this] { setHidePast(!m_hidePast); });
    // The one load of this opening; later reloads replace it.
    refresh();
}

UploadedAssignmentsPage::~UploadedAssignmentsPage() = default;

bool UploadedAssignmentsPage::isPast(const Assignment &assignment, const DateTime &now)
{
    const std::optional<DateTime> due = AssignmentTimeExtensions::dueDateLocal(assignment);
    return due && now > *due;
}

bool UploadedAssignmentsPage::assignmentMatchesSearch(const Assignment &assignment,
                                                      const QString &query)
{
    const QString due = AssignmentTimeExtensions::hasDueDate(assignment)
                            ? AssignmentTimeExtensions::formatDueDate(assignment, duePattern)
                            : QString();
    return matchesSearch(query, {assignment.name, due, assignment.type});
}

QList<Assignment> UploadedAssignmentsPage::filterAssignments(const QList<Assignment> &assignments,
                                                             const QString &query, bool hidePast,
                                                             const DateTime &now)
{
    QList<Assignment> out;
    for (const Assignment &assignment : assignments) {
        if (!assignmentMatchesSearch(assignment, query)) {
            continue;
        }
        if (hidePast && isPast(assignment, now)) {
            continue;
        }
        out.append(assignment);
    }
    return out;
}

QCoro::Task<UploadedAssignmentsPage::Load> UploadedAssignmentsPage::fetchAssignments()
{
    auto loading = fetchOwnRows(QStringLiteral("assignments"), listColumns,
                                QStringLiteral("due_date"), listLimit);
    const OwnRows own = co_await std::move(loading);
    Load load;
    load.error =
        own.error.isEmpty() ? readRows(own.rows, listedAssignment, load.assignments) : own.error;
    co_return load;
}

QCoro::Task<std::optional<Assignment>> UploadedAssignmentsPage::fetchFullAssignment(QString id)
{
    auto loading = fetchRowById(QStringLiteral("assignments"), id, fullAssignmentLimit);
    const std::optional<QVariantMap> row = co_await std::move(loading);
    if (!row) {
        co_return std::nullopt;
    }
    try {
        co_return Assignment::fromMap(*row, true);
    } catch (const RecordError &error) {
        qCWarning(lcUploadedAssignments) << "Assignment" << id << "cannot be read:" << error.what();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> UploadedAssignmentsPage::countSubmissions(QString id)
{
    BackendClient *client = appBackendClient();
    if (!client) {
        co_return std::nullopt;
    }
    auto sent = client->execute(Query::from(QStringLiteral("assignment_submissions"))
                                    .select(QStringLiteral("id"))
                                    .eq(QStringLiteral("assignment_id"), id)
                                    .limit(1)
                                    .count()
                                    .timeout(fullAssignmentLimit));
    const QueryResult result = co_await std::move(sent);
    if (!result || !result.value().count) {
        qCWarning(lcUploadedAssignments)
            << "Counting the submissions of" << id
            << "failed:" << (result ? QStringLiteral("no count") : result.error().toString());
        co_return std::nullopt;
    }
    co_return *result.value().count;
}

QList<Assignment> UploadedAssignmentsPage::filteredAssignments() const
{
    return filterAssignments(m_assignments, m_scaffold->searchText(), m_hidePast, m_now());
}

void UploadedAssignmentsPage::setHidePast(bool hide)
{
    m_hidePast = hide;
    showPastToggle(m_pastToggle, hide, QStringLiteral("Hide Past Assignments"),
                   QStringLiteral("Show Past Assignments"));
    rebuild();
}

QCoro::Task<> UploadedAssignmentsPage::refresh()
{
    const int generation = ++m_loadGeneration;
    m_state = LoadState::Loading;
    rebuild();
    QPointer<UploadedAssignmentsPage> self(this);
    auto loading = fetchAssignments();
    Load load = co_await std::move(loading);
    // A later refresh, or the page gone: this answer is dropped.
    if (!self || generation != m_loadGeneration) {
        co_return;
    }
    if (!load.error.isEmpty()) {
        qCWarning(lcUploadedAssignments)
            << "Loading the uploaded assignments failed:" << load.error;
        m_state = LoadState::Failed;
    } else {
        m_assignments = std::move(load.assignments);
        m_state = LoadState::Loaded;
    }
    rebuild();
}

void UploadedAssignmentsPage::rebuild()
{
    if (m_state == LoadState::Loading) {
        m_scaffold->showLoading();
        return;
    }
    if (m_state == LoadState::Failed) {
        m_scaffold->showFailure(QStringLiteral("Failed to load Assignments."),
                                QStringLiteral("Try Again"), [this] { refresh(); });
        return;
    }
    if (m_assignments.isEmpty()) {
        m_scaffold->showEmpty([this] {
            return new EmptyStatePage(QStringLiteral("UPLOADED ASSIGNMENTS"),
                                      QStringLiteral("No Assignments Uploaded Yet"),
                                      QStringLiteral("CREATE ASSIGNMENT"), [this] {
                                          if (Navigator *navigator = Navigator::of(this)) {
                                              navigator->replaceRoute(this, new CreateAssignment);
                                          }
                                      });
        });
        return;
    }
    const DateTime now = m_now();
    const QString &search = m_scaffold->searchText();
    const QList<Assignment> listed = filterAssignments(m_assignments, search, m_hidePast, now);
    if (listed.isEmpty() && !search.isEmpty()) {
        m_scaffold->showNoResults(
            noResultsLine(QStringLiteral("No assignments found for "), search));
        return;
    }
    m_scaffold->showTiles(
        int(listed.size()),
        [this, listed, now](int index) {
            const Assignment &assignment = listed.at(index);
            const bool past = isPast(assignment, now);
            ListTileSpec tile;
            tile.title = assignment.name;
            tile.subtitle = (past ? QStringLiteral("Finished: ") : QStringLiteral("Finishes: ")) +
                            AssignmentTimeExtensions::formatDueDateAndTime(assignment, duePattern);
            if (past) {
                tile.color = Colors::disabled;
            } else {
                tile.color = Colors::accent;
                tile.color.setAlphaF(0.7f);
            }
            tile.onTap = [this, assignment] {
                viewSubmissions(assignment);
            };
            const auto review = [this, assignment] {
                reviewAssignment(assignment);
            };
            tile.menu.append({QStringLiteral("View Assignment"), review});
            tile.menu.append({QStringLiteral("View Access Info"), [this, assignment] {
                                  viewAccessInfo(assignment);
                              }});
            tile.menu.append({QStringLiteral("Review Assignment"), review});
            if (past) {
                tile.menu.append({QString(), {}});
            } else {
                tile.menu.append({QStringLiteral("Remove from Upload"), [this, assignment] {
                                      deleteAssignment(assignment);
                                  }});
            }
            return tile;
        },
        [listed](int index) { return listed.at(index).id.value_or(listed.at(index).name); });
}

void UploadedAssignmentsPage::viewSubmissions(const Assignment &assignment)
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->pushNamed(Routes::viewAssSubmisions,
                             QVariant::fromValue(assignment.id.value_or(QString())));
    }
}

QCoro::Task<> UploadedAssignmentsPage::reviewAssignment(Assignment assignment)
{
    m_spinner.show(this);
    QPointer<UploadedAssignmentsPage> self(this);
    auto loading = fetchFullAssignment(assignment.id.value_or(QString()));
    const std::optional<Assignment> full = co_await std::move(loading);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    m_spinner.close();
    if (!full) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Failed to load assignment details"));
        co_return;
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    if (full->type == u"essay" && full->essayQuestions && !full->essayQuestions->isEmpty()) {
        navigator->pushNamed(Routes::pPreviewAssignmentList,
                             QVariant::fromValue(*full->essayQuestions));
    } else if (full->type == u"objective" && full->objectiveQuestions &&
               !full->objectiveQuestions->isEmpty()) {
        navigator->pushNamed(Routes::previewObjAssignment, QVariant::fromValue(*full));
    } else {
        SnackBarHelper::showSnackBar(this, QStringLiteral("No questions available for review"));
    }
}

QCoro::Task<> UploadedAssignmentsPage::viewAccessInfo(Assignment assignment)
{
    return showAccessInfo(
        this, {{QStringLiteral("Access Key"), assignment.accessKey.value_or(QString())},
               {QStringLiteral("Access Password"), assignment.accessPassword.value_or(QString())}});
}

QCoro::Task<> UploadedAssignmentsPage::showSubmittedRefusal(qint64 count)
{
    auto told = askChoice(
        this, QString(),
        QStringLiteral("%1 student(s) have submitted this assignment. It cannot be removed.")
            .arg(count),
        {QStringLiteral("Close")}, false);
    co_await std::move(told);
}

QCoro::Task<> UploadedAssignmentsPage::deleteAssignment(Assignment assignment)
{
    QPointer<UploadedAssignmentsPage> self(this);
    auto asked = showConfirmDialog(
        this, QStringLiteral("Confirm Deletion"),
        QStringLiteral("Are you sure you want to remove this assignment from upload? "),
        QStringLiteral("Cancel"), QStringLiteral("Delete"));
    const std::optional<bool> confirmed = co_await std::move(asked);
    if (!self || !Navigator::isOpen(this) || confirmed != true) {
        co_return;
    }
    const QString id = assignment.id.value_or(QString());
    m_spinner.show(this);
    // Students who submitted keep the row: their work and its marking refer to it.
    auto counting = countSubmissions(id);
    const std::optional<qint64> submitted = co_await std::move(counting);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    if (!submitted || *submitted > 0) {
        m_spinner.close();
        if (!submitted) {
            SnackBarHelper::showSnackBar(this, removeFailed);
        } else {
            auto told = showSubmittedRefusal(*submitted);
            co_await std::move(told);
        }
        co_return;
    }
    // The whole assignment first: it goes back into My Assignments once the row is gone.
    auto loading = fetchFullAssignment(id);
    std::optional<Assignment> full = co_await std::move(loading);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    if (!full) {
        m_spinner.close();
        SnackBarHelper::showSnackBar(this, removeFailed);
        co_return;
    }
    // Made assignments are kept under their trimmed names.
    const QString key = full->name.trimmed();
    bool keepBoth = false;
    if (DbAssignmentService().confirm(key)) {
        m_spinner.close();
        auto clash = askNameClash(this, false, key);
        const NameClashChoice choice = co_await std::move(clash);
        if (!self || !Navigator::isOpen(this) || choice == NameClashChoice::Cancel) {
            co_return;
        }
        keepBoth = choice == NameClashChoice::KeepBoth;
        m_spinner.show(this);
    }
    // The made-assignments store of this teacher, kept for the write even if the page closes.
    DbAssignmentService made;
    // Back as a finished assignment of this teacher's own; the credentials and the id belong to
    // the row.
    Assignment back = *full;
    back.name = keepBoth ? firstFreeName(made, key) : key;
    back.isFinished = true;
    back.id.reset();
    back.accessKey = QString();
    back.accessPassword = QString();
    // Saved on this computer first: the row goes only once My Assignments holds the whole
    // assignment.
    const std::optional<Assignment> replaced = made.get(back.name);
    auto written = made.add(back.name, back);
    const StoreResult stored = co_await std::move(written);
    if (!stored.ok()) {
        qCWarning(lcUploadedAssignments)
            << "The assignment" << back.name
            << "could not be saved to My Assignments; its row stays:" << stored.error;
        if (self) {
            m_spinner.close();
            SnackBarHelper::showSnackBar(
                this, QStringLiteral("The assignment could not be saved to My Assignments, so it "
                                     "stays uploaded: ") +
                          stored.error);
        }
        co_return;
    }
    const QString copyKept =
        QStringLiteral(". The assignment is still uploaded; a copy is in My Assignments.");
    auto removing = removeUploadedRow(QStringLiteral("assignments"), id, removeLimit);
    const UploadedRowRemoval removal = co_await std::move(removing);
    if (removal.outcome != UploadedRowRemoval::Outcome::Removed) {
        if (removal.outcome == UploadedRowRemoval::Outcome::NoRow) {
            qCWarning(lcUploadedAssignments) << "Delete of" << id << "removed no row";
        } else {
            qCWarning(lcUploadedAssignments).noquote() << "Delete failed: " + removal.error;
        }
        // The row certainly stays (gone already, or students' work refers to it): My
        // Assignments holds again what it held before. After any other failure the row may be
        // gone, and the copy stays.
        bool copyStays = true;
        if (removal.rowStays()) {
            auto undone = replaced
                              ? made.add(back.name, *replaced)
                              : KeyedStoreService<Assignment>(made.store()).deleteKey(back.name);
            const StoreResult restored = co_await std::move(undone);
            copyStays = !restored.ok();
            if (copyStays) {
                qCWarning(lcUploadedAssignments)
                    << "The copy of" << back.name << "stays in My Assignments:" << restored.error;
            }
        }
        if (!self) {
            co_return;
        }
        m_spinner.close();
        if (removal.keptByAReference()) {
            // A submission arrived after the count.
            auto recounting = countSubmissions(id);
            const std::optional<qint64> now = co_await std::move(recounting);
            if (self && Navigator::isOpen(this) && now && *now > 0) {
                auto told = showSubmittedRefusal(*now);
                co_await std::move(told);
                co_return;
            }
        }
        if (self && Navigator::isOpen(this)) {
            SnackBarHelper::showSnackBar(this, copyStays ? removeFailed + copyKept : removeFailed);
            if (removal.outcome == UploadedRowRemoval::Outcome::NoRow) {
                refresh();
            }
        }
        co_return;
    }
    if (self) {
        refresh();
        SnackBarHelper::showSnackBar(
            this, QStringLiteral("Assignment removed from upload, tell your students"));
        m_spinner.close();
    }
}
