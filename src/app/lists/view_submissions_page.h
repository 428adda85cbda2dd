#pragma once

#include "lists/pagination_controls.h"
#include "lists/student_exam_tile.h"
#include "lists/submission_paging.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class CustomSearchBar;
class ListTopBar;
class QComboBox;
class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

// "SUBMISSIONS": every submission of one uploaded exam, one tile each, with a filter, a sort
// order, a search, paging and the results export to a spreadsheet or a PDF.
class ViewSubmissionsPage final : public QWidget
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
    const QList<QVariantMap> &rows() const { return m_rows; }
    QList<QVariantMap> filteredSubmissions() const;
    QList<QVariantMap> sortedFilteredSubmissions() const;
    QList<QVariantMap> paginatedSubmissions() const;
    int currentPage() const { return m_page; }
    int totalPages() const;
    int rowsPerPage() const { return m_rowsPerPage; }
    bool isLoading() const { return m_loading; }

    void setFilter(const QString &filter);
    void setSortOrder(const QString &order);
    void setSearchText(const QString &text);
    void changeRowsPerPage(std::optional<int> value);
    void nextPage();
    void previousPage();

    // Loads the rows again; false (with a message) when that failed.
    QCoro::Task<bool> loadSubmissions();
    // The two export buttons: reload, then write every row.
    QCoro::Task<> exportExcel();
    QCoro::Task<> exportPdf();

    ListTopBar *topBar() const { return m_topBar; }
    CustomSearchBar *searchBar() const { return m_search; }
    PaginationControls *pagination() const { return m_pagination; }
    QComboBox *filterBox() const { return m_filterBox; }
    QComboBox *sortBox() const { return m_sortBox; }
    QComboBox *rowsPerPageBox() const { return m_rowsBox; }
    // The tiles shown, in order.
    QList<StudentExamTile *> tiles() const { return m_tiles.tiles(); }
    // "No submissions found." while no row is on the page.
    QLabel *noneLine() const { return m_none; }

private:
    enum class ExportKind { Excel, Pdf };
    QCoro::Task<> runExport(ExportKind kind);
    void rebuild();
    void resetPagination();

    QString m_examId;
    QString m_examName;
    QList<QVariantMap> m_rows;
    QString m_filter = QStringLiteral("All");
    QString m_sort = QStringLiteral("ID");
    QString m_searchText;
    bool m_loading = true;
    int m_page = 1;
    int m_rowsPerPage = 20;
    SubmissionTiles<StudentExamTile> m_tiles;

    ListTopBar *m_topBar = nullptr;
    CustomSearchBar *m_search = nullptr;
    PaginationControls *m_pagination = nullptr;
    QComboBox *m_filterBox = nullptr;
    QComboBox *m_sortBox = nullptr;
    QComboBox *m_rowsBox = nullptr;
    QWidget *m_body = nullptr;
    QProgressBar *m_progress = nullptr;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_none = nullptr;
};
