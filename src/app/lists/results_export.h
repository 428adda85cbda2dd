#pragma once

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

// Writes a workbook with the one sheet "Scores" (every cell a text; an empty value writes no
// cell) to path, through a temporary file beside it, so that a failure leaves a file already
// there as it was. Gives the error, or an empty text.
QString writeExcel(const QString &path, const QList<QStringList> &rows);
// Writes the table as a PDF of A4 portrait pages with 2 cm margins: the header on every page,
// texts wrapped in their cell, no row split across pages. Same guarantees as writeExcel.
QString writePdf(const QString &path, const QList<QStringList> &rows);

} // namespace ResultsExport
