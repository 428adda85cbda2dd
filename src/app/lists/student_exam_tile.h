#pragma once

#include "class_services/exam_records.h"
#include "class_services/suspicion.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QVariantMap>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// What a submission tile shows, derived from one `submissions` row.
struct SubmissionFacts
{
    QString studentName;
    QString studentId;
    QString submitter;
    QString examId;
    std::optional<SuspicionReport> objReport;
    std::optional<SuspicionReport> essayReport;
    std::optional<FaceSuspicionReport> objFaceReport;
    std::optional<FaceSuspicionReport> essayFaceReport;
    std::optional<DateTime> started;
    std::optional<DateTime> submitted;
    QList<Answer> answers;
    bool hasObjective = false;
    bool hasEssay = false;
    // "Objective & Essay", "Objective", "Essay" or "Unknown".
    QString examType;
    int attempted = 0;
    int correct = 0;
    int failed = 0;
    // Numbered questions: section headings are never answered and count nowhere.
    int questions = 0;
    double percentage = 0.0;
    // "7/10 (70.0%)", or empty without an objective part.
    QString scoreText;
    // "Not marked", or the final score with two decimals.
    QString essayScoreText;

    static SubmissionFacts fromRow(const QVariantMap &row);
};

// The number of numbered ("normal") entries of a row's answers.
int normalAnswerCount(const QVariantMap &row);

// One submission on the submissions screen: a collapsible tile with who submitted, the kind
// of exam and its score; expanded, the student's details, the times, the objective results and
// the suspicion levels. "Review" opens the objective answers, "Mark" the essay marking, whose
// final score the tile shows at once (on its own copy of the row).
class StudentExamTile final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudentExamTile)

public:
    StudentExamTile(QVariantMap row, int position, QString examName, QWidget *parent = nullptr);

    const QVariantMap &row() const { return m_row; }
    // Its place on the page changed (it keeps its own copy of the row).
    void setPosition(int position);
    SubmissionFacts facts() const { return SubmissionFacts::fromRow(m_row); }
    QString titleText() const;
    // The chip's text ("Score: ..." or "Essay Score: ..."), or empty without a chip.
    QString chipText() const;
    QString subtitleText() const;
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The texts of the expanded body, line by line.
    QStringList bodyLines() const;
    QPushButton *reviewButton() const { return m_review; }
    QPushButton *markButton() const { return m_mark; }

    // A new essay final score: kept in the tile's copy of the row, shown at once.
    void updateScore(double finalScore);
    void review();
    // "Mark": the essay marking of this submission; the score it comes back with shows at once.
    QCoro::Task<> markEssay();
    QCoro::Task<> showSuspicionDialog();

private:
    void build();

    QVariantMap m_row;
    int m_position = 0;
    QString m_examName;
    bool m_expanded = false;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    QPushButton *m_review = nullptr;
    QPushButton *m_mark = nullptr;
};
