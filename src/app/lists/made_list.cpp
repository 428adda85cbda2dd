#include "lists/made_list.h"

#include "controls/empty_state_page.h"
#include "db_services/keyed_store_service.h"
#include "lists/list_toolkit.h"
#include "lists/store_follower.h"

#include "ui/navigator.h"

#include <QPointer>
#include <QShowEvent>

#include <algorithm>
#include <vector>

template<class Record>
MadeList<Record>::MadeList(Kind kind, LocalClock now, ScreenTimerFactory timers, QWidget *parent)
    : QWidget(parent)
    , m_kind(std::move(kind))
    , m_now(std::move(now))
{
    if (m_kind.followStore) {
        m_follower = new StoreFollower([this] { rebuild(); }, this);
    }
    m_scaffold = ListScaffold::fillPage(
        this, {.title = m_kind.title, .searchHint = m_kind.searchHint, .timers = std::move(timers)},
        [this] { rebuild(); });
    QStringList orders;
    for (const auto &sort : std::as_const(m_kind.sorts)) {
        orders.append(sort.label);
    }
    m_scaffold->topBar()->addSortMenu(orders, [this](int index) { setSort(index); });
    m_scaffold->enableSelection([this] { confirmAndBulkDelete(); });
    rebuild();
}

template<class Record> MadeList<Record>::~MadeList() = default;

template<class Record> void MadeList<Record>::setSort(int index)
{
    m_sort = index;
    rebuild();
}

template<class Record> void MadeList<Record>::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back on top after a screen that may have changed the store (an editor, the upload page).
    if (!event->spontaneous()) {
        rebuild();
    }
}

template<class Record> void MadeList<Record>::rebuild()
{
    // The store under its current name, as it holds the items now, in its own order.
    const KeyedStoreService<Record> service(m_kind.store());
    if (m_follower) {
        m_follower->follow(service.store());
    }
    QList<Record> all;
    for (auto &[name, record] : service.entries()) {
        all.append(std::move(record));
    }
    if (all.isEmpty()) {
        m_listed.clear();
        m_scaffold->showEmpty([this] {
            return new EmptyStatePage(m_kind.title, m_kind.emptyLine, m_kind.emptyButton, [this] {
                if (Navigator *navigator = Navigator::of(this)) {
                    m_kind.create(*navigator, this);
                }
            });
        });
        return;
    }
    const QString &search = m_scaffold->searchText();
    m_listed.clear();
    for (Record &record : all) {
        if (m_kind.matches(record, search)) {
            m_listed.append(std::move(record));
        }
    }
    if (m_kind.sorts.size() > m_sort) {
        std::stable_sort(m_listed.begin(), m_listed.end(), m_kind.sorts.at(m_sort).before);
    }
    // Every item matches an empty search: nothing listed means nothing found.
    if (m_listed.isEmpty()) {
        m_scaffold->showNoResults(noResultsLine(m_kind.noResultsPrefix, search));
        return;
    }
    const QList<Record> listed = m_listed;
    m_scaffold->showTiles(
        int(listed.size()),
        [this, listed](int index) {
            const Record &record = listed.at(index);
            ListTileSpec tile;
            tile.title = record.name;
            if (m_kind.titleIcon) {
                tile.titleIcon = m_kind.titleIcon(record);
            }
            tile.subtitle = m_kind.subtitle(record);
            tile.color = m_kind.ready(record) ? m_kind.readyColor : m_kind.unreadyColor;
            tile.onTap = [this, record] {
                m_kind.tap(*this, record);
            };
            for (const typename Kind::MenuEntry &entry : std::as_const(m_kind.menu)) {
                if (!entry.shown || entry.shown(record)) {
                    tile.menu.append({entry.label, [this, record, act = entry.act] {
                                          act(*this, record);
                                      }});
                }
            }
            return tile;
        },
        [listed](int index) { return listed.at(index).name; });
}

template<class Record> QCoro::Task<> MadeList<Record>::deleteItem(Record record)
{
    QPointer<MadeList> self(this);
    auto asked = askYesNo(this, m_kind.deleteTitle, m_kind.deleteText);
    const bool yes = co_await std::move(asked);
    if (!self || !Navigator::isOpen(this) || !yes) {
        co_return;
    }
    // Kept for the log once the page may have closed.
    const auto log = m_kind.log;
    // Into the bin, then out of the store under its current name.
    auto deleted = m_kind.remove(record.name);
    rebuild();
    const StoreResult result = co_await std::move(deleted);
    if (!result.ok()) {
        qCWarning(log) << "Deleting" << record.name << "failed:" << result.error;
    }
    if (self) {
        rebuild();
    }
}

template<class Record> QCoro::Task<> MadeList<Record>::confirmAndBulkDelete()
{
    QPointer<MadeList> self(this);
    // Kept for the steps that run on after the page has closed.
    const Kind kind = m_kind;
    auto asked = confirmSelection(this, m_scaffold, kind.bulkTitle, kind.bulkText);
    const std::optional<QStringList> selected = co_await std::move(asked);
    if (!selected || !Navigator::isOpen(this)) {
        co_return;
    }
    const QStringList &names = *selected;
    // Each item present in the store goes to the bin and then leaves the store, name by name in
    // selection order.
    const KeyedStoreService<Record> made(kind.store());
    std::vector<std::pair<QString, QCoro::Task<StoreResult>>> deletions;
    for (const QString &name : names) {
        if (made.confirm(name)) {
            deletions.emplace_back(name, kind.remove(name));
        }
    }
    finishBulkAction(this, m_scaffold, kind.bulkDone.arg(names.size()));
    for (auto &[name, deletion] : deletions) {
        const StoreResult result = co_await std::move(deletion);
        if (!result.ok()) {
            qCWarning(kind.log) << "Deleting" << name << "failed:" << result.error;
        }
    }
    if (self) {
        rebuild();
    }
}

template class MadeList<Exam>;
template class MadeList<Assignment>;
