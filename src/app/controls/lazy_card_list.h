#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>

// A scrolling column of cards of one height that builds each card only when it first comes
// near the visible part of the list, so a long list opens at once. Built cards are kept.
class LazyCardList final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LazyCardList)

public:
    using Factory = std::function<QWidget *(int index, QWidget *parent)>;

    LazyCardList(int count, int cardHeight, Factory factory, QWidget *parent = nullptr);

    int count() const { return int(m_cards.size()); }
    // Drops every built card and lists count cards from the factory again, keeping the scroll
    // position as far as the new length allows (a list page that filters or sorts anew).
    void reset(int count);
    // The card at index, or null while it has not been built.
    QWidget *card(int index) const { return m_cards.value(index); }
    int builtCount() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeCards();
    void setColumnHeight(int count);

    static constexpr int kMargin = 16;
    static constexpr int kSpacing = 12;
    int m_cardHeight = 0;
    Factory m_factory;
    QWidget *m_column = nullptr;
    QList<QPointer<QWidget>> m_cards;
};
