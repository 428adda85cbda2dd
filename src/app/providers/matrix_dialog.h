#pragma once

#include "providers/embed_data.h"

#include <QStringList>

// The matrix dialog's cells after a resize: rows × cols texts, row-major; a cell that existed
// in the old grid keeps its text, every other cell is empty. Counts below 1 are taken as 1.
QStringList resizeMatrixCells(const QStringList &cells, int oldCols, int rows, int cols);

// The embed data for the dialog's cells (row-major): each text trimmed, an empty one "0",
// then converted from typed shorthand.
MatrixData matrixFromCells(int rows, int cols, const QStringList &cells);
