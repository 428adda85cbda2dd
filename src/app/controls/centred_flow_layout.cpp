#include "controls/centred_flow_layout.h"

#include <algorithm>

CentredFlowLayout::CentredFlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
    , m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

CentredFlowLayout::~CentredFlowLayout()
{
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void CentredFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int CentredFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *CentredFlowLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *CentredFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations CentredFlowLayout::expandingDirections() const
{
    return {};
}

bool CentredFlowLayout::hasHeightForWidth() const
{
    return true;
}

int CentredFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize CentredFlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize CentredFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    return size;
}

void CentredFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int CentredFlowLayout::arrange(const QRect &rect, bool place) const
{
    int y = rect.y();
    QList<QLayoutItem *> row;
    int rowWidth = 0;
    int rowHeight = 0;
    const auto flush = [&] {
        int x = rect.x() + (m_centred ? std::max(0, (rect.width() - rowWidth) / 2) : 0);
        for (QLayoutItem *item : row) {
            const QSize hint = item->sizeHint();
            if (place) {
                item->setGeometry(QRect(QPoint(x, y + (rowHeight - hint.height()) / 2), hint));
            }
            x += hint.width() + m_gap;
        }
        if (!row.isEmpty()) {
            y += rowHeight + m_gap;
        }
        row.clear();
        rowWidth = 0;
        rowHeight = 0;
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        const int needed = row.isEmpty() ? hint.width() : rowWidth + m_gap + hint.width();
        if (!row.isEmpty() && needed > rect.width()) {
            flush();
        }
        rowWidth = row.isEmpty() ? hint.width() : rowWidth + m_gap + hint.width();
        rowHeight = std::max(rowHeight, hint.height());
        row.append(item);
    }
    flush();
    return std::max(0, y - rect.y() - m_gap);
}
