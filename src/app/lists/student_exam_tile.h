#pragma once

#include "class_services/exam_records.h"
#include "class_services/suspicion.h"
#include "lists/submission_tile.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>

#include <optional>

class QPushButton;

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
class StudentExamTile final : public SubmissionTile
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudentExamTile)

public:
    StudentExamTile(QVariantMap row, int position, QString examName, QWidget *parent = nullptr);

    SubmissionFacts facts() const { return SubmissionFacts::fromRow(row()); }
    QString titleText() const override;
    // The chip's text ("Score: ..." or "Essay Score: ..."), or empty without a chip.
    QString chipText() const override;
    QString subtitleText() const override;
    QPushButton *reviewButton() const { return m_review; }
    QPushButton *markButton() const { return m_mark; }

    void review();
    // "Mark": the essay marking of this submission; the score it comes back with shows at once.
    QCoro::Task<> markEssay();
    QCoro::Task<> showSuspicionDialog();

private:
    std::pair<IconKind, QColor> kindIcon() const override;
    ChipTint chipTint() const override;
    void addButtons(QHBoxLayout *header) override;
    void addBody(QVBoxLayout *column) override;

    QString m_examName;
    QPushButton *m_review = nullptr;
    QPushButton *m_mark = nullptr;
};
