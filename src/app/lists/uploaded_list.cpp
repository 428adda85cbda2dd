#include "lists/uploaded_list.h"

#include "constants/colors.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "db_services/keyed_store_service.h"
#include "lists/list_toolkit.h"
#include "lists/name_clash.h"

#include "ui/navigator.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>

#include <type_traits>

Q_LOGGING_CATEGORY(lcUploadedList, "tundro.lists.uploaded_list")

using namespace Qt::Literals::StringLiterals;

namespace {

const QString removeFailed = u"Failed to delete from server"_s;

// The past toggle as hide says: an open eye and hideTip while past items show, a crossed-out
// eye and showTip while they are hidden.
void showPastToggle(QToolButton *toggle, bool hide, const QString &hideTip, const QString &showTip)
{
    const QString &tip = hide ? showTip : hideTip;
    toggle->setIcon(
        makeIcon(hide ? IconKind::VisibilityOff : IconKind::Visibility, Colors::primary, 24));
    toggle->setToolTip(tip);
    toggle->setAccessibleName(tip);
    toggle->setObjectName(tip);
}

} // namespace

template<class Record>
UploadedList<Record>::UploadedList(Kind kind, LocalClock now, ScreenTimerFactory timers,
                                   QWidget *parent)
    : QWidget(parent)
    , m_kind(std::move(kind))
    , m_now(std::move(now))
{
    m_scaffold = ListScaffold::fillPage(this,
                                        {.title = m_kind.title,
                                         .searchHint = m_kind.searchHint,
                                         .withStatus = m_kind.withStatus,
                                         .tileHeight = m_kind.tileHeight,
                                         .timers = std::move(timers)},
                                        [this] { rebuild(); });
    ListTopBar *bar = m_scaffold->topBar();
    if (m_kind.hidePastTip.isEmpty()) {
        bar->addIconAction(ListTopBar::Mode::Browsing, IconKind::Refresh, u"Refresh"_s,
                           [this] { refresh(); });
    } else {
        m_pastToggle = bar->addIconAction(ListTopBar::Mode::Browsing, IconKind::Visibility,
                                          m_kind.hidePastTip, [this] { setHidePast(!m_hidePast); });
    }
    // The one load of this opening; later reloads replace it.
    refresh();
}

template<class Record> UploadedList<Record>::~UploadedList() = default;

template<class Record>
UploadedStatus UploadedList<Record>::statusOf(const Record &record, const DateTime &now) const
{
    return m_kind.status ? m_kind.status(record, now) : UploadedStatus::Upcoming;
}

template<class Record> QList<Record> UploadedList<Record>::filteredAt(const DateTime &now) const
{
    const QString &query = m_scaffold->searchText();
    QList<Record> out;
    for (const Record &record : m_records) {
        const UploadedStatus status = statusOf(record, now);
        if (!m_kind.matches(record, query, status)) {
            continue;
        }
        if (m_hidePast && status != UploadedStatus::Upcoming) {
            continue;
        }
        out.append(record);
    }
    return out;
}

template<class Record> QList<Record> UploadedList<Record>::filtered() const
{
    return filteredAt(m_now());
}

template<class Record> void UploadedList<Record>::setHidePast(bool hide)
{
    m_hidePast = hide;
    if (m_pastToggle) {
        showPastToggle(m_pastToggle, hide, m_kind.hidePastTip, m_kind.showPastTip);
    }
    rebuild();
}

template<class Record> QCoro::Task<> UploadedList<Record>::refresh()
{
    const int generation = ++m_loadGeneration;
    m_state = LoadState::Loading;
    rebuild();
    QPointer<UploadedList> self(this);
    auto loading = m_kind.fetch();
    UploadedLoad<Record> load = co_await std::move(loading);
    // A later reload, or the page gone: this answer is dropped.
    if (!self || generation != m_loadGeneration) {
        co_return;
    }
    if (!load.error) {
        m_records = std::move(load.records);
    } else if (m_kind.loadFailure.isEmpty()) {
        // What was listed stays, and the error is told.
        m_state = LoadState::Loaded;
        rebuild();
        if (Navigator::isOpen(this)) {
            SnackBarHelper::showSnackBar(this, *load.error);
        }
        co_return;
    } else {
        qCWarning(lcUploadedList) << "Loading" << m_kind.title << "failed:" << *load.error;
        m_state = LoadState::Failed;
        rebuild();
        co_return;
    }
    m_state = LoadState::Loaded;
    rebuild();
}

template<class Record> EmptyStatePage *UploadedList<Record>::emptyPage()
{
    auto *empty = new EmptyStatePage(m_kind.title, m_kind.emptyLine, m_kind.emptyButton, [this] {
        if (Navigator *navigator = Navigator::of(this)) {
            m_kind.create(*navigator, this);
        }
    });
    if (!m_kind.emptyDetail.isEmpty()) {
        empty->setDetail(m_kind.emptyDetail);
    }
    if (!m_pastToggle) {
        QToolButton *reload = makeListIconButton(IconKind::Refresh, u"Refresh"_s);
        connect(reload, &QToolButton::clicked, this, [this] { refresh(); });
        addEmptyPageActions(empty, {reload});
    }
    return empty;
}

template<class Record> void UploadedList<Record>::rebuild()
{
    if (m_state == LoadState::Loading) {
        m_scaffold->showLoading();
        return;
    }
    if (m_state == LoadState::Failed) {
        m_scaffold->showFailure(m_kind.loadFailure, u"Try Again"_s, [this] { refresh(); });
        return;
    }
    if (m_records.isEmpty()) {
        m_scaffold->showEmpty([this] { return emptyPage(); });
        return;
    }
    const DateTime now = m_now();
    const QString &search = m_scaffold->searchText();
    const QList<Record> listed = filteredAt(now);
    if (listed.isEmpty() && !search.isEmpty()) {
        m_scaffold->showNoResults(noResultsLine(m_kind.noResultsPrefix, search));
        return;
    }
    m_scaffold->showTiles(
        int(listed.size()),
        [this, listed, now](int index) {
            const Record &record = listed.at(index);
            const UploadedStatus status = statusOf(record, now);
            ListTileSpec tile;
            tile.title = record.name;
            tile.subtitle = m_kind.subtitle(record, status);
            switch (status) {
            case UploadedStatus::Upcoming:
                tile.color = m_kind.upcomingColor;
                break;
            case UploadedStatus::Live:
                tile.color = m_kind.liveColor;
                tile.badge = m_kind.liveBadge;
                break;
            case UploadedStatus::Past:
                tile.color = m_kind.pastColor;
                break;
            }
            tile.onTap = [this, record] {
                m_kind.tap(*this, record);
            };
            for (const typename Kind::MenuEntry &entry : std::as_const(m_kind.menu)) {
                if (entry.shown && !entry.shown(record, status)) {
                    continue;
                }
                std::function<void()> act;
                if (entry.act) {
                    act = [this, record, act = entry.act] {
                        act(*this, record);
                    };
                }
                tile.menu.append({entry.label, std::move(act)});
            }
            return tile;
        },
        [listed](int index) { return listed.at(index).id.value_or(listed.at(index).name); });
}

template<class Record> void UploadedList<Record>::viewSubmissions(const Record &record)
{
    if (Navigator *navigator = Navigator::of(this)) {
        m_kind.submissions(*navigator, record);
    }
}

template<class Record>
QCoro::Task<> UploadedList<Record>::review(Record record, UploadedReview<Record> review)
{
    std::optional<Record> whole = record;
    if (m_kind.fetchWhole) {
        m_spinner.show(this);
        QPointer<UploadedList> self(this);
        auto loading = m_kind.fetchWhole(record.id.value_or(QString()));
        whole = co_await std::move(loading);
        if (!self || !Navigator::isOpen(this)) {
            co_return;
        }
        m_spinner.close();
        if (!whole) {
            SnackBarHelper::showSnackBar(this, review.failure);
            co_return;
        }
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    const QString refusal = review.open(*navigator, *whole);
    if (!refusal.isEmpty()) {
        SnackBarHelper::showSnackBar(this, refusal);
    }
}

template<class Record> QCoro::Task<> UploadedList<Record>::viewAccessInfo(Record record)
{
    return showAccessInfo(this, m_kind.accessRows(record));
}

template<class Record>
QCoro::Task<> UploadedList<Record>::tellSubmitted(QString refusal, qint64 count)
{
    auto told = askChoice(this, QString(), refusal.arg(count), {u"Close"_s}, false);
    co_await std::move(told);
}

template<class Record> QCoro::Task<> UploadedList<Record>::removeFromUpload(Record record)
{
    // Kept for the steps that run on after the page has closed.
    UploadedRemoval<Record> removal = m_kind.removal;
    const QString table = m_kind.table;
    QPointer<UploadedList> self(this);
    auto asked =
        showConfirmDialog(this, u"Confirm Deletion"_s, removal.question, u"Cancel"_s, u"Delete"_s);
    const std::optional<bool> confirmed = co_await std::move(asked);
    if (!self || !Navigator::isOpen(this) || confirmed != true) {
        co_return;
    }
    m_spinner.show(this);
    if (removal.takeBack) {
        auto taking = takeBackAndRemove(std::move(record), std::move(removal));
        co_await std::move(taking);
        co_return;
    }
    auto removing = removeUploadedRow(table, record.id.value_or(QString()), removeLimit);
    const UploadedRowRemoval removed = co_await std::move(removing);
    if (!self) {
        co_return;
    }
    if (Navigator::isOpen(this)) {
        // A row that was gone already counts as removed.
        if (removed.outcome == UploadedRowRemoval::Outcome::Failed) {
            qCWarning(lcUploadedList).noquote() << "Delete failed: " + removed.error;
            SnackBarHelper::showSnackBar(this, removeFailed);
        } else {
            refresh();
            SnackBarHelper::showSnackBar(this, removal.removed);
        }
    }
    m_spinner.close();
}

template<class Record>
QCoro::Task<> UploadedList<Record>::takeBackAndRemove(Record record,
                                                      UploadedRemoval<Record> removal)
{
    const typename UploadedRemoval<Record>::TakeBack &takeBack = *removal.takeBack;
    const QString table = m_kind.table;
    const QString id = record.id.value_or(QString());
    const auto countSubmissions = [&removal, id] {
        return countReferringRows(removal.submissionsTable, removal.submissionsColumn, id,
                                  std::chrono::seconds(10));
    };
    QPointer<UploadedList> self(this);
    if (!removal.submissionsTable.isEmpty()) {
        // Students who submitted keep the row: their work and its marking refer to it.
        auto counting = countSubmissions();
        const std::optional<qint64> submitted = co_await std::move(counting);
        if (!self || !Navigator::isOpen(this)) {
            co_return;
        }
        if (!submitted || *submitted > 0) {
            m_spinner.close();
            if (!submitted) {
                SnackBarHelper::showSnackBar(this, removeFailed);
            } else {
                auto told = tellSubmitted(removal.submittedRefusal, *submitted);
                co_await std::move(told);
            }
            co_return;
        }
    }
    // The whole item first: it goes back into the made store once the row is gone.
    auto loading = m_kind.fetchWhole(id);
    const std::optional<Record> whole = co_await std::move(loading);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    if (!whole) {
        m_spinner.close();
        SnackBarHelper::showSnackBar(this, removeFailed);
        co_return;
    }
    const QString key = takeBack.key(*whole);
    bool keepBoth = false;
    if (KeyedStoreService<Record>(takeBack.store()).confirm(key)) {
        m_spinner.close();
        auto clash = askNameClash(this, std::is_same_v<Record, Exam>, key);
        const NameClashChoice choice = co_await std::move(clash);
        if (!self || !Navigator::isOpen(this) || choice == NameClashChoice::Cancel) {
            co_return;
        }
        keepBoth = choice == NameClashChoice::KeepBoth;
        m_spinner.show(this);
    }
    // The made store of this teacher, kept for the write even if the page closes.
    KeyedStoreService<Record> made(takeBack.store());
    Record back = takeBack.madeCopy(*whole);
    back.name = keepBoth ? firstFreeName(made, key) : key;
    // Saved on this computer first: the row goes only once the made store holds the whole item.
    const std::optional<Record> replaced = made.get(back.name);
    auto written = made.add(back.name, back);
    const StoreResult stored = co_await std::move(written);
    if (!stored.ok()) {
        qCWarning(lcUploadedList) << back.name
                                  << "could not be saved; its row stays:" << stored.error;
        if (self) {
            m_spinner.close();
            SnackBarHelper::showSnackBar(this, takeBack.notSaved + stored.error);
        }
        co_return;
    }
    auto removing = removeUploadedRow(table, id, removeLimit);
    const UploadedRowRemoval row = co_await std::move(removing);
    if (row.outcome == UploadedRowRemoval::Outcome::Removed) {
        if (self) {
            refresh();
            SnackBarHelper::showSnackBar(this, removal.removed);
            m_spinner.close();
        }
        co_return;
    }
    if (row.outcome == UploadedRowRemoval::Outcome::NoRow) {
        qCWarning(lcUploadedList) << "Delete of" << id << "removed no row";
    } else {
        qCWarning(lcUploadedList).noquote() << "Delete failed: " + row.error;
    }
    // The row certainly stays (gone already, not this teacher's, or kept by students' work):
    // the made store holds again what it held before. After any other failure the row may be
    // gone (an answer lost to a time-out), and the copy stays.
    bool copyStays = true;
    if (row.rowStays()) {
        auto undone = replaced ? made.add(back.name, *replaced) : made.deleteKey(back.name);
        const StoreResult restored = co_await std::move(undone);
        copyStays = !restored.ok();
        if (copyStays) {
            qCWarning(lcUploadedList) << "The copy of" << back.name << "stays:" << restored.error;
        }
    }
    if (!self) {
        co_return;
    }
    m_spinner.close();
    if (row.keptByAReference() && !removal.submissionsTable.isEmpty()) {
        // Students submitted after the count.
        auto recounting = countSubmissions();
        const std::optional<qint64> now = co_await std::move(recounting);
        if (self && Navigator::isOpen(this) && now && *now > 0) {
            auto told = tellSubmitted(removal.submittedRefusal, *now);
            co_await std::move(told);
            co_return;
        }
    }
    if (self && Navigator::isOpen(this)) {
        SnackBarHelper::showSnackBar(this,
                                     copyStays ? removeFailed + takeBack.copyKept : removeFailed);
        if (row.rowStays()) {
            refresh();
        }
    }
}

template class UploadedList<Exam>;
template class UploadedList<Assignment>;
