#pragma once

#include "utils/screen_timer.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class ListScaffold;
class QVBoxLayout;

// One card of a list whose entries open in place: a header row that is always shown and a body
// shown below it while the card is expanded. A tap on the header expands or collapses the card;
// a long press (half a second) runs the card's long-press action instead. The page may replace
// the header and the body at any time; the card keeps whether it is expanded.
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
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildBody();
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
