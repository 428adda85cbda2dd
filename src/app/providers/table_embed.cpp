/*
 * Measures and paints tables embedded in a rich text document, and swaps in the table that comes
 * back from the editor dialog. The builder checks and parses the embed's data into a view, whose
 * constructor does all the measuring, so that painting only reads stored sizes. A tap starts a
 * coroutine that waits for the dialog while the document may go on changing. It therefore follows
 * the embed's position meanwhile and looks the table up again before writing. Inserting a new
 * table takes the same dialog and ends in the same controller call, but needs no lookup.
 */
#include "providers/table_embed.h"

#include "constants/colors.h"
#include "providers/grid_limits.h"
#include "providers/table_editor_dialog.h"
#include "richtext/controller.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <cmath>

namespace {

// Added on both sides of a cell when measuring and taken off again when painting; the two must
// agree or text no longer fits its box.
constexpr qreal kPadding = 6;

// Used for measuring and, through the stored cell, for painting. The size is rounded, then held to
// 1 to 200, since Qt rejects pixel sizes of zero or less: 14.5 gives 15, 0.3 gives 1.
QFont cellFont(const CellStyle &style)
{
    QFont font;
    font.setPixelSize(std::clamp(static_cast<int>(std::lround(style.fontSize)), 1, 200));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    return font;
}

// Follows the position of one embed through the changes of its document (typing, a live-
// formatting run) while the table editor is open. A reload loses it.
class EmbedFollower final : public QObject
{
public:
    // The controller is the parent, so the follower dies with it; holders need a QPointer.
    EmbedFollower(richtext::Controller *controller, int position)
        : QObject(controller)
        , m_position(position)
    {
        connect(controller, &richtext::Controller::documentChanged, this,
                [this](const richtext::Delta &change) {
                    // Once a reload has emptied the position, later changes leave it empty.
                    if (m_position) {
                        m_position = richtext::transformPosition(change, *m_position);
                    }
                });
        connect(controller, &richtext::Controller::documentLoaded, this,
                [this] { m_position.reset(); });
    }

    std::optional<int> position() const { return m_position; }

private:
    std::optional<int> m_position;
};

// Where the tapped table is now: at the followed position when that still holds it, else the
// equal table nearest to where it was last known; none when it is gone.
std::optional<int> locateTable(const richtext::Delta &document, const richtext::Embed &table,
                               std::optional<int> followed, int lastKnown)
{
    std::optional<int> nearest;
    int position = 0;
    for (const richtext::Op &op : document.ops()) {
        // Embeds are compared by content, so identical tables all match here; only the followed
        // position tells them apart.
        if (op.isEmbed() && op.embed() == table) {
            if (followed && position == *followed) {
                return position;
            }
            // With the last known position 10 and equal tables at 4 and 12, the distances 6 and 2
            // pick 12. On a tie the earlier one stays, because the comparison is strict.
            if (!nearest || std::abs(position - lastKnown) < std::abs(*nearest - lastKnown)) {
                nearest = position;
            }
        }
        position += op.length();
    }
    return nearest;
}

// Waits for the table editor and puts its result in place of the tapped table, as long as the
// document's view still exists. The table is looked up again first: the document may have
// changed meanwhile. When the table is gone, the result goes in as a new table at the caret.
QCoro::Task<void> editTable(QPointer<QWidget> widget, QPointer<richtext::Controller> controller,
                            int position, richtext::Embed tapped, TableData data)
{
    // The controller may be destroyed during the wait below and take the follower with it, which
    // clears this pointer.
    QPointer<EmbedFollower> follower = new EmbedFollower(controller, position);
    const std::optional<TableData> result = co_await showTableEditorDialog(widget, data);
    const std::optional<int> followed = follower ? follower->position() : std::nullopt;
    delete follower;
    if (!result || !widget || !controller) {
        co_return;
    }
    // After a reload there is no followed position, so the search centres on the position at the
    // time of the tap.
    const std::optional<int> at =
        locateTable(controller->document(), tapped, followed, followed.value_or(position));
    if (at) {
        // An embed takes up one position, hence length 1 here and the caret at the next position.
        controller->replaceText(*at, 1, makeTableEmbed(*result),
                                richtext::Selection::collapsed(*at + 1));
        co_return;
    }
    const int base = controller->selection().base;
    controller->replaceText(base, 0, makeTableEmbed(*result),
                            richtext::Selection::collapsed(base + 1));
}

} // namespace

richtext::Embed makeTableEmbed(const TableData &data)
{
    return TableEmbed(data.toJsonText());
}

// ---- drawing -------------------------------------------------------------------------------

StyledTableView::StyledTableView(const TableData &data)
    : m_data(data)
{
    const int rows = data.rows;
    const int cols = data.cols;
    m_colWidths.assign(size_t(cols), 0);
    m_rowHeights.assign(size_t(rows), 0);
    for (int r = 0; r < rows; ++r) {
        std::vector<Cell> row;
        for (int c = 0; c < cols; ++c) {
            Cell cell;
            if (r < data.styles.size() && c < data.styles.at(r).size()) {
                cell.style = data.styles.at(r).at(c);
            }
            const QString text = r < data.cells.size() && c < data.cells.at(r).size()
                                     ? data.cells.at(r).at(c)
                                     : QString();
            // Splitting an empty text yields one empty line, so an empty cell still gets the
            // height of a line.
            cell.lines = text.split(QLatin1Char('\n'));
            cell.font = cellFont(cell.style);
            const QFontMetricsF metrics(cell.font);
            qreal width = 0;
            for (const QString &line : cell.lines) {
                width = std::max(width, metrics.horizontalAdvance(line));
            }
            const qreal height = metrics.height() * cell.lines.size();
            m_colWidths[size_t(c)] = std::max(m_colWidths[size_t(c)], width + 2 * kPadding);
            m_rowHeights[size_t(r)] = std::max(m_rowHeights[size_t(r)], height + 2 * kPadding);
            row.push_back(std::move(cell));
        }
        m_cells.push_back(std::move(row));
    }
    // One pixel for the leading border, then each column with the border after it: widths 50 and
    // 30 give 1 + 51 + 31 = 83.
    qreal width = 1;
    for (const qreal w : m_colWidths) {
        width += w + 1;
    }
    qreal height = 1;
    for (const qreal h : m_rowHeights) {
        height += h + 1;
    }
    m_size = QSizeF(width, height);
}

// Skips the same one-pixel borders as the total size: after a first column 50 wide, column 1
// starts at x = 52. The indices are not checked and must lie inside the grid.
QRectF StyledTableView::cellRect(int row, int col) const
{
    qreal x = 1;
    for (int c = 0; c < col; ++c) {
        x += m_colWidths[size_t(c)] + 1;
    }
    qreal y = 1;
    for (int r = 0; r < row; ++r) {
        y += m_rowHeights[size_t(r)] + 1;
    }
    return {x, y, m_colWidths[size_t(col)], m_rowHeights[size_t(row)]};
}

void StyledTableView::paint(QPainter *painter, const QRectF &rect) const
{
    painter->save();
    painter->translate(rect.topLeft());
    painter->setPen(QPen(Colors::extra, 1));
    // The half-pixel offsets centre the one-pixel pen on whole pixels, keeping the frame inside
    // the measured size.
    painter->drawRect(QRectF(0.5, 0.5, m_size.width() - 1, m_size.height() - 1));
    qreal x = 0;
    // Draws inner borders only, the frame being done. Writing c + 1 < size avoids the unsigned
    // wraparound that size - 1 would have with no columns.
    for (size_t c = 0; c + 1 < m_colWidths.size(); ++c) {
        x += m_colWidths[c] + 1;
        painter->drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, m_size.height()));
    }
    qreal y = 0;
    for (size_t r = 0; r + 1 < m_rowHeights.size(); ++r) {
        y += m_rowHeights[r] + 1;
        painter->drawLine(QPointF(0, y + 0.5), QPointF(m_size.width(), y + 0.5));
    }
    painter->setPen(Qt::black);
    for (size_t r = 0; r < m_cells.size(); ++r) {
        for (size_t c = 0; c < m_cells[r].size(); ++c) {
            const Cell &cell = m_cells[r][c];
            const QRectF box =
                cellRect(int(r), int(c)).adjusted(kPadding, kPadding, -kPadding, -kPadding);
            painter->setFont(cell.font);
            Qt::Alignment align = Qt::AlignLeft;
            switch (cell.style.align) {
            case TextAlign::Center:
                align = Qt::AlignHCenter;
                break;
            case TextAlign::Right:
            case TextAlign::End:
                align = Qt::AlignRight;
                break;
            case TextAlign::Justify:
                align = Qt::AlignJustify;
                break;
            // Left and the remaining values keep the left alignment set above.
            default:
                break;
            }
            painter->drawText(box, int(align | Qt::AlignTop), cell.lines.join(QLatin1Char('\n')));
        }
    }
    painter->restore();
}

void StyledTableView::tap(const richtext::EmbedContext &context)
{
    if (!context.controller) {
        return;
    }
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is
    // dropped. Its parameters are taken by value, so it does not depend on this view while the
    // dialog is open.
    editTable(context.widget, context.controller, context.position, context.embed, m_data);
}

// ---- builder -------------------------------------------------------------------------------

TableData TableEmbedBuilder::readTable(const QJsonObject &data)
{
    // Dimensions first: nothing is allocated for a grid beyond the limits.
    if (const QString problem = checkGridSize(data); !problem.isEmpty()) {
        throw EmbedBuildError{problem};
    }
    QString error;
    std::optional<TableData> table = TableData::fromJson(data, &error);
    if (!table) {
        throw EmbedBuildError{error};
    }
    return std::move(*table);
}

// Any exception, from reading the map or from the table checks, ends in the placeholder, so none
// leaves this method.
QString TableEmbedBuilder::toPlainText(const richtext::Embed &embed) const
{
    try {
        return readTable(readDataMap(embed)).plainText();
    } catch (...) {
        return QStringLiteral("<table>");
    }
}

// Unlike the plain text conversion, this lets the EmbedBuildError from readTable pass to the
// caller.
std::shared_ptr<richtext::EmbedView> TableEmbedBuilder::buildView(const richtext::EmbedContext &,
                                                                  const QJsonObject &data) const
{
    return std::make_shared<StyledTableView>(readTable(data));
}

QCoro::Task<void> insertTableWithDialog(QWidget *context, richtext::Controller *controller)
{
    // The raw pointer may dangle after the wait, so only this guarded one is used from there on.
    QPointer<richtext::Controller> target = controller;
    const std::optional<TableData> result = co_await showTableEditorDialog(context);
    if (!result || !target) {
        co_return;
    }
    // Read after the dialog closes, so the table goes where the selection is then, not where it
    // was on opening.
    const int base = target->selection().base;
    target->replaceText(base, 0, makeTableEmbed(*result), richtext::Selection::collapsed(base + 1));
}
