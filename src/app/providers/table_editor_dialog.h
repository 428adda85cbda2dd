#pragma once

#include "providers/embed_data.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTextEdit;
class QToolButton;
class TableCellEditor;

// "Insert / Edit Table": edits a copy of a table cell by cell, with a style row per cell, and
// closes with the new table (OK, Paste Table) or without a result (Cancel). Shown as an
// in-window dialog by showTableEditorDialog; finished() tells that it closed itself.
class TableEditorDialog final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableEditorDialog)

public:
    explicit TableEditorDialog(const TableData &data, QWidget *parent = nullptr);
    ~TableEditorDialog() override;

    // The table the dialog closed with; none after Cancel or while it is open.
    const std::optional<TableData> &result() const { return m_result; }

    // The typed dimensions: both whole numbers from 1 to the grid limits.
    bool isValid() const;
    // Shape of the kept cell grid (the last valid dimensions).
    int gridRows() const { return int(m_cells.size()); }
    int gridCols() const { return m_cells.empty() ? 0 : int(m_cells.front().size()); }
    TableCellEditor *cell(int row, int col) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void finished();

private:
    std::optional<int> typedRows() const;
    std::optional<int> typedCols() const;
    void setupUi();
    void onDimensionEdited(QLineEdit *field);
    void step(QLineEdit *field, int delta);
    void updateGrid();
    void relayoutGrid();
    void refreshControls();
    void focusNext(int row, int col);
    TableCellEditor *makeCell(const QString &text, const CellStyle &style);
    TableData currentTable() const;
    void copyTable();
    void pasteTable();
    void submit();
    void closeWith(std::optional<TableData> result);

    QLineEdit *m_rowsField = nullptr;
    QLineEdit *m_colsField = nullptr;
    QToolButton *m_rowsMinus = nullptr;
    QToolButton *m_rowsPlus = nullptr;
    QToolButton *m_colsMinus = nullptr;
    QToolButton *m_colsPlus = nullptr;
    QStackedWidget *m_gridStack = nullptr;
    QLabel *m_hint = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_gridWidget = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QPushButton *m_ok = nullptr;
    std::vector<std::vector<TableCellEditor *>> m_cells;
    std::optional<TableData> m_result;
    bool m_closed = false;
};

// One cell of the table editor: its style row above a multi-line text field shown in the
// cell's style. Enter inserts a line break; Tab moves on to the next cell.
class TableCellEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableCellEditor)

public:
    TableCellEditor(const QString &text, const CellStyle &style, QWidget *parent = nullptr);

    QString text() const;
    const CellStyle &style() const { return m_style; }
    void setStyle(const CellStyle &style);
    QTextEdit *textEdit() const { return m_edit; }

    std::function<void()> onTab;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyStyleToField();
    void refreshToolbar();

    QTextEdit *m_edit = nullptr;
    CellStyle m_style;
    QToolButton *m_bold = nullptr;
    QToolButton *m_italic = nullptr;
    QToolButton *m_underline = nullptr;
    QToolButton *m_fontSize = nullptr;
    std::vector<std::pair<QToolButton *, TextAlign>> m_alignButtons;
};

// Opens the table editor over context's screen and completes with the table it closed with,
// or none (Cancel, a click outside the dialog, or no navigator to show it in). Without
// initialData it edits a 2 x 2 table of empty cells in the default style.
QCoro::Task<std::optional<TableData>>
showTableEditorDialog(QWidget *context, std::optional<TableData> initialData = std::nullopt);
