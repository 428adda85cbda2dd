#pragma once

#include <QJsonObject>
#include <QString>

// Upper limits for the rows and columns of tables and matrices. The editors offer no more, and
// data read from a document is checked against them before anything is allocated for it.
inline constexpr int maxGridRows = 50;
inline constexpr int maxGridCols = 20;

// "at most 50 rows and 20 columns": the limits as the editors' hints name them.
QString gridLimitsText();

// Checks "rows" and "cols" of a table or matrix data map: both JSON integers from 1 to the
// limits. Returns an empty text when they are acceptable, else the reason.
QString checkGridSize(const QJsonObject &data);
