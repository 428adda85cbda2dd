#pragma once

#include "lists/pagination_controls.h"
#include "lists/submission_paging.h"
#include "lists/submission_tile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMargins>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class CustomSearchBar;
class ListTopBar;
class QComboBox;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// What sets one submissions list apart from another.
struct SubmissionsPageRules
{
    QString title;
    QStringList filterNames;
    QStringList sortNames;
    QString searchHint;
    // The rows shown: those of table whose itemColumn is itemId.
    QString table;
    QString itemColumn;
    QString itemId;
    // The rows that pass filter and search, in their order.
    std::function<QList<QVariantMap>(const QList<QVariantMap> &rows, const QString &filter,
                                     const QString &search)>
        filterRows;
    // The rows in the order named.
    std::function<QList<QVariantMap>(QList<QVariantMap> rows, const QString &order)> sortRows;
    // The tile of a row at its place on the page.
    std::function<SubmissionTile *(const QVariantMap &row, int position)> makeTile;
    // The list of tiles: its margins and the space between tiles.
    QMargins listMargins;
    int listSpacing = 8;
};

// The page of every submission of one exam or assignment: a top bar with the filter and the sort
// order, a search, paging with rows per page, and one tile per row of the page. The rows load
// once the page is on the navigator, where a failure shows its message; every change of filter,
// order, search or rows per page goes back to the first page.
class SubmissionsPage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubmissionsPage)

public:
    ~SubmissionsPage() override;

    const QList<QVariantMap> &rows() const { return m_rows; }
    bool isLoading() const { return m_loading; }
    QList<QVariantMap> filteredSubmissions() const;
    QList<QVariantMap> sortedFilteredSubmissions() const;
    // The rows of the current page, after the filter, the search and the sort.
    QList<QVariantMap> paginatedSubmissions() const;
    int currentPage() const { return m_page; }
    int totalPages() const;
    int rowsPerPage() const { return m_rowsPerPage; }

    void setFilter(const QString &filter);
    void setSortOrder(const QString &order);
    void setSearchText(const QString &text);
    void changeRowsPerPage(std::optional<int> value);
    void nextPage();
    void previousPage();

    // Loads the rows again, keeping the view on a page that exists; false (with a message while
    // the page is open) when that failed, and the rows stay.
    QCoro::Task<bool> loadSubmissions();

    ListTopBar *topBar() const { return m_topBar; }
    CustomSearchBar *searchBar() const { return m_search; }
    PaginationControls *pagination() const { return m_pagination; }
    QComboBox *filterBox() const { return m_filterBox; }
    QComboBox *sortBox() const { return m_sortBox; }
    QComboBox *rowsPerPageBox() const { return m_rowsBox; }
    // "No submissions found." while no row is on the page.
    QLabel *noneLine() const { return m_none; }

protected:
    explicit SubmissionsPage(SubmissionsPageRules rules, QWidget *parent);

    // The tiles shown, in order, as the kind the rules make.
    template<class Tile> QList<Tile *> tilesAs() const
    {
        QList<Tile *> out;
        for (SubmissionTile *tile : m_tiles.tiles()) {
            out.append(static_cast<Tile *>(tile));
        }
        return out;
    }

private:
    void resetPagination();
    void rebuild();

    SubmissionsPageRules m_rules;
    QList<QVariantMap> m_rows;
    QString m_filter = QStringLiteral("All");
    QString m_sort = QStringLiteral("ID");
    QString m_searchText;
    bool m_loading = true;
    int m_page = 1;
    int m_rowsPerPage = 20;
    SubmissionTiles<SubmissionTile> m_tiles;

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
