#pragma once

#include "core/datetime.h"
#include "lists/submission_paging.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class CustomSearchBar;
class ListTopBar;
class PaginationControls;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// What a tile of the assignment submissions list shows, read from one `assignment_submissions`
// row. Scores come from the server's columns, never from the student's copy: the objective
// score is the row's "score" (worked out on insert from the assignment's own key) over the
// number of answers; an essay's is the "finalScore" of its marking.
struct AssignmentSubmissionFacts
{
    QString studentName;
    QString studentId;
    QString submitter;
    QString assignmentId;
    QString assignmentName;
    std::optional<DateTime> due;
    std::optional<DateTime> submitted;
    bool late = false;
    QString type; // "objective" or "essay" (also for a row that names none)

    // Objective: the server's score and the number of answers; none when the row has no score
    // or its answers cannot be counted.
    std::optional<int> correct;
    int answerCount = 0;
    double percentage = 0;
    QString scoreText; // "7/9 (77.8%)" or "Score N/A"

    // Essay: the marking's total, none until marked, and what the questions are worth.
    std::optional<double> finalScore;
    double marksAvailable = 0;
    QString essayScoreText; // "Essay Score: 12.50" or "Essay Score: Not marked"

    bool isObjective() const { return type == u"objective"; }
    // The share of the marks awarded, from 0 to 1: the objective score over the answers, or a
    // marked essay's total over its marks available; none for an unmarked essay or a row
    // without a score.
    std::optional<double> share() const;

    static AssignmentSubmissionFacts fromRow(const QVariantMap &row);
};

// The band of an objective chip: 70 % or more, 50 % or more, below.
enum class ScoreBand { Top, Middle, Bottom };
ScoreBand scoreBand(double percentage);

// One submission of the list: a tile with the student, a lateness badge and the score; it
// expands to the details. "View" opens an objective submission's review; "Mark" the marking of
// an essay submission, whose total the tile shows at once, on its own copy of the row.
class StudentAssignmentTile final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudentAssignmentTile)

public:
    StudentAssignmentTile(QVariantMap row, int position, QWidget *parent = nullptr);

    const QVariantMap &row() const { return m_row; }
    AssignmentSubmissionFacts facts() const { return AssignmentSubmissionFacts::fromRow(m_row); }
    void setPosition(int position);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QString titleText() const;
    QString chipText() const;
    QString subtitleText() const;
    // The "Late" badge, or null.
    QLabel *lateBadge() const { return m_late; }
    QLabel *chip() const { return m_chip; }
    // The texts of the expanded part, line by line.
    QStringList bodyLines() const;
    QPushButton *viewButton() const { return m_view; }
    QPushButton *markButton() const { return m_mark; }
    // The "Mark" of the expanded part, or null.
    QPushButton *bodyMarkButton() const { return m_bodyMark; }

    // A new essay total, kept in the tile's copy of the row and shown at once.
    void updateScore(double finalScore);
    // "View": the objective review.
    void view();
    // "Mark": the marking; with takeScore the total it comes back with shows on the tile.
    QCoro::Task<> mark(bool takeScore);

private:
    void build();

    QVariantMap m_row;
    int m_position = 0;
    bool m_expanded = false;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_late = nullptr;
    QLabel *m_chip = nullptr;
    QPushButton *m_view = nullptr;
    QPushButton *m_mark = nullptr;
    QPushButton *m_bodyMark = nullptr;
};

// "ASSIGNMENT SUBMISSIONS": every submission of one uploaded assignment, filtered, sorted and
// searched, then shown a page at a time. Writes nothing and returns nothing.
class ViewAssSubmisions final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewAssSubmisions)

public:
    static const QStringList filterNames;
    static const QStringList sortNames;

    explicit ViewAssSubmisions(QString assignmentId, QWidget *parent = nullptr);
    ~ViewAssSubmisions() override;

    // "High Score" keeps rows whose share is a half or more, "Low Score" those below (rows
    // without a share in neither); the search keeps rows whose student name or identifier
    // holds it, in any case. The order stays.
    static QList<QVariantMap> filterRows(const QList<QVariantMap> &rows, const QString &filter,
                                         const QString &search);
    // A stable sort: "ID" by student identifier, "Score" by share, highest first and rows
    // without one last, "Time" by submission time, earliest first and rows without one last.
    static QList<QVariantMap> sortRows(QList<QVariantMap> rows, const QString &order);

    const QString &assignmentId() const { return m_assignmentId; }
    const QList<QVariantMap> &rows() const { return m_rows; }
    bool isLoading() const { return m_loading; }
    int currentPage() const { return m_page; }
    int rowsPerPage() const { return m_rowsPerPage; }
    int totalPages() const;
    // The rows of the current page, after the filter, the search and the sort.
    QList<QVariantMap> paginatedSubmissions() const;

    void setFilter(const QString &filter);
    void setSortOrder(const QString &order);
    void setSearchText(const QString &text);
    void changeRowsPerPage(std::optional<int> value);
    void nextPage();
    void previousPage();

    ListTopBar *topBar() const { return m_topBar; }
    CustomSearchBar *searchBar() const { return m_search; }
    PaginationControls *pagination() const { return m_pagination; }
    QComboBox *filterBox() const { return m_filterBox; }
    QComboBox *sortBox() const { return m_sortBox; }
    QComboBox *rowsPerPageBox() const { return m_rowsBox; }
    QList<StudentAssignmentTile *> tiles() const { return m_tiles.tiles(); }
    QLabel *noneLine() const { return m_none; }

private:
    QCoro::Task<> loadSubmissions();
    QList<QVariantMap> shownRows() const;
    void resetPagination();
    void rebuild();

    QString m_assignmentId;
    QList<QVariantMap> m_rows;
    QString m_filter = QStringLiteral("All");
    QString m_sort = QStringLiteral("ID");
    QString m_searchText;
    bool m_loading = true;
    int m_page = 1;
    int m_rowsPerPage = 20;
    SubmissionTiles<StudentAssignmentTile> m_tiles;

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
