/*
 * Shows the submissions of one exam and exports them as a spreadsheet or a PDF. The base page is
 * handed the table to query and the functions that filter, sort and draw its rows; those are
 * static and depend on their arguments alone. Both export buttons lead to one coroutine that
 * reloads the rows, builds a table of texts, asks for a file and writes it. That coroutine
 * suspends twice, and the page may be closed or deleted meanwhile, so it checks for this after
 * each wait.
 */
#include "lists/view_submissions_page.h"

#include "class_services/record_time.h"
#include "controls/snack_bar_helper.h"
#include "lists/list_widgets.h"
#include "lists/results_export.h"

#include "core/service_registry.h"
#include "files/file_dialogs.h"
#include "ui/navigator.h"

#include <QPointer>

#include <algorithm>

namespace {

// A missing or null score reads as 0, as does a text that is no number, so callers cannot tell
// these from a real 0.
double scoreOf(const QVariantMap &row)
{
    const QVariant score = row.value(QStringLiteral("score"));
    return score.isValid() && !score.isNull() ? score.toDouble() : 0.0;
}

QString textOf(const QVariantMap &row, const QString &key)
{
    const QVariant value = row.value(key);
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// A value that is not a string gives none without being parsed; none is what puts a row last in
// the "Time" order.
std::optional<DateTime> submittedAt(const QVariantMap &row)
{
    const QVariant value = row.value(QStringLiteral("submitted_at"));
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return RecordTime::tryParseIso(value.toString());
}

} // namespace

// filterRows() and sortRows() compare against these exact texts. A name changed here alone matches
// no branch there: the filter would then keep all rows, and the sort would fall back to the
// student id.
const QStringList ViewSubmissionsPage::filterNames{
    QStringLiteral("All"), QStringLiteral("High Score"), QStringLiteral("Low Score"),
    QStringLiteral("High Suspicion"), QStringLiteral("Missing Score")};
const QStringList ViewSubmissionsPage::sortNames{QStringLiteral("ID"), QStringLiteral("Score"),
                                                 QStringLiteral("Time")};

// The base is constructed before the members, so it copies examId and examName while they are
// still intact; they are moved from only afterwards. The tile factory holds its own copy of the
// name and needs nothing from the page.
ViewSubmissionsPage::ViewSubmissionsPage(QString examId, QString examName, QWidget *parent)
    : SubmissionsPage(
          {.title = QStringLiteral("SUBMISSIONS"),
           .filterNames = filterNames,
           .sortNames = sortNames,
           .searchHint = QStringLiteral("Search by student name, ID, or exam details..."),
           // The rows with their markings (the table itself keeps the markings back).
           .table = QStringLiteral("visible_submissions"),
           .itemColumn = QStringLiteral("exam_id"),
           .itemId = examId,
           .filterRows = &ViewSubmissionsPage::filterRows,
           .sortRows = &ViewSubmissionsPage::sortRows,
           .makeTile = [examName](const QVariantMap &row, int position) -> SubmissionTile * {
               return new StudentExamTile(row, position, examName);
           },
           .listMargins = QMargins(0, 0, 0, 16),
           .listSpacing = 8},
          parent)
    , m_examId(std::move(examId))
    , m_examName(std::move(examName))
{
    using Mode = ListTopBar::Mode;
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle,
    // which is why runExport() has to watch over the page's lifetime itself.
    topBar()->addIconAction(Mode::Browsing, IconKind::Download, QStringLiteral("Export Excel"),
                            [this] { exportExcel(); });
    topBar()->addIconAction(Mode::Browsing, IconKind::PdfDocument, QStringLiteral("Export PDF"),
                            [this] { exportPdf(); });
}

ViewSubmissionsPage::~ViewSubmissionsPage() = default;

// A score of 8 with 10 questions gives 80. The test for no questions avoids a division by zero and
// puts such rows at 0, within "Low Score".
double ViewSubmissionsPage::scorePercent(const QVariantMap &row)
{
    const int questions = normalAnswerCount(row);
    return questions > 0 ? scoreOf(row) * 100.0 / questions : 0.0;
}

QList<QVariantMap> ViewSubmissionsPage::filterRows(const QList<QVariantMap> &rows,
                                                   const QString &filter, const QString &search)
{
    const QString query = search.toLower();
    QList<QVariantMap> out;
    for (const QVariantMap &row : rows) {
        bool keep = true;
        // Both limits are inclusive: 8 of 10 is 80 and passes "High Score", 2 of 5 is 40 and
        // passes "Low Score". "All" matches no branch and keeps the row.
        if (filter == u"High Score") {
            keep = scorePercent(row) >= 80;
        } else if (filter == u"Low Score") {
            keep = scorePercent(row) <= 40;
        } else if (filter == u"High Suspicion") {
            // A report that is missing or not a map drops the row; the level is compared without
            // regard to case.
            const QVariant report = row.value(QStringLiteral("obj_suspicion"));
            keep = report.typeId() == QMetaType::QVariantMap &&
                   report.toMap().value(QStringLiteral("suspicion_level")).toString().toLower() ==
                       u"high";
        } else if (filter == u"Missing Score") {
            // A real score of 0 is kept here as well, since scoreOf() gives 0 for both.
            keep = scoreOf(row) == 0;
        }
        // The search narrows what the filter kept; it never brings a rejected row back. An empty
        // search passes everything.
        if (keep && !query.isEmpty()) {
            keep = textOf(row, QStringLiteral("student_id")).toLower().contains(query) ||
                   textOf(row, QStringLiteral("student_name")).toLower().contains(query);
        }
        if (keep) {
            out.append(row);
        }
    }
    return out;
}

// Sorting needs a strict order, so two unreadable times must give false both ways round. With only
// a unreadable the result is false, and with only b unreadable it is true. Two readable times are
// compared in UTC, the later one first.
bool ViewSubmissionsPage::submittedBefore(const QVariantMap &a, const QVariantMap &b)
{
    const std::optional<DateTime> first = submittedAt(a);
    const std::optional<DateTime> second = submittedAt(b);
    if (!first || !second) {
        // Readable times come first; unreadable ones are equal among themselves.
        return first.has_value() && !second.has_value();
    }
    return RecordTime::toUtc(*first) > RecordTime::toUtc(*second);
}

QList<QVariantMap> ViewSubmissionsPage::sortRows(QList<QVariantMap> rows, const QString &order)
{
    if (order == u"Score") {
        std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return scoreOf(a) > scoreOf(b);
        });
    } else if (order == u"Time") {
        std::stable_sort(rows.begin(), rows.end(), &ViewSubmissionsPage::submittedBefore);
    } else {
        // Ids are compared as text, so "10" comes before "9". Any order name other than "Score"
        // and "Time" ends up here.
        std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return textOf(a, QStringLiteral("student_id")) <
                   textOf(b, QStringLiteral("student_id"));
        });
    }
    return rows;
}

QCoro::Task<> ViewSubmissionsPage::exportExcel()
{
    return runExport(ExportKind::Excel);
}

QCoro::Task<> ViewSubmissionsPage::exportPdf()
{
    return runExport(ExportKind::Pdf);
}

QCoro::Task<> ViewSubmissionsPage::runExport(ExportKind kind)
{
    // The page can be deleted while this coroutine is suspended, and then this dangles. self turns
    // null in that case, so it has to be tested before this is used, as the order within the
    // checks below does.
    QPointer<ViewSubmissionsPage> self(this);
    auto loading = loadSubmissions();
    co_await std::move(loading);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    const bool excel = kind == ExportKind::Excel;
    const QString failure = excel ? QStringLiteral("Failed to export Excel: ")
                                  : QStringLiteral("Failed to export PDF: ");
    // The header line is the first row of the table; headers and cells must come from the same
    // pair of ResultsExport functions for the columns to match.
    QList<QStringList> table{excel ? ResultsExport::excelHeaders() : ResultsExport::pdfHeaders()};
    for (const QVariantMap &row : rows()) {
        table.append(excel ? ResultsExport::cells(row) : ResultsExport::pdfCells(row));
    }
    const auto dialogs =
        ServiceRegistry::instance().get<FileDialogs>(QString::fromLatin1(FileDialogs::serviceName));
    if (!dialogs) {
        SnackBarHelper::showSnackBarDirect(this, failure + QStringLiteral("no file dialog"));
        co_return;
    }
    SaveFileRequest request;
    request.title = excel ? QStringLiteral("Save Excel File") : QStringLiteral("Save PDF File");
    request.suggestedName =
        excel ? QStringLiteral("exam_scores.xlsx") : QStringLiteral("exam_scores.pdf");
    request.extensions = {excel ? QStringLiteral("xlsx") : QStringLiteral("pdf")};
    auto asked = dialogs->saveFile(request);
    const FileDialogResult chosen = co_await std::move(asked);
    // Checked again because the dialog is a second wait, during which the page may have gone. From
    // here to the end nothing suspends, so one check is enough.
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    // Cancelling is the user's choice and stays silent; other outcomes without a chosen path show
    // the dialog's error.
    if (chosen.outcome == FileDialogResult::Outcome::Cancelled) {
        co_return;
    }
    if (!chosen.chosen()) {
        SnackBarHelper::showSnackBarDirect(this, failure + chosen.error);
        co_return;
    }
    // An empty text means the file was written; anything else is the reason shown after the
    // failure prefix.
    const QString error = excel ? ResultsExport::writeExcel(chosen.path, table)
                                : ResultsExport::writePdf(chosen.path, table);
    if (!error.isEmpty()) {
        SnackBarHelper::showSnackBarDirect(this, failure + error);
        co_return;
    }
    SnackBarHelper::showSnackBarDirect(
        this, (excel ? QStringLiteral("Excel saved to ") : QStringLiteral("PDF saved to ")) +
                  chosen.path);
}
