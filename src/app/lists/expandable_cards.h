#pragma once

#include "lists/list_scaffold.h"
#include "lists/list_state.h"
#include "utils/screen_timer.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QVBoxLayout;

// One card of a list whose entries open in place: a header row that is always shown and a body
// shown below it while the card is expanded. A tap on the header expands or collapses the card;
// a long press (half a second) runs the card's long-press action instead. The card is a Tab stop
// that Enter or Space opens and closes, before the controls of its header and body. The page
// may replace the header and the body at any time; the card keeps whether it is expanded, and
// the keyboard's focus stays on the control that stood in the same place, else on the card.
class ExpandableCard final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpandableCard)

public:
    static constexpr std::chrono::milliseconds longPressDelay{500};

    ExpandableCard(QString key, const ScreenTimerFactory &timers, QWidget *parent = nullptr);
    ~ExpandableCard() override;

    const QString &key() const { return m_key; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // A tap on the header.
    void toggle() { setExpanded(!m_expanded); }

    // Replaces the header row (the card takes it).
    void setHeader(QWidget *header);
    QWidget *header() const { return m_header; }
    // How the body is built: at once while the card is expanded, else when it is first expanded.
    // Replaces the body built before.
    void setBody(std::function<QWidget *()> make);
    // The body, or null while the card is collapsed.
    QWidget *body() const { return m_expanded ? m_body.data() : nullptr; }
    void setOnLongPress(std::function<void()> onLongPress)
    {
        m_onLongPress = std::move(onLongPress);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildBody();
    void placeTabStops();
    bool onHeader(const QPoint &position) const;

    QString m_key;
    bool m_expanded = false;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_body;
    std::function<QWidget *()> m_makeBody;
    std::function<void()> m_onLongPress;
    std::unique_ptr<ScreenTimer> m_pressTimer;
    bool m_pressing = false;
    bool m_longPressed = false;
};

// A scrolling column of ExpandableCards, one per key. Listing the entries again updates the
// cards in place: a key listed before keeps its card, so its expansion and the scroll position
// stay as they were; cards of keys no longer listed go.
class ExpandableCardList final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpandableCardList)

public:
    explicit ExpandableCardList(ScreenTimerFactory timers, QWidget *parent = nullptr);

    // Lists one card per key, in this order; fill(card, index) sets the header and the body of
    // the card of keys[index].
    void setCards(const QStringList &keys, const std::function<void(ExpandableCard *, int)> &fill);
    ExpandableCard *card(const QString &key) const { return m_cards.value(key); }
    const QStringList &keys() const { return m_keys; }

private:
    ScreenTimerFactory m_timers;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QStringList m_keys;
    QHash<QString, ExpandableCard *> m_cards;
};

// Shows one card per key in the scaffold's body, fill(card, index) setting each, with keys as
// the entries "Select all" takes; without any key, the no-results view with noResultsLine.
void showCardsOrNoResults(ListScaffold *scaffold, ExpandableCardList *cards,
                          const QStringList &keys, const QString &noResultsLine,
                          const std::function<void(ExpandableCard *, int)> &fill);

// A long press on card outside selection mode turns it on with key selected.
void selectOnLongPress(ExpandableCard *card, ListScaffold *scaffold, const QString &key);

// Shows as cards the records whose texts match the scaffold's search text (or the no-results
// view: noResultsPrefix and the search text) and gives them, in the order of all; keyOf gives
// a record's key (its card and its selection), fill fills the card of each.
template<class Record, class Matches, class KeyOf>
QList<Record> showMatchingCards(ListScaffold *scaffold, ExpandableCardList *cards,
                                QList<Record> all, Matches matches, KeyOf keyOf,
                                const QString &noResultsPrefix,
                                std::function<void(ExpandableCard *, const Record &)> fill)
{
    const QString &search = scaffold->searchText();
    all.removeIf([&search, &matches](const Record &record) { return !matches(record, search); });
    QStringList keys;
    for (const Record &record : std::as_const(all)) {
        keys.append(keyOf(record));
    }
    showCardsOrNoResults(scaffold, cards, keys, noResultsLine(noResultsPrefix, search),
                         [all, fill = std::move(fill)](ExpandableCard *card, int index) {
                             fill(card, all.at(index));
                         });
    return all;
}

// The header row of an entry's card.
struct CardHeader
{
    // The entry's key in the selection.
    QString key;
    // Whether the entry can be selected at all.
    bool selectable = true;
    // The leading badge.
    QWidget *badge = nullptr;
    // Bold, cut with an ellipsis when too long; the label is named "title".
    QString title;
    // Whether the title's tooltip shows it in full, as typed.
    bool titleTooltip = true;
    // The parts of the row below the title, left-aligned.
    QList<QWidget *> subtitle;
    // The card's menu button, built only outside selection mode.
    std::function<QWidget *()> menu;
};

// In selection mode the entry's check box comes first (when it is selectable), a click toggling
// the entry in the scaffold's selection; then the badge, the title over the subtitle, and outside
// selection mode the menu.
QWidget *cardHeader(ListScaffold *scaffold, CardHeader parts);
