#pragma once

#include "class_services/assignment_records.h"
#include "class_services/exam_records.h"
#include "controls/icons.h"
#include "local_store/store_result.h"
#include "utils/screen_timer.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ListScaffold;
class Navigator;
class Store;
class StoreFollower;

template<class Record> class MadeList;

// What sets one list of the teacher's made work apart (exams, assignments): its words, the store
// its items come from, how their tiles, search and order read, its menu and what each entry does,
// and the questions of its deletions. The folder of the items builds it and hands it to MadeList.
template<class Record> struct MadeKind
{
    using Page = MadeList<Record>;
    // What a tap or a menu entry does with one listed item.
    using Action = std::function<void(Page &page, const Record &record)>;
    struct MenuEntry
    {
        QString label;
        // Whether the entry shows for an item; empty: always.
        std::function<bool(const Record &record)> shown;
        Action act;
    };
    // An entry of the top bar's "Sort" menu: its label and the order it lists in (stable).
    struct Sort
    {
        QString label;
        std::function<bool(const Record &a, const Record &b)> before;
    };

    QString title;
    QString searchHint;

    // The made store under its current name.
    std::function<Store *()> store;
    // Rebuilds after every change of the store, whoever made it (besides the rebuilds when the
    // page comes back to the top).
    bool followStore = false;
    // Moves the item under name into its recycle bin, then out of the store.
    std::function<QCoro::Task<StoreResult>(QString name)> remove;
    // The warnings of failed deletions.
    const QLoggingCategory &(*log)() = nullptr;

    // The empty page: its line, its button and what the button does.
    QString emptyLine;
    QString emptyButton;
    std::function<void(Navigator &navigator, QWidget *page)> create;
    // The start of the no-results line.
    QString noResultsPrefix;

    std::function<bool(const Record &record, const QString &query)> matches;
    // Without one the store's order; the first is the order the page opens with.
    QList<Sort> sorts;
    std::function<QString(const Record &record)> subtitle;
    std::function<std::optional<IconKind>(const Record &record)> titleIcon;
    // The tile's fill: ready (complete, uploadable) or not.
    std::function<bool(const Record &record)> ready;
    QColor readyColor;
    QColor unreadyColor;
    Action tap;
    QList<MenuEntry> menu;

    // "Delete": asked with askYesNo as this title and text.
    QString deleteTitle;
    QString deleteText;
    // "Delete selected": the question's title and text (%1 the number selected), and what is
    // told after (%1 the same number).
    QString bulkTitle;
    QString bulkText;
    QString bulkDone;
};

// The teacher's list of made exams or assignments, as its kind says: the made store read again
// at every build (and whenever the page comes back to the top), searched, sorted as the kind
// offers, each item a tile with its menu; items are deleted one by one or in bulk into the
// recycle bin.
template<class Record> class MadeList : public QWidget
{
public:
    using Kind = MadeKind<Record>;

    ~MadeList() override;

    ListScaffold *scaffold() const { return m_scaffold; }
    // The items listed now.
    const QList<Record> &listed() const { return m_listed; }
    // The index in the kind's sorts of the order listed now.
    int sort() const { return m_sort; }
    void setSort(int index);

    // Asks, then moves the item into the bin.
    QCoro::Task<> deleteItem(Record record);
    // "Delete selected": asks, then moves every selected item still in the store into the bin,
    // name by name in selection order.
    QCoro::Task<> confirmAndBulkDelete();

protected:
    // now gives the device's local time; timers drive the long press.
    MadeList(Kind kind, LocalClock now, ScreenTimerFactory timers, QWidget *parent);

    void showEvent(QShowEvent *event) override;
    const LocalClock &now() const { return m_now; }
    // Builds the list again from the store.
    void rebuild();

private:
    Kind m_kind;
    LocalClock m_now;
    int m_sort = 0;
    QList<Record> m_listed;
    StoreFollower *m_follower = nullptr;
    ListScaffold *m_scaffold = nullptr;
};

extern template class MadeList<Exam>;
extern template class MadeList<Assignment>;
