#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>

// Paging and tiles shared by the submissions lists of exams and assignments.

// The number of pages of rows, rowsPerPage each (0 without rows).
inline int pageCount(qsizetype rows, int rowsPerPage)
{
    return rowsPerPage > 0 ? int((rows + rowsPerPage - 1) / rowsPerPage) : 0;
}

// The rows of page (counted from 1), rowsPerPage each; none past the last page.
template<typename Row> QList<Row> pageOf(const QList<Row> &rows, int page, int rowsPerPage)
{
    const qsizetype from = qsizetype(page - 1) * rowsPerPage;
    if (from < 0 || from >= rows.size()) {
        return {};
    }
    return rows.mid(from, std::min<qsizetype>(rowsPerPage, rows.size() - from));
}

// The tiles of the page shown, one per row, keyed by the row's "submitted_by": a tile whose row
// stays on the page keeps its own state (its copy of the row, its expansion) and only learns its
// new position; tiles of rows that left the page are removed.
template<class Tile> class SubmissionTiles
{
public:
    // Lays the tiles of rows out at the top of list, in order; make(row, position) builds the
    // tile of a row that has none.
    template<class Make> void show(QVBoxLayout *list, const QList<QVariantMap> &rows, Make make)
    {
        QHash<QString, QPointer<Tile>> kept;
        m_tiles.clear();
        for (int i = 0; i < rows.size(); ++i) {
            const QVariant submitter = rows.at(i).value(QStringLiteral("submitted_by"));
            const QString key = submitter.isNull() ? QString() : submitter.toString();
            Tile *tile = m_byKey.value(key);
            if (tile && !kept.contains(key)) {
                tile->setPosition(i);
            } else {
                tile = make(rows.at(i), i);
            }
            kept.insert(key, tile);
            list->removeWidget(tile);
            list->insertWidget(i, tile);
            tile->show();
            m_tiles.append(tile);
        }
        for (auto it = m_byKey.cbegin(); it != m_byKey.cend(); ++it) {
            if (it.value() && !m_tiles.contains(it.value().data())) {
                it.value()->hide();
                it.value()->deleteLater();
            }
        }
        m_byKey = kept;
    }

    const QList<Tile *> &tiles() const { return m_tiles; }

private:
    QHash<QString, QPointer<Tile>> m_byKey;
    QList<Tile *> m_tiles;
};
