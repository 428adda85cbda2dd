#include "practices/uploaded_practices_page.h"

#include "assignments/create_assigment/create_assignment.h"
#include "constants/colors.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "lists/list_toolkit.h"
#include "routes.h"
#include "supabase_service/assignment_operations.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client.h"
#include "ui/navigator.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcUploadedPractices, "tundro.practices.uploaded")

namespace {

const QString kTitle = QStringLiteral("UPLOADED PRACTICES");

} // namespace

UploadedPracticesPage::UploadedPracticesPage(QWidget *parent)
    : UploadedPracticesPage(qtScreenTimers(), parent)
{}

UploadedPracticesPage::UploadedPracticesPage(ScreenTimerFactory timers, QWidget *parent)
    : QWidget(parent)
{
    m_scaffold = ListScaffold::fillPage(
        this,
        {.title = kTitle,
         .searchHint = QStringLiteral("Search uploaded practices by name..."),
         .timers = std::move(timers)},
        [this] { rebuild(); });
    m_scaffold->topBar()->addIconAction(ListTopBar::Mode::Browsing, IconKind::Refresh,
                                        QStringLiteral("Refresh"), [this] { load(); });
    load();
}

UploadedPracticesPage::~UploadedPracticesPage() = default;

bool UploadedPracticesPage::practiceMatchesSearch(const Assignment &practice, const QString &query)
{
    return matchesSearch(query,
                         {practice.name, QStringLiteral("objective"), QStringLiteral("practice")});
}

QList<Assignment> UploadedPracticesPage::filteredPractices() const
{
    QList<Assignment> listed = m_practices;
    const QString &search = m_scaffold->searchText();
    listed.removeIf(
        [&search](const Assignment &practice) { return !practiceMatchesSearch(practice, search); });
    return listed;
}

QCoro::Task<> UploadedPracticesPage::load()
{
    m_loading = true;
    rebuild();
    QPointer<UploadedPracticesPage> self(this);
    auto fetching = fetchMyUploadedPractices();
    OperationResult<QList<Assignment>> fetched = co_await std::move(fetching);
    if (!self) {
        co_return;
    }
    m_loading = false;
    if (!fetched.success || !fetched.data) {
        rebuild();
        if (Navigator::isOpen(this)) {
            SnackBarHelper::showSnackBar(this, fetched.message);
        }
        co_return;
    }
    m_practices = std::move(*fetched.data);
    rebuild();
}

void UploadedPracticesPage::rebuild()
{
    if (m_loading) {
        m_scaffold->showLoading();
        return;
    }
    if (m_practices.isEmpty()) {
        m_scaffold->showEmpty([this] {
            auto *empty = new EmptyStatePage(kTitle, QStringLiteral("No practices uploaded yet"),
                                             QStringLiteral("Create Assignment"),
                                             [this] { openCreateAssignment(); });
            empty->setDetail(QStringLiteral("Create an objective assignment, finish it, then use "
                                            "\"Upload as Practice\" to generate an access key "
                                            "and password."));
            QToolButton *refresh = makeListIconButton(IconKind::Refresh, QStringLiteral("Refresh"));
            connect(refresh, &QToolButton::clicked, this, [this] { load(); });
            addEmptyPageActions(empty, {refresh});
            return empty;
        });
        return;
    }
    const QString &search = m_scaffold->searchText();
    const QList<Assignment> listed = filteredPractices();
    if (listed.isEmpty() && !search.isEmpty()) {
        m_scaffold->showNoResults(noResultsLine(QStringLiteral("No practices found for "), search));
        return;
    }
    m_scaffold->showTiles(
        int(listed.size()),
        [this, listed](int index) {
            const Assignment &practice = listed.at(index);
            ListTileSpec tile;
            tile.title = practice.name;
            tile.subtitle = QStringLiteral("Objective • Practice");
            tile.color = Colors::secondary;
            tile.onTap = [this, practice] {
                viewPractice(practice);
            };
            tile.menu = {
                {QStringLiteral("View Practice"),
                 [this, practice] {
                     viewPractice(practice);
                 }},
                {QStringLiteral("View Access Info"),
                 [this, practice] {
                     viewAccessInfo(practice);
                 }},
                {QStringLiteral("Remove from Upload"),
                 [this, practice] {
                     deletePractice(practice);
                 }},
            };
            return tile;
        },
        [listed](int index) { return listed.at(index).id.value_or(QString::number(index)); });
}

void UploadedPracticesPage::openCreateAssignment()
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(new CreateAssignment);
    }
}

void UploadedPracticesPage::viewPractice(const Assignment &practice)
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->pushNamed(Routes::previewObjAssignment, QVariant::fromValue(practice));
    }
}

QCoro::Task<> UploadedPracticesPage::viewAccessInfo(Assignment practice)
{
    return showAccessInfo(
        this, {{QStringLiteral("Access Key"), practice.accessKey.value_or(QString())},
               {QStringLiteral("Access Password"), practice.accessPassword.value_or(QString())}});
}

QCoro::Task<> UploadedPracticesPage::deletePractice(Assignment practice)
{
    QPointer<UploadedPracticesPage> self(this);
    auto asked = showConfirmDialog(
        this, QStringLiteral("Confirm Deletion"),
        QStringLiteral("Are you sure you want to remove this practice from upload?"),
        QStringLiteral("Cancel"), QStringLiteral("Delete"));
    const std::optional<bool> confirmed = co_await std::move(asked);
    if (!self || !Navigator::isOpen(this) || confirmed != true) {
        co_return;
    }
    m_spinner.show(this);
    QString error;
    BackendClient *client = appBackendClient();
    if (!practice.id) {
        error = QStringLiteral("the practice has no id");
    } else if (!client) {
        error = QStringLiteral("no backend client");
    } else {
        auto removing = client->execute(Query::from(QStringLiteral("practice_assignments"))
                                            .remove()
                                            .eq(QStringLiteral("id"), *practice.id)
                                            .timeout(removeLimit));
        const QueryResult removed = co_await std::move(removing);
        if (!self) {
            co_return;
        }
        if (!removed) {
            error = removed.error().toString();
        }
    }
    if (!Navigator::isOpen(this)) {
        m_spinner.close();
        co_return;
    }
    if (error.isEmpty()) {
        load();
        SnackBarHelper::showSnackBar(this, QStringLiteral("Practice removed from upload"));
    } else {
        qCWarning(lcUploadedPractices).noquote() << "Delete failed: " + error;
        SnackBarHelper::showSnackBar(this, QStringLiteral("Failed to delete from server"));
    }
    m_spinner.close();
}
