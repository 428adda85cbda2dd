#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The results of one exam as files: one header row and one row per submission, six columns.
namespace ResultsExport {

QStringList excelHeaders();
QStringList pdfHeaders();
// The six cells of one `submissions` row: student_id, student_name, score as an integer text,
// the objective suspicion level, submitted_at as stored and the essay's final score in its
// shortest real form ("15.5", "15.0"). A missing or null value is an empty text.
QStringList cells(const QVariantMap &row);
// The same cells as the PDF shows them: submitted_at as a local time written
// "EEE, MMM d, y h:mm a", as the lists show times (a text that is no time stays as it is).
QStringList pdfCells(const QVariantMap &row);
// The widths of the table's columns on a page pageWidth wide: each as wide as its longest text
// in its font (the first row is the header) plus padding on both sides, all grown alike to fill
// the page; when they do not fit, the name column (the second) gives way down to its header's
// width, then all shrink alike.
QList<qreal> columnWidths(const QList<QStringList> &rows, const QFont &headerFont,
                          const QFont &bodyFont, qreal pageWidth, qreal padding);

// Writes a workbook with the one sheet "Scores" (every cell a text; an empty value writes no
// cell) to path, through a temporary file beside it, so that a failure leaves a file already
// there as it was; the file gets the mode that a new file gets, or keeps the mode of the file
// it replaces. The workbook is written by libxlsxwriter, loaded at the first export; when it
// cannot be loaded nothing is written. Gives the error, or an empty text.
QString writeExcel(const QString &path, const QList<QStringList> &rows);
// Writes the table as a PDF of A4 portrait pages with 2 cm margins: the header on every page,
// texts wrapped in their cell, no row split across pages. Same guarantees as writeExcel.
QString writePdf(const QString &path, const QList<QStringList> &rows);

} // namespace ResultsExport
