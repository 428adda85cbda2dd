#pragma once

#include "core/datetime.h"
#include "lists/submission_tile.h"
#include "lists/submissions_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantMap>

#include <optional>

class QLabel;
class QPushButton;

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

// One submission of the list: a tile with the student, a lateness badge and the score; it
// expands to the details. "View" opens an objective submission's review; "Mark" the marking of
// an essay submission, whose total the tile shows at once, on its own copy of the row.
class StudentAssignmentTile final : public SubmissionTile
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudentAssignmentTile)

public:
    StudentAssignmentTile(QVariantMap row, int position, QWidget *parent = nullptr);

    AssignmentSubmissionFacts facts() const { return AssignmentSubmissionFacts::fromRow(row()); }

    QString titleText() const override;
    QString chipText() const override;
    QString subtitleText() const override;
    // The "Late" badge, or null.
    QLabel *lateBadge() const { return m_late; }
    QPushButton *viewButton() const { return m_view; }
    QPushButton *markButton() const { return m_mark; }
    // The "Mark" of the expanded part, or null.
    QPushButton *bodyMarkButton() const { return m_bodyMark; }

    // "View": the objective review.
    void view();
    // "Mark": the marking; with takeScore the total it comes back with shows on the tile.
    QCoro::Task<> mark(bool takeScore);

private:
    std::pair<IconKind, QColor> kindIcon() const override;
    ChipTint chipTint() const override;
    void addBadges(QHBoxLayout *header) override;
    void addButtons(QHBoxLayout *header) override;
    void addBody(QVBoxLayout *column) override;

    QLabel *m_late = nullptr;
    QPushButton *m_view = nullptr;
    QPushButton *m_mark = nullptr;
    QPushButton *m_bodyMark = nullptr;
};

// "ASSIGNMENT SUBMISSIONS": every submission of one uploaded assignment, filtered, sorted and
// searched, then shown a page at a time. Writes nothing and returns nothing.
class ViewAssSubmisions final : public SubmissionsPage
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
    QList<StudentAssignmentTile *> tiles() const { return tilesAs<StudentAssignmentTile>(); }

private:
    QString m_assignmentId;
};
