#pragma once

#include "providers/embed_data.h"
#include "providers/equation_dialog_frame.h"

#include <QStringList>

#include <vector>

class QGridLayout;
class QLabel;
class QToolButton;

// The matrix dialog's cells after a resize: rows × cols texts, row-major; a cell that existed
// in the old grid keeps its text, every other cell is empty. Counts below 1 are taken as 1.
QStringList resizeMatrixCells(const QStringList &cells, int oldCols, int rows, int cols);

// The embed data for the dialog's cells (row-major): each text trimmed, an empty one "0",
// then converted from typed shorthand.
MatrixData matrixFromCells(int rows, int cols, const QStringList &cells);

// "Insert Matrix/Vector": "Rows:" and "Cols:" steppers (from 1 up to the grid limits of tables,
// 50 rows and 20 columns, where a hint names them) above a grid of compact cells that starts
// empty at 2 x 2. Resizing keeps the texts of the cells that
// stay and focuses the top-left cell. Enter moves to the next cell in reading order, from the
// bottom-right cell back to the top-left one, and never inserts. "Insert" closes with a
// "matrix" embed of matrixFromCells.
class MatrixDialog final : public EquationDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MatrixDialog)

public:
    explicit MatrixDialog(QWidget *parent = nullptr);
    ~MatrixDialog() override;

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    // The cell at (row, col), or null outside the grid.
    EquationField *cell(int row, int col) const;
    QStringList cellTexts() const;

    QSize sizeHint() const override;

protected:
    void reset() override;
    std::optional<richtext::Embed> embedToInsert() const override;

private:
    void initGrid(int rows, int cols, bool preserve);
    void updateGrid(int rows, int cols);
    void focusNext(int index);
    void focusTopLeft();
    void refreshSteppers();

    int m_rows = 2;
    int m_cols = 2;
    std::vector<EquationField *> m_cells; // row-major
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QLabel *m_rowsCount = nullptr;
    QLabel *m_colsCount = nullptr;
    QLabel *m_limitHint = nullptr;
    QToolButton *m_rowsMinus = nullptr;
    QToolButton *m_rowsPlus = nullptr;
    QToolButton *m_colsMinus = nullptr;
    QToolButton *m_colsPlus = nullptr;
};
