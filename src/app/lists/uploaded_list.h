#pragma once

#include "class_services/assignment_records.h"
#include "class_services/exam_records.h"
#include "lists/list_dialogs.h"
#include "lists/uploaded_list_parts.h"
#include "utils/screen_timer.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class EmptyStatePage;
class ListScaffold;
class Navigator;
class QToolButton;
class Store;

// Where an uploaded item stands by the device clock: not started (or not due), live, or past.
enum class UploadedStatus { Upcoming, Live, Past };

template<class Record> class UploadedList;

// What one of the teacher's previews opens: the whole item (questions included) is loaded behind
// the spinner, or taken as listed when the kind loads no whole items.
template<class Record> struct UploadedReview
{
    // Told when the whole item cannot be loaded.
    QString failure;
    // Opens what the whole item offers; gives what to tell instead when it offers nothing.
    std::function<QString(Navigator &navigator, const Record &whole)> open;
};

// "Remove from Upload": asked under "Confirm Deletion" with "Cancel" and "Delete", behind the
// spinner; told "Failed to delete from server" when it fails.
template<class Record> struct UploadedRemoval
{
    // The question asked first.
    QString question;
    // Told once the row is gone.
    QString removed;
    // Students' work keeps the row: counted in this table by this column before anything is
    // done, and told with the number for %1. Empty: only the server's refusal tells.
    QString submissionsTable;
    QString submissionsColumn;
    QString submittedRefusal;

    // The item goes back into the teacher's made store before its row goes, whole, under its
    // key (or, when another item holds that key and the teacher keeps both, the first free
    // "<key> (n)"); the row goes only once the store holds it, and when the row stays the store
    // holds again what it held before. Without it the row just goes.
    struct TakeBack
    {
        // The made store under its current name.
        std::function<Store *()> store;
        std::function<QString(const Record &whole)> key;
        // The item as the made store keeps it, before its name is set.
        std::function<Record(Record whole)> madeCopy;
        // Told, with the store's error, when the store could not take it (the row stays).
        QString notSaved;
        // Added to the failure when the row may be gone and the copy stays in the store.
        QString copyKept;
    };
    std::optional<TakeBack> takeBack;
};

// What a list's load gives: the items, or why it failed.
template<class Record> struct UploadedLoad
{
    QList<Record> records;
    std::optional<QString> error;
};

// What sets one list of the teacher's uploaded work apart (exams, assignments, practices): its
// words, where its items come from, how their status, tiles and search read, its menu and what
// each entry does. The folder of the items builds it and hands it to UploadedList.
template<class Record> struct UploadedKind
{
    using Page = UploadedList<Record>;
    // What a tap or a menu entry does with one listed item.
    using Action = std::function<void(Page &page, const Record &record)>;
    // Whether a menu entry shows for an item; empty: always.
    using Shown = std::function<bool(const Record &record, UploadedStatus status)>;
    struct MenuEntry
    {
        // Empty: a divider line.
        QString label;
        Shown shown;
        Action act;
    };

    QString title;
    QString searchHint;
    // The clock, today's date and the battery in the top bar.
    bool withStatus = true;
    int tileHeight = 76;
    // The past toggle's tips while past items show and while they are hidden. A list without
    // them lists every status and offers "Refresh" in its top bar and on its empty page.
    QString hidePastTip;
    QString showPastTip;

    // The teacher's items, in the order the list shows them.
    std::function<QCoro::Task<UploadedLoad<Record>>()> fetch;
    // The line of the failure view, with "Try Again". Without one a failed load keeps what was
    // listed and tells its error.
    QString loadFailure;
    // The whole item of a listed one; none when it cannot be loaded (logged). Without it the
    // listed items are whole.
    std::function<QCoro::Task<std::optional<Record>>(QString id)> fetchWhole;
    // The backend table that holds the items' rows.
    QString table;

    // The empty page: its line, the explanation under it, and its button.
    QString emptyLine;
    QString emptyDetail;
    QString emptyButton;
    std::function<void(Navigator &navigator, QWidget *page)> create;
    // The start of the no-results line.
    QString noResultsPrefix;

    // Without it every item is upcoming.
    std::function<UploadedStatus(const Record &record, const DateTime &now)> status;
    std::function<bool(const Record &record, const QString &query, UploadedStatus status)> matches;
    std::function<QString(const Record &record, UploadedStatus status)> subtitle;
    QColor upcomingColor;
    QColor liveColor;
    QColor pastColor;
    // After a live item's name.
    QString liveBadge;
    Action tap;
    QList<MenuEntry> menu;

    // The item's submissions.
    std::function<void(Navigator &navigator, const Record &record)> submissions;
    // The rows of "Access Info".
    std::function<QList<std::pair<QString, QString>>(const Record &record)> accessRows;
    UploadedRemoval<Record> removal;
};

// The teacher's list of uploaded exams, assignments or practices, as its kind says: read from
// the backend at every opening and by its reloads, searched, filtered by the past toggle, each
// item a tile with its menu. The page keeps nothing locally; a reload's answer replaces the
// list unless a later reload has started.
template<class Record> class UploadedList : public QWidget
{
public:
    using Kind = UploadedKind<Record>;
    static constexpr std::chrono::seconds removeLimit{12};

    ~UploadedList() override;

    ListScaffold *scaffold() const { return m_scaffold; }
    const QList<Record> &loaded() const { return m_records; }
    bool isLoading() const { return m_state == LoadState::Loading; }
    // The items listed now: those matching the search and, with the past toggle on, upcoming.
    QList<Record> filtered() const;
    bool hidePast() const { return m_hidePast; }
    void setHidePast(bool hide);

    QCoro::Task<> refresh();
    void viewSubmissions(const Record &record);
    QCoro::Task<> review(Record record, UploadedReview<Record> review);
    QCoro::Task<> viewAccessInfo(Record record);
    // "Remove from Upload".
    QCoro::Task<> removeFromUpload(Record record);

protected:
    // now gives the device's local time (status, hide-past); timers drive the long press.
    UploadedList(Kind kind, LocalClock now, ScreenTimerFactory timers, QWidget *parent);

private:
    enum class LoadState { Loading, Failed, Loaded };
    void rebuild();
    EmptyStatePage *emptyPage();
    UploadedStatus statusOf(const Record &record, const DateTime &now) const;
    QList<Record> filteredAt(const DateTime &now) const;
    // Into the made store, then off the backend (the spinner shown; the kind's copy made).
    QCoro::Task<> takeBackAndRemove(Record record, UploadedRemoval<Record> removal);
    QCoro::Task<> tellSubmitted(QString refusal, qint64 count);

    Kind m_kind;
    LocalClock m_now;
    LoadState m_state = LoadState::Loading;
    QList<Record> m_records;
    bool m_hidePast = false;
    int m_loadGeneration = 0;
    ProgressDialog m_spinner;
    QToolButton *m_pastToggle = nullptr;
    ListScaffold *m_scaffold = nullptr;
};

extern template class UploadedList<Exam>;
extern template class UploadedList<Assignment>;

// A kind's load of the teacher's own rows of table (see fetchOwnRows), each read with read; a
// row that cannot be read fails the load.
template<class Record, class Read>
QCoro::Task<UploadedLoad<Record>> fetchOwnRecords(QString table, QString columns,
                                                  QString orderColumn,
                                                  std::chrono::milliseconds limit, Read read)
{
    auto loading =
        fetchOwnRows(std::move(table), std::move(columns), std::move(orderColumn), limit);
    const OwnRows own = co_await std::move(loading);
    UploadedLoad<Record> load;
    if (!own.error.isEmpty()) {
        load.error = own.error;
    } else if (QString error = readRows(own.rows, read, load.records); !error.isEmpty()) {
        load.error = std::move(error);
    }
    co_return load;
}

// A kind's whole item: the row of table whose id is id, read with read; none when it cannot be
// loaded or read (logged).
template<class Record, class Read>
QCoro::Task<std::optional<Record>> fetchWholeRecord(QString table, QString id,
                                                    std::chrono::milliseconds limit, Read read)
{
    auto loading = fetchRowById(table, id, limit);
    const std::optional<QVariantMap> row = co_await std::move(loading);
    if (!row) {
        co_return std::nullopt;
    }
    try {
        co_return read(*row);
    } catch (const RecordError &error) {
        logUnreadableRow(table, id, error);
    }
    co_return std::nullopt;
}
