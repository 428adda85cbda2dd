#pragma once

#include "class_services/assignment_records.h"
#include "class_services/taken_exam.h"
#include "controls/icons.h"
#include "local_store/store_result.h"
#include "utils/screen_timer.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class ListBusyOverlay;
class ExpandableCard;
class ExpandableCardList;
class ListScaffold;
class Navigator;

template<class Record> class TakenList;

// The teacher's marking of a taken item, looked up on the student's own submission row: first
// its flag column (released or not), then the marking's column.
template<class Record> struct TakenMarking
{
    using Page = TakenList<Record>;

    // The server's view of the student's rows, the column holding the item's id, the flag and
    // the marking.
    QString table;
    QString idColumn;
    QString flagColumn;
    QString column;
    // Whether the item is still on this device, asked before anything else; empty: not asked.
    std::function<bool(const QString &id)> held;
    // Told when it is not.
    QString notHeld;
    // A second check started while one runs is dropped.
    bool oneAtATime = false;
    // The marking read from its column; throws when the column cannot be read.
    std::function<QVariant(const QVariantMap &column)> read;
    // Shows the marking read.
    std::function<void(Page &page, const QVariant &marking)> open;
    // Told, before the server's error, when the server could not say.
    QString unreachable;
    // Told when the server answered that there is no marking yet.
    QString notMarked;
    // The log lines of a marking that cannot be read and of a check that failed.
    QString unreadableLog;
    QString failedLog;
};

// What sets one list of the student's taken work apart (exams, assignments): its words, the
// store its items come from, how their cards, search and order read, the card's menu and
// buttons and what each does, the marking it looks up and the questions of its deletions. The
// folder of the items builds it and hands it to TakenList.
template<class Record> struct TakenKind
{
    using Page = TakenList<Record>;
    // What a menu entry or a button does with one listed item.
    using Action = std::function<void(Page &page, const Record &record)>;
    // A text of an item's card, which may tell the page's running check or the time.
    using Text =
        std::function<QString(const Page &page, const Record &record, const DateTime &now)>;
    // Whether a menu entry or a button shows, or a button can be pressed; empty: always.
    using Test = std::function<bool(const Page &page, const Record &record, const DateTime &now)>;

    // An entry of the top bar's "Sort" menu: its label and the order it lists in (stable).
    struct Sort
    {
        QString label;
        std::function<bool(const Record &a, const Record &b)> before;
    };
    struct MenuEntry
    {
        Text label;
        Test shown;
        Action act;
    };
    // A titled block of label-value rows of an expanded card.
    struct Section
    {
        QString title;
        QList<std::pair<QString, QString>> rows;
        QColor color;
    };
    // A button under an expanded card's sections, in the card's colour.
    struct Button
    {
        // Its object name.
        QString name;
        Text label;
        Test shown;
        Test enabled;
        // Filled with the colour, else outlined in it.
        bool filled = true;
        // An 18-pixel icon before the label (in the label's colour); empty: none.
        std::function<std::optional<IconKind>(const Page &page, const Record &record)> icon;
        // A pointing hand over it.
        bool pointingCursor = false;
        // In selection mode a click selects or unselects the item in place of act.
        bool selectsWhileSelecting = false;
        Action act;
    };

    QString title;
    QString searchHint;

    // The store's items, each with the key of its card, in the store's order.
    std::function<QList<std::pair<QString, Record>>()> load;
    // An item's id (in the store, in the selection and on the server); none: never selected.
    std::function<std::optional<QString>(const Record &record)> id;
    std::function<bool(const Record &record, const QString &query)> matches;
    // Without one the store's order; the first is the order the page opens with.
    QList<Sort> sorts;

    // The empty page: its title, its line, its button and what the button does.
    QString emptyTitle;
    QString emptyLine;
    QString emptyButton;
    std::function<void(Navigator &navigator, QWidget *page)> start;
    // The start of the no-results line.
    QString noResultsPrefix;

    // The card: its colour, the icon of its badge, its title (with a tooltip of it or not), the
    // parts of the row under the title, its menu and, expanded, its sections and buttons.
    std::function<QColor(const Record &record, const DateTime &now)> color;
    std::function<IconKind(const Record &record, const DateTime &now)> badge;
    std::function<QString(const Record &record)> name;
    bool titleTooltip = true;
    std::function<QList<QWidget *>(const Record &record, const QColor &color, const DateTime &now)>
        subtitle;
    // The menu button's tooltip and the menu's object name.
    QString menuTooltip;
    QString menuName;
    QList<MenuEntry> menu;
    std::function<QList<Section>(const Page &page, const Record &record, const DateTime &now)>
        sections;
    QList<Button> buttons;
    // The buttons keep their width at the left; else they share the card's width.
    bool packButtons = false;

    // While a check runs the busy layer covers the list below the top bar (which stays usable);
    // else the whole page.
    bool topBarUsableWhileBusy = false;
    TakenMarking<Record> marking;
    // The warnings of the marking checks.
    const QLoggingCategory &(*log)() = nullptr;

    // Removes the items under ids from this device.
    std::function<QCoro::Task<StoreResult>(QStringList ids)> remove;
    // "Delete Record": asked with askYesNo as this title and text.
    std::function<QString(const Record &record)> deleteTitle;
    QString deleteText;
    // "Delete selected": the question's title and text (%1 the number selected), and what is
    // told after (%1 the same number).
    QString bulkTitle;
    QString bulkText;
    QString bulkDone;
};

// The student's list of taken exams or assignments, as its kind says: the store read again at
// every build, searched, sorted as the kind offers, each item an expandable card with its menu;
// the teacher's marking is looked up on the server behind a busy layer; records are deleted on
// this device only, one by one or in bulk.
template<class Record> class TakenList : public QWidget
{
public:
    using Kind = TakenKind<Record>;

    ~TakenList() override;

    ListScaffold *scaffold() const { return m_scaffold; }
    ExpandableCardList *cards() const { return m_cards; }
    // The layer that blocks the page while a marking is looked up.
    ListBusyOverlay *busyOverlay() const { return m_overlay; }
    // The items listed now.
    const QList<Record> &listed() const { return m_listed; }
    // The index in the kind's sorts of the order listed now.
    int sort() const { return m_sort; }
    void setSort(int index);
    // The device's time now.
    DateTime now() const { return m_now(); }

    // Whether a marking check runs, and whether it is the one of id.
    bool isChecking() const { return m_checking; }
    bool isChecking(const QString &id) const { return m_checking && m_checkingId == id; }
    // What this page's last check of id found: released (true) or not marked yet (false).
    std::optional<bool> checked(const QString &id) const;

    // Looks up the teacher's marking of record for the signed-in student.
    QCoro::Task<> checkMarking(Record record);
    // Shows page over this one (or drops it without a navigator).
    void openPage(QWidget *page);
    // Asks, then removes the record from this device.
    QCoro::Task<> deleteItem(Record record);
    // "Delete selected": asks, then removes every selected record, whether or not the search
    // shows it now.
    QCoro::Task<> confirmAndBulkDelete();

protected:
    // now gives the device's local time; timers drive the long press.
    TakenList(Kind kind, LocalClock now, ScreenTimerFactory timers, QWidget *parent);

    // Builds the list again from the store.
    void rebuild();

private:
    void fillCard(ExpandableCard *card, const Record &record, const DateTime &now);
    QWidget *buildBody(const Record &record, const DateTime &now);
    void setChecking(bool checking, const QString &id = {});
    QCoro::Task<> lookUp(QString id, QString userId);

    Kind m_kind;
    LocalClock m_now;
    int m_sort = 0;
    QList<Record> m_listed;
    bool m_checking = false;
    QString m_checkingId;
    QHash<QString, bool> m_checked;
    ListScaffold *m_scaffold = nullptr;
    ExpandableCardList *m_cards = nullptr;
    ListBusyOverlay *m_overlay = nullptr;
};

extern template class TakenList<TakenExam>;
extern template class TakenList<AnsweredAssignment>;
