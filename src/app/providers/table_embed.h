#pragma once

#include "providers/embed_data.h"
#include "providers/math_embeds.h"

#include <QFont>
#include <QSizeF>

#include <QCoro/QCoroTask>

#include <vector>

// The read-only drawing of a table: a grid with every border in the palette colour "extra",
// each column as wide as its widest cell, each cell's text (line breaks kept) in its own style
// with 6 pixels around it. Cells missing from a short grid are drawn empty.
class StyledTableView final : public richtext::EmbedView
{
public:
    explicit StyledTableView(const TableData &data);

    QSizeF size() const override { return m_size; }
    void paint(QPainter *painter, const QRectF &rect) const override;
    Qt::CursorShape cursorShape() const override { return Qt::PointingHandCursor; }
    void tap(const richtext::EmbedContext &context) override;

    // Cell rectangles relative to the drawing's top-left corner, row by row (for tests).
    QRectF cellRect(int row, int col) const;

private:
    struct Cell
    {
        QStringList lines;
        QFont font;
        CellStyle style;
    };
    TableData m_data;
    std::vector<std::vector<Cell>> m_cells;
    std::vector<qreal> m_colWidths;
    std::vector<qreal> m_rowHeights;
    QSizeF m_size;
};

// Draws "table" embeds and opens the table editor on a tap; the edited table replaces the
// embed in place.
class TableEmbedBuilder final : public BaseEmbedBuilder
{
public:
    QString key() const override { return QStringLiteral("table"); }
    // The cell texts: cells joined by a tab, rows by a line feed, with every tab, carriage
    // return and line feed inside a cell replaced by a space; "<table>" when unreadable.
    QString toPlainText(const richtext::Embed &embed) const override;

    // Reads table data, checking its dimensions first; throws EmbedBuildError.
    static TableData readTable(const QJsonObject &data);

protected:
    std::shared_ptr<richtext::EmbedView> buildView(const richtext::EmbedContext &context,
                                                   const QJsonObject &data) const override;
};

// The embed holding a table: type "table", data the JSON text of the table's map.
richtext::Embed makeTableEmbed(const TableData &data);

namespace richtext {
class Controller;
}

// Insert Table in an editor: opens the table editor on the default table over context's screen
// and, on a result, inserts the table at the base of the controller's selection (a selected
// range stays, after the table) with the caret just after it. Nothing changes without a result
// or when the controller is gone by then. Giving the keyboard focus back is the editor's part.
QCoro::Task<void> insertTableWithDialog(QWidget *context, richtext::Controller *controller);
