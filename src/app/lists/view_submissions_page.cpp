#include "lists/view_submissions_page.h"

#include "class_services/record_time.h"
#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/custom_search_bar.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "lists/list_widgets.h"
#include "lists/results_export.h"
#include "lists/student_exam_tile.h"
#include "lists/submission_paging.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client.h"
#include "core/service_registry.h"
#include "files/file_dialogs.h"
#include "ui/navigator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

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

std::optional<DateTime> submittedAt(const QVariantMap &row)
{
    const QVariant value = row.value(QStringLiteral("submitted_at"));
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return RecordTime::tryParseIso(value.toString());
}

QLabel *barLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(14));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Colors::primary);
    label->setPalette(pal);
    return label;
}

} // namespace

const QStringList ViewSubmissionsPage::filterNames{
    QStringLiteral("All"), QStringLiteral("High Score"), QStringLiteral("Low Score"),
    QStringLiteral("High Suspicion"), QStringLiteral("Missing Score")};
const QStringList ViewSubmissionsPage::sortNames{QStringLiteral("ID"), QStringLiteral("Score"),
                                                 QStringLiteral("Time")};

ViewSubmissionsPage::ViewSubmissionsPage(QString examId, QString examName, QWidget *parent)
    : QWidget(parent)
    , m_examId(std::move(examId))
    , m_examName(std::move(examName))
{
    QVBoxLayout *layout = makePageColumn(this);
    m_topBar = new ListTopBar(QStringLiteral("SUBMISSIONS"), true, this);
    using Mode = ListTopBar::Mode;
    m_topBar->addWidget(Mode::Browsing, barLabel(QStringLiteral("Filter: "), m_topBar));
    m_filterBox = new QComboBox(m_topBar);
    m_filterBox->addItems(filterNames);
    connect(m_filterBox, &QComboBox::textActivated, this, &ViewSubmissionsPage::setFilter);
    m_topBar->addWidget(Mode::Browsing, m_filterBox);
    auto *gap = new QWidget(m_topBar);
    gap->setFixedWidth(12);
    m_topBar->addWidget(Mode::Browsing, gap);
    m_topBar->addWidget(Mode::Browsing, barLabel(QStringLiteral("Sort by: "), m_topBar));
    m_sortBox = new QComboBox(m_topBar);
    m_sortBox->addItems(sortNames);
    connect(m_sortBox, &QComboBox::textActivated, this, &ViewSubmissionsPage::setSortOrder);
    m_topBar->addWidget(Mode::Browsing, m_sortBox);
    m_topBar->addIconAction(Mode::Browsing, IconKind::Copy, QStringLiteral("Export Excel"),
                            [this] { exportExcel(); });
    m_topBar->addIconAction(Mode::Browsing, IconKind::CopyAll, QStringLiteral("Export PDF"),
                            [this] { exportPdf(); });
    layout->addWidget(m_topBar);

    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(8);
    m_search = new CustomSearchBar(
        QStringLiteral("Search by student name, ID, or exam details..."),
        [this](const QString &text) { setSearchText(text); }, m_body);
    column->addWidget(m_search);
    auto *paging = new QHBoxLayout;
    m_pagination = new PaginationControls(
        1, 0, [this] { nextPage(); }, [this] { previousPage(); }, m_body);
    paging->addWidget(m_pagination);
    paging->addStretch(1);
    auto *rowsLabel = new QLabel(QStringLiteral("Rows per page:"), m_body);
    rowsLabel->setTextFormat(Qt::PlainText);
    rowsLabel->setFont(appFont(14));
    paging->addWidget(rowsLabel);
    m_rowsBox = new QComboBox(m_body);
    m_rowsBox->addItems({QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("50")});
    m_rowsBox->setCurrentText(QStringLiteral("20"));
    connect(m_rowsBox, &QComboBox::textActivated, this,
            [this](const QString &text) { changeRowsPerPage(text.toInt()); });
    paging->addWidget(m_rowsBox);
    column->addLayout(paging);
    auto *scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *listHolder = new QWidget;
    listHolder->setObjectName(QStringLiteral("submissionList"));
    listHolder->setStyleSheet(QStringLiteral("#submissionList { background: transparent; }"));
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(0, 0, 0, 16);
    m_list->setSpacing(8);
    m_none = new QLabel(QStringLiteral("No submissions found."), listHolder);
    m_none->setTextFormat(Qt::PlainText);
    m_none->setAlignment(Qt::AlignCenter);
    m_none->setFont(appFont(16));
    m_list->addWidget(m_none);
    m_list->addStretch(1);
    scroll->setWidget(listHolder);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    layout->addWidget(m_body, 1);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(240);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    layout->addStretch(0);
    loadSubmissions();
}

ViewSubmissionsPage::~ViewSubmissionsPage() = default;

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
        if (filter == u"High Score") {
            keep = scorePercent(row) >= 80;
        } else if (filter == u"Low Score") {
            keep = scorePercent(row) <= 40;
        } else if (filter == u"High Suspicion") {
            const QVariant report = row.value(QStringLiteral("obj_suspicion"));
            keep = report.typeId() == QMetaType::QVariantMap &&
                   report.toMap().value(QStringLiteral("suspicion_level")).toString().toLower() ==
                       u"high";
        } else if (filter == u"Missing Score") {
            keep = scoreOf(row) == 0;
        }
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
        std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return textOf(a, QStringLiteral("student_id")) <
                   textOf(b, QStringLiteral("student_id"));
        });
    }
    return rows;
}

QList<QVariantMap> ViewSubmissionsPage::filteredSubmissions() const
{
    return filterRows(m_rows, m_filter, m_searchText);
}

QList<QVariantMap> ViewSubmissionsPage::sortedFilteredSubmissions() const
{
    return sortRows(filteredSubmissions(), m_sort);
}

int ViewSubmissionsPage::totalPages() const
{
    return pageCount(filteredSubmissions().size(), m_rowsPerPage);
}

QList<QVariantMap> ViewSubmissionsPage::paginatedSubmissions() const
{
    return pageOf(sortedFilteredSubmissions(), m_page, m_rowsPerPage);
}

void ViewSubmissionsPage::setFilter(const QString &filter)
{
    m_filter = filter;
    m_filterBox->setCurrentText(filter);
    resetPagination();
}

void ViewSubmissionsPage::setSortOrder(const QString &order)
{
    m_sort = order;
    m_sortBox->setCurrentText(order);
    resetPagination();
}

void ViewSubmissionsPage::setSearchText(const QString &text)
{
    m_searchText = text;
    resetPagination();
}

void ViewSubmissionsPage::changeRowsPerPage(std::optional<int> value)
{
    if (!value || *value <= 0) {
        return;
    }
    m_rowsPerPage = *value;
    m_rowsBox->setCurrentText(QString::number(*value));
    resetPagination();
}

void ViewSubmissionsPage::nextPage()
{
    if (m_page < totalPages()) {
        ++m_page;
        rebuild();
    }
}

void ViewSubmissionsPage::previousPage()
{
    if (m_page > 1) {
        --m_page;
        rebuild();
    }
}

void ViewSubmissionsPage::resetPagination()
{
    m_page = 1;
    rebuild();
}

QCoro::Task<bool> ViewSubmissionsPage::loadSubmissions()
{
    m_loading = true;
    rebuild();
    QPointer<ViewSubmissionsPage> self(this);
    BackendClient *client = appBackendClient();
    QString error = QStringLiteral("not signed in");
    std::optional<QList<QVariantMap>> loaded;
    if (client) {
        auto sent = client->execute(Query::from(QStringLiteral("submissions"))
                                        .select()
                                        .eq(QStringLiteral("exam_id"), m_examId));
        const QueryResult result = co_await std::move(sent);
        if (result) {
            QList<QVariantMap> rows;
            for (const QJsonValue &row : result.value().data.toArray()) {
                rows.append(row.toObject().toVariantMap());
            }
            loaded = std::move(rows);
        } else {
            error = result.error().toString();
        }
    }
    if (!self) {
        co_return false;
    }
    m_loading = false;
    if (loaded) {
        m_rows = std::move(*loaded);
        // A reload with fewer rows keeps the view on a page that exists.
        m_page = std::clamp(m_page, 1, std::max(1, totalPages()));
    }
    rebuild();
    if (!loaded) {
        SnackBarHelper::showSnackBarDirect(this,
                                           QStringLiteral("Failed to load submissions: ") + error);
    }
    co_return loaded.has_value();
}

void ViewSubmissionsPage::rebuild()
{
    m_progress->setVisible(m_loading);
    m_body->setVisible(!m_loading);
    const int pages = totalPages();
    m_pagination->setPages(m_page, pages);
    const QList<QVariantMap> shown = paginatedSubmissions();
    m_tiles.show(m_list, shown, [this](const QVariantMap &row, int position) {
        return new StudentExamTile(row, position, m_examName);
    });
    m_none->setVisible(shown.isEmpty());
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
    QPointer<ViewSubmissionsPage> self(this);
    auto loading = loadSubmissions();
    co_await std::move(loading);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    const bool excel = kind == ExportKind::Excel;
    const QString failure = excel ? QStringLiteral("Failed to export Excel: ")
                                  : QStringLiteral("Failed to export PDF: ");
    QList<QStringList> table{excel ? ResultsExport::excelHeaders() : ResultsExport::pdfHeaders()};
    for (const QVariantMap &row : std::as_const(m_rows)) {
        table.append(ResultsExport::cells(row));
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
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    if (chosen.outcome == FileDialogResult::Outcome::Cancelled) {
        co_return;
    }
    if (!chosen.chosen()) {
        SnackBarHelper::showSnackBarDirect(this, failure + chosen.error);
        co_return;
    }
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
