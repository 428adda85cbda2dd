#include "providers/matrix_dialog.h"

#include "providers/latex_conversion.h"

#include <algorithm>

QStringList resizeMatrixCells(const QStringList &cells, int oldCols, int rows, int cols)
{
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    oldCols = std::max(oldCols, 1);
    const int oldRows = int(cells.size()) / oldCols;
    QStringList resized;
    resized.reserve(rows * cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            resized.append(r < oldRows && c < oldCols ? cells.at(r * oldCols + c) : QString());
        }
    }
    return resized;
}

MatrixData matrixFromCells(int rows, int cols, const QStringList &cells)
{
    MatrixData data;
    data.rows = rows;
    data.cols = cols;
    for (int i = 0; i < rows * cols; ++i) {
        // A missing cell counts as empty, so the entries always match rows × cols.
        QString text = i < cells.size() ? cells.at(i).trimmed() : QString();
        if (text.isEmpty()) {
            text = QStringLiteral("0");
        }
        data.entries.append(convertToLatex(text));
    }
    return data;
}
