#include "controls/lazy_card_list.h"

#include "controls/see_through_scroll.h"

#include <QScrollBar>

LazyCardList::LazyCardList(int count, int cardHeight, Factory factory, QWidget *parent)
    : QScrollArea(parent)
    , m_cardHeight(cardHeight)
    , m_factory(std::move(factory))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards.resize(std::max(0, count));
    m_column = new QWidget;
    setColumnHeight(count);
    setSeeThroughWidget(this, m_column);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeCards(); });
}

void LazyCardList::setColumnHeight(int count)
{
    const int height = count > 0 ? 2 * kMargin + count * m_cardHeight + (count - 1) * kSpacing : 0;
    m_column->setFixedHeight(height);
}

void LazyCardList::reset(int count)
{
    // Later: the card may be the one whose click asked for the reset.
    for (const QPointer<QWidget> &card : std::as_const(m_cards)) {
        if (card) {
            card->hide();
            card->deleteLater();
        }
    }
    m_cards.clear();
    m_cards.resize(std::max(0, count));
    setColumnHeight(count);
    placeCards();
}

int LazyCardList::builtCount() const
{
    return int(std::count_if(m_cards.cbegin(), m_cards.cend(),
                             [](const QPointer<QWidget> &card) { return !card.isNull(); }));
}

void LazyCardList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    m_column->setFixedWidth(viewport()->width());
    placeCards();
}

void LazyCardList::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    m_column->setFixedWidth(viewport()->width());
    placeCards();
}

void LazyCardList::placeCards()
{
    const int width = std::max(0, m_column->width() - 2 * kMargin);
    // The visible part of the column and one card beyond it either way.
    const int top = verticalScrollBar()->value() - m_cardHeight;
    const int bottom = verticalScrollBar()->value() + viewport()->height() + m_cardHeight;
    const int stride = m_cardHeight + kSpacing;
    for (int i = 0; i < m_cards.size(); ++i) {
        const int y = kMargin + i * stride;
        const bool near = y + m_cardHeight >= top && y <= bottom;
        if (!m_cards.at(i) && near && m_factory) {
            QWidget *card = m_factory(i, m_column);
            m_cards[i] = card;
            card->show();
        }
        if (QWidget *card = m_cards.at(i)) {
            card->setGeometry(kMargin, y, width, m_cardHeight);
        }
    }
}
