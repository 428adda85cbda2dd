#include "practices/downloaded_practices.h"

#include "constants/colors.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "lists/list_toolkit.h"
#include "practices/practice_history_page.h"
#include "practices/retrieve_practice.h"
#include "routes.h"

#include "ui/navigator.h"

#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("DOWNLOADED PRACTICES");
const QString kDownload = QStringLiteral("Download Practice");

} // namespace

DownloadedPractices::DownloadedPractices(QWidget *parent)
    : DownloadedPractices(qtScreenTimers(), parent)
{}

DownloadedPractices::DownloadedPractices(ScreenTimerFactory timers, QWidget *parent)
    : QWidget(parent)
{
    m_scaffold =
        ListScaffold::fillPage(this,
                               {.title = kTitle,
                                .searchHint = QStringLiteral("Search practices by name..."),
                                .timers = std::move(timers)},
                               [this] { rebuild(); });
    m_scaffold->topBar()->addIconAction(ListTopBar::Mode::Browsing, IconKind::Download, kDownload,
                                        [this] { openRetrieval(); });
    m_scaffold->enableSelection([this] { confirmAndBulkDelete(); });
    rebuild();
}

DownloadedPractices::~DownloadedPractices() = default;

bool DownloadedPractices::practiceMatchesSearch(const Assignment &practice, const QString &query)
{
    return matchesSearch(query,
                         {practice.name, QStringLiteral("objective"), QStringLiteral("practice")});
}

void DownloadedPractices::rebuild()
{
    QList<Assignment> all;
    for (auto &[id, practice] : DbPracticeAssignmentService().entries()) {
        // The store's key is the practice's id, whatever the record says.
        practice.id = id;
        all.append(std::move(practice));
    }
    if (all.isEmpty()) {
        m_listed.clear();
        m_scaffold->showEmpty([this] {
            auto *empty = new EmptyStatePage(kTitle, QStringLiteral("Nothing here yet"), kDownload,
                                             [this] { openRetrieval(); });
            QToolButton *download = makeListIconButton(IconKind::Download, kDownload);
            connect(download, &QToolButton::clicked, this, [this] { openRetrieval(); });
            addEmptyPageActions(empty, {download});
            return empty;
        });
        return;
    }
    const QString &search = m_scaffold->searchText();
    all.removeIf(
        [&search](const Assignment &practice) { return !practiceMatchesSearch(practice, search); });
    m_listed = all;
    if (m_listed.isEmpty()) {
        m_scaffold->showNoResults(noResultsLine(QStringLiteral("No practices found for "), search));
        return;
    }
    const QList<Assignment> listed = m_listed;
    m_scaffold->showTiles(
        int(listed.size()),
        [this, listed](int index) {
            const Assignment &practice = listed.at(index);
            ListTileSpec tile;
            tile.title = practice.name;
            tile.subtitle = QStringLiteral("Practice • Objective");
            tile.color = Colors::secondary;
            tile.onTap = [this, practice] {
                if (Navigator *navigator = Navigator::of(this)) {
                    navigator->pushNamed(Routes::takePracticeObj, QVariant::fromValue(practice));
                }
            };
            tile.menu = {
                {QStringLiteral("History"),
                 [this, practice] {
                     openHistory(practice);
                 }},
                {QStringLiteral("Delete"),
                 [this, practice] {
                     deletePractice(practice);
                 }},
            };
            return tile;
        },
        [listed](int index) { return listed.at(index).id.value_or(QString()); });
}

QCoro::Task<> DownloadedPractices::openRetrieval()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    QPointer<DownloadedPractices> self(this);
    auto closed = navigator->push(new RetrievePractice);
    co_await std::move(closed);
    if (self) {
        rebuild();
    }
}

void DownloadedPractices::openHistory(const Assignment &practice)
{
    // Once the menu has closed.
    QTimer::singleShot(0, this, [this, practice] {
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->push(new PracticeHistoryPage(practice));
        }
    });
}

QCoro::Task<> DownloadedPractices::deletePractice(Assignment practice)
{
    QPointer<DownloadedPractices> self(this);
    auto asked = askYesNo(this, QString(), QStringLiteral("Delete this practice locally?"));
    const bool yes = co_await std::move(asked);
    if (!self || !yes) {
        co_return;
    }
    auto deleting = DbPracticeAssignmentService().deleteKey(practice.id.value_or(QString()));
    const StoreResult deleted = co_await std::move(deleting);
    if (!self) {
        co_return;
    }
    if (!deleted && Navigator::isOpen(this)) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("❌ ") + deleted.error);
    }
    rebuild();
}

QCoro::Task<> DownloadedPractices::confirmAndBulkDelete()
{
    // Every selected practice, whether or not the search shows it now.
    QPointer<DownloadedPractices> self(this);
    auto asked = confirmSelection(this, m_scaffold, QStringLiteral("Delete selected practices?"),
                                  QStringLiteral("This removes %1 practice(s) locally."));
    const std::optional<QStringList> selected = co_await std::move(asked);
    if (!selected) {
        co_return;
    }
    const QStringList &ids = *selected;
    DbPracticeAssignmentService practices;
    QString failure;
    qsizetype deleted = 0;
    for (const QString &id : ids) {
        auto deleting = practices.deleteKey(id);
        const StoreResult result = co_await std::move(deleting);
        if (result) {
            ++deleted;
        } else if (failure.isEmpty()) {
            failure = result.error;
        }
    }
    if (!self) {
        co_return;
    }
    if (Navigator::isOpen(this)) {
        SnackBarHelper::showSnackBar(
            this, failure.isEmpty() ? QStringLiteral("Deleted %1 practice(s)").arg(ids.size())
                                    : QStringLiteral("❌ Deleted %1 of %2 practice(s): %3")
                                          .arg(deleted)
                                          .arg(ids.size())
                                          .arg(failure));
    }
    m_scaffold->setSelecting(false);
    rebuild();
}
