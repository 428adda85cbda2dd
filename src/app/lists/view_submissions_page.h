#pragma once

#include "lists/student_exam_tile.h"
#include "lists/submissions_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantMap>

// "SUBMISSIONS": every submission of one uploaded exam, one tile each, with a filter, a sort
// order, a search, paging and the results export to a spreadsheet or a PDF.
class ViewSubmissionsPage final : public SubmissionsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewSubmissionsPage)

public:
    static const QStringList filterNames;
    static const QStringList sortNames;

    ViewSubmissionsPage(QString examId, QString examName, QWidget *parent = nullptr);
    ~ViewSubmissionsPage() override;

    // The row's score as a share of its numbered questions, in percent; 0 without any.
    static double scorePercent(const QVariantMap &row);
    // The rows that pass filter and search (student id or name), in their order.
    static QList<QVariantMap> filterRows(const QList<QVariantMap> &rows, const QString &filter,
                                         const QString &search);
    // A stable sort: "ID" by student id as text, "Score" highest first, "Time" newest first
    // with rows of a missing or unreadable time last.
    static QList<QVariantMap> sortRows(QList<QVariantMap> rows, const QString &order);
    // The order of "Time": whether a goes before b.
    static bool submittedBefore(const QVariantMap &a, const QVariantMap &b);

    const QString &examId() const { return m_examId; }
    const QString &examName() const { return m_examName; }
    // The tiles shown, in order.
    QList<StudentExamTile *> tiles() const { return tilesAs<StudentExamTile>(); }

    // The two export buttons: reload, then write every row.
    QCoro::Task<> exportExcel();
    QCoro::Task<> exportPdf();

private:
    enum class ExportKind { Excel, Pdf };
    QCoro::Task<> runExport(ExportKind kind);

    QString m_examId;
    QString m_examName;
};
