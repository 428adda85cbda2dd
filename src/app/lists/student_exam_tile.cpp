/*
 * Turns one submission row into the facts a tile shows and builds the tile's title, chip, buttons
 * and body from them. The row is the single source: the tile's methods call facts(), which derives
 * everything anew through fromRow(), so a new score in the row counts from the next call on. The
 * objective part is counted from the answers and then corrected by the server's score, while the
 * essay part takes its score from the stored marking. Reviewing and marking open as pages on the
 * navigator, and a final score that comes back from marking goes to updateScore().
 */
#include "lists/student_exam_tile.h"

#include "class_services/record_error.h"
#include "class_services/record_kinds.h"
#include "class_services/record_time.h"
#include "constants/colors.h"
#include "controls/dialog_card.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "large_screens/review_and_preview/review_exam_large.h"
#include "marking/mark_essay_list.h"

#include "core/date_format.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString textOf(const QVariantMap &row, const QString &key)
{
    const QVariant value = row.value(key);
    return value.isNull() || !value.isValid() ? QString() : value.toString();
}

// Only a value held as a QVariantMap counts. A missing or null value, a list or a text gives
// nullopt, which the callers take as "the row has no such part".
std::optional<QVariantMap> mapOf(const QVariantMap &row, const QString &key)
{
    const QVariant value = row.value(key);
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value.toMap();
}

// Only a text reaches the parser, so a missing value or a number gives no time.
std::optional<DateTime> timeOf(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return RecordTime::tryParseIso(value.toString());
}

QString levelOf(const std::optional<SuspicionReport> &report)
{
    return report ? report->suspicionLevel : QString();
}

// Compared without regard to case. Medium is the accent colour at 70% opacity. Low, an empty level
// and an unknown one all get the secondary colour, whereas suspicionIcon() sets the last two apart
// in grey.
QColor levelColor(const QString &level)
{
    const QString lower = level.toLower();
    if (lower == u"high") {
        return Colors::accent;
    }
    if (lower == u"medium") {
        QColor color = Colors::accent;
        color.setAlphaF(0.7f);
        return color;
    }
    return Colors::secondary;
}

// The level's pictogram: a warning for high and medium, a tick for low, a grey magnifier for
// anything else or no report.
QLabel *suspicionIcon(const QString &level, QWidget *parent)
{
    const QString lower = level.toLower();
    IconKind kind = IconKind::SearchOff;
    QColor color = Colors::extra;
    if (lower == u"high" || lower == u"medium") {
        kind = IconKind::Warning;
        color = Colors::accent;
    } else if (lower == u"low") {
        kind = IconKind::CheckCircle;
        color = Colors::secondary;
    }
    auto *icon = new QLabel(parent);
    icon->setPixmap(makeIcon(kind, color, 18).pixmap(18, 18));
    return icon;
}

// One decimal, rounded: 2 of 3 correct is 66.666..., shown as "66.7".
QString percentText(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

// Each answer is read in its own try block, so one that cannot be read is skipped and the rest
// still count. The rule is the same as for `questions` in SubmissionFacts::fromRow(), so both give
// the same number for the same row.
int normalAnswerCount(const QVariantMap &row)
{
    int count = 0;
    for (const QVariant &element : row.value(QStringLiteral("answers")).toList()) {
        try {
            if (isNormalEntry(Answer::fromMap(element.toMap()).question.type)) {
                ++count;
            }
        } catch (const RecordError &) {
        }
    }
    return count;
}

SubmissionFacts SubmissionFacts::fromRow(const QVariantMap &row)
{
    SubmissionFacts facts;
    facts.studentName = textOf(row, QStringLiteral("student_name"));
    // "Unknown" stands in only for a missing or null name; a name stored as an empty text stays
    // empty.
    if (facts.studentName.isEmpty() && row.value(QStringLiteral("student_name")).isNull()) {
        facts.studentName = QStringLiteral("Unknown");
    }
    facts.studentId = textOf(row, QStringLiteral("student_id"));
    facts.submitter = textOf(row, QStringLiteral("submitted_by"));
    facts.examId = textOf(row, QStringLiteral("exam_id"));
    if (const auto map = mapOf(row, QStringLiteral("obj_suspicion"))) {
        facts.objReport = SuspicionReport::fromMap(*map);
    }
    if (const auto map = mapOf(row, QStringLiteral("essay_suspicion"))) {
        facts.essayReport = SuspicionReport::fromMap(*map);
    }
    if (const auto map = mapOf(row, QStringLiteral("obj_face_suspicion"))) {
        facts.objFaceReport = FaceSuspicionReport::fromMap(*map);
    }
    if (const auto map = mapOf(row, QStringLiteral("essay_face_suspicion"))) {
        facts.essayFaceReport = FaceSuspicionReport::fromMap(*map);
    }
    facts.started = timeOf(row.value(QStringLiteral("daytaken")));
    const QVariant submittedAt = row.value(QStringLiteral("submitted_at"));
    // `submittedAt` is read only when `submitted_at` is missing or null. A `submitted_at` that is
    // present but cannot be parsed gives no time and does not fall back to the other key.
    facts.submitted = timeOf(submittedAt.isNull() || !submittedAt.isValid()
                                 ? row.value(QStringLiteral("submittedAt"))
                                 : submittedAt);
    for (const QVariant &element : row.value(QStringLiteral("answers")).toList()) {
        try {
            facts.answers.append(Answer::fromMap(element.toMap()));
        } catch (const RecordError &) {
            // An answer that cannot be read is left out; the counts use the others.
        }
    }
    // The two parts are recognised differently. The objective part needs at least one answer that
    // could be read, while the essay part needs only a value that is not null, whatever it
    // contains.
    facts.hasObjective = !facts.answers.isEmpty();
    const QVariant essayAnswers = row.value(QStringLiteral("essay_answers"));
    facts.hasEssay = essayAnswers.isValid() && !essayAnswers.isNull();
    facts.examType = facts.hasObjective && facts.hasEssay ? QStringLiteral("Objective & Essay")
                     : facts.hasObjective                 ? QStringLiteral("Objective")
                     : facts.hasEssay                     ? QStringLiteral("Essay")
                                                          : QStringLiteral("Unknown");
    // An unanswered question is neither correct nor failed, so failed is attempted minus correct,
    // not questions minus correct. Ten questions with eight answered and six of those matching the
    // key give attempted 8, correct 6 and failed 2.
    for (const Answer &answer : std::as_const(facts.answers)) {
        if (isNormalEntry(answer.question.type)) {
            ++facts.questions;
        }
        if (!answer.isanswered) {
            continue;
        }
        ++facts.attempted;
        if (answer.useranswer == answer.question.correctanswer) {
            ++facts.correct;
        } else {
            ++facts.failed;
        }
    }
    // The server marks every submission against the exam's own key when it arrives; that score
    // is the one shown, whatever the student's copy of the answers claims.
    const QVariant serverScore = row.value(QStringLiteral("score"));
    bool scored = false;
    // `scored` stays false for a missing or null score and becomes false for a text that is no
    // number. In these cases the counts made from the answers above stand.
    const int score = serverScore.isNull() ? 0 : serverScore.toInt(&scored);
    if (scored) {
        // Kept between 0 and the number of questions, so the percentage never passes 100. With ten
        // questions and eight attempted, a score of 7 gives 7 correct and 1 failed; a score of 12
        // gives 10 correct, and the max() holds failed at 0 instead of -2.
        facts.correct = std::clamp(score, 0, facts.questions);
        facts.failed = std::max(0, facts.attempted - facts.correct);
    }
    // Without questions the percentage is 0, which avoids a division by zero. The factor 100.0
    // makes the division a floating-point one: 7 of 10 is 700.0 / 10 = 70.0.
    facts.percentage = facts.questions > 0 ? facts.correct * 100.0 / facts.questions : 0.0;
    if (facts.hasObjective) {
        facts.scoreText = QStringLiteral("%1/%2 (%3%)")
                              .arg(facts.correct)
                              .arg(facts.questions)
                              .arg(percentText(facts.percentage));
    }
    facts.essayScoreText = QStringLiteral("Not marked");
    if (const auto marked = mapOf(row, QStringLiteral("marked_essay"))) {
        const QVariant finalScore = marked->value(QStringLiteral("finalScore"));
        // A marking that has no final score yet still reads "Not marked". A final score of 15.5
        // reads "15.50".
        if (finalScore.isValid() && !finalScore.isNull()) {
            facts.essayScoreText = QString::number(finalScore.toDouble(), 'f', 2);
        }
    }
    return facts;
}

StudentExamTile::StudentExamTile(QVariantMap row, int position, QString examName, QWidget *parent)
    : SubmissionTile(std::move(row), position, QStringLiteral("marked_essay"),
                     {QStringLiteral("studentExamTile"),
                      QStringLiteral("#studentExamTile { background: %1; border: 1px solid "
                                     "%2; border-radius: %3px; }")
                          .arg(Colors::white.name(), Colors::tileOutline.name())
                          .arg(Radius::medium),
                      QStringLiteral("color: %1;").arg(Colors::tileOutline.name())},
                     parent)
    , m_examName(std::move(examName))
{
    // Called here and not left to the base constructor: only now is m_examName set, and only now
    // does a virtual call reach the overrides of this class.
    build();
}

// Positions count from 0 and are shown from 1, so the tile at position 0 starts with "1".
QString StudentExamTile::titleText() const
{
    return QStringLiteral("%1  ID: %2").arg(position() + 1).arg(facts().studentId);
}

// The objective score comes first when the row has both parts; the essay score is shown only for
// an essay alone, and reads "Essay Score: Not marked" until there is a final score.
QString StudentExamTile::chipText() const
{
    const SubmissionFacts f = facts();
    if (f.hasObjective) {
        return QStringLiteral("Score: ") + f.scoreText;
    }
    if (f.hasEssay) {
        return QStringLiteral("Essay Score: ") + f.essayScoreText;
    }
    return QString();
}

QString StudentExamTile::subtitleText() const
{
    const SubmissionFacts f = facts();
    return QStringLiteral("            Name: ") + f.studentName +
           QStringLiteral("      |    Exam Type: ") + f.examType;
}

// The page gets the answers that could be read, in the order of the row. Nothing is expected back,
// so the push is not awaited, unlike in markEssay().
void StudentExamTile::review()
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(new ReviewExamLarge(facts().answers));
    }
}

QCoro::Task<> StudentExamTile::markEssay()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    // The list may remove this tile while the marking page is open, so the pointer is tested after
    // the wait before the tile is touched.
    const QPointer<StudentExamTile> self(this);
    const SubmissionFacts f = facts();
    // The essay answers go along only while the row holds no marking: a marking carries them.
    std::optional<QList<AnsweredEssayquestion>> answers;
    if (!mapOf(row(), QStringLiteral("marked_essay"))) {
        try {
            const auto essay = mapOf(row(), QStringLiteral("essay_answers"));
            // The marking page can be handed three things: no list when the row already holds a
            // marking, an empty list when `essay_answers` is not a map, or the answers read from
            // that map.
            answers = essay ? AnsweredEssayService::fromMap(*essay).answers
                            : QList<AnsweredEssayquestion>{};
        } catch (const std::exception &) {
            // Essay answers that cannot be read end the run before a page is opened, so the row
            // and the tile stay as they are.
            SnackBarHelper::showSnackBar(
                this, QStringLiteral("The essay answers of this submission could not be read"));
            co_return;
        }
    }
    const QVariant result = co_await navigator->push(
        new MarkEssayList(std::move(answers), f.submitter, f.studentId, f.examId));
    // A result that holds no MarkedEssay brings no new score, and the tile keeps the one it has.
    if (!self || !result.canConvert<MarkedEssay>()) {
        co_return;
    }
    const MarkedEssay marking = result.value<MarkedEssay>();
    // A marking may come back without a final score; the score shown then stays.
    if (marking.finalScore) {
        updateScore(*marking.finalScore);
    }
}

// Builds one section for each report the row holds, objective before essay and the face reports
// last. The two lambdas capture the locals by reference and are called only before the wait. A row
// without reports gives a dialog with an empty body under its title.
QCoro::Task<> StudentExamTile::showSuspicionDialog()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    const SubmissionFacts f = facts();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const auto report = [&](const QString &title, const SuspicionReport &r) {
        column->addSpacing(12);
        column->addWidget(tileLabel(title, body, 14, true));
        column->addWidget(tileLabel(QStringLiteral("Level: ") + r.suspicionLevel, body));
        column->addWidget(
            tileLabel(QStringLiteral("Score: ") + QString::number(r.suspicionScore, 'f', 2), body));
        column->addWidget(
            tileLabel(QStringLiteral("Blur Count: ") + QString::number(r.blurCount), body));
        // Whole seconds with the rest cut off, not rounded: 12.9 seconds read "12s".
        const qint64 seconds =
            std::chrono::duration_cast<std::chrono::seconds>(r.totalBlurDuration()).count();
        column->addWidget(tileLabel(QStringLiteral("Total Blur Time: ") + QString::number(seconds) +
                                        QStringLiteral("s"),
                                    body));
        if (!r.suspicionReasons.isEmpty()) {
            column->addWidget(tileLabel(QStringLiteral("Reasons:"), body));
            for (const QString &reason : r.suspicionReasons) {
                column->addWidget(tileLabel(QStringLiteral("• ") + reason, body));
            }
        }
    };
    const auto faceReport = [&](const QString &title, const FaceSuspicionReport &r) {
        column->addSpacing(12);
        column->addWidget(tileLabel(title, body, 14, true));
        column->addWidget(tileLabel(QStringLiteral("Level: ") + r.level, body));
        column->addWidget(
            tileLabel(QStringLiteral("Score: ") + QString::number(r.score, 'f', 2), body));
        column->addWidget(
            tileLabel(QStringLiteral("No-face Count: ") + QString::number(r.noFaceCount), body));
        if (!r.reasons.isEmpty()) {
            column->addWidget(tileLabel(QStringLiteral("Reasons:"), body));
            for (const QString &reason : r.reasons) {
                column->addWidget(tileLabel(QStringLiteral("• ") + reason, body));
            }
        }
    };
    if (f.objReport) {
        report(QStringLiteral("Objective Report"), *f.objReport);
    }
    if (f.essayReport) {
        report(QStringLiteral("Essay Report"), *f.essayReport);
    }
    if (f.objFaceReport) {
        faceReport(QStringLiteral("Objective Face Report"), *f.objFaceReport);
    }
    if (f.essayFaceReport) {
        faceReport(QStringLiteral("Essay Face Report"), *f.essayFaceReport);
    }
    // Takes up the spare height, so that a short report stays at the top of the dialog.
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // `body` was created without a parent; from here the scroll area owns it. Its layout is
    // already in place, which QScrollArea needs in order to size and show the widget.
    scroll->setWidget(body);
    scroll->setMinimumSize(420, 320);
    QWidget *dialog = makeDialogCard(QStringLiteral("Suspicion Report: ") + f.studentName, scroll,
                                     {}, QStringLiteral("suspicionDialog"));
    auto shown = navigator->showDialog(dialog);
    // Neither the tile nor its members are used after this wait, so no check that the tile still
    // exists is needed.
    co_await std::move(shown);
}

// An objective part alone gets the grid in the accent colour, both parts get the checklist, and
// the tick covers both an essay alone and a row with neither part.
std::pair<IconKind, QColor> StudentExamTile::kindIcon() const
{
    const SubmissionFacts f = facts();
    if (f.hasObjective && !f.hasEssay) {
        return {IconKind::GridView, Colors::accent};
    }
    return {f.hasObjective ? IconKind::Checklist : IconKind::CheckCircle, Colors::secondary};
}

// Only an objective part is tinted by its percentage. An essay score has no band here, so a tile
// without an objective part gets the plain secondary tint, marked or not.
ChipTint StudentExamTile::chipTint() const
{
    const SubmissionFacts f = facts();
    if (!f.hasObjective) {
        return {Colors::secondary};
    }
    switch (scoreBand(f.percentage)) {
    case ScoreBand::Top:
        // Leaves the switch for the return below it, which gives the top band the plain secondary
        // tint.
        break;
    case ScoreBand::Middle:
        return {Colors::secondary, 0.06, 0.75, 0.75};
    case ScoreBand::Bottom:
        return {Colors::accent};
    }
    return {Colors::secondary};
}

void StudentExamTile::addButtons(QHBoxLayout *header)
{
    const SubmissionFacts f = facts();
    // Both are reset first, so that reviewButton() and markButton() give null when the row has no
    // such part, even if the buttons are built again.
    m_review = nullptr;
    m_mark = nullptr;
    if (f.hasObjective) {
        m_review = tileButton(QStringLiteral("Review"), Colors::accent);
        connect(m_review, &QPushButton::clicked, this, &StudentExamTile::review);
        header->addWidget(m_review);
    }
    if (f.hasEssay) {
        // Filled like every raised button: on the tile's light ground a light fill looked
        // disabled.
        m_mark = tileButton(QStringLiteral("Mark"), Colors::secondary);
        // The task that markEssay() returns is dropped; the coroutine carries on without it and
        // guards itself against the tile being gone.
        connect(m_mark, &QPushButton::clicked, this, [this] { markEssay(); });
        header->addWidget(m_mark);
    }
}

// Lays out two columns of equal width, the submission's details and suspicion levels on the left
// and the results on the right, with the report button below both. All values come from one copy
// of the facts, apart from the exam's name and the raw objective score.
void StudentExamTile::addBody(QVBoxLayout *column)
{
    const SubmissionFacts f = facts();
    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    const QString pattern = QStringLiteral("y MMM d H:mm");
    left->addWidget(bodyLine(QStringLiteral("Student ID: ") + f.studentId));
    left->addWidget(bodyLine(QStringLiteral("Student Name: ") + f.studentName));
    left->addWidget(bodyLine(QStringLiteral("Exam ID: ") + f.examId));
    left->addWidget(bodyLine(QStringLiteral("Exam Name: ") + m_examName));
    // A time that is missing or could not be parsed has no line at all. The others are converted
    // to local time before they are formatted.
    if (f.started) {
        left->addWidget(bodyLine(QStringLiteral("Started: ") +
                                 DateFormat::format(RecordTime::toLocal(*f.started), pattern)));
    }
    if (f.submitted) {
        left->addWidget(bodyLine(QStringLiteral("Submitted: ") +
                                 DateFormat::format(RecordTime::toLocal(*f.submitted), pattern)));
    }
    left->addSpacing(8);
    // An empty level, which is what levelOf() gives without a report, shows as a dash beside the
    // grey magnifier. Colouring changes a copy of the label's palette, so only this one text is
    // affected.
    const auto levelLine = [&](const QString &label, const QString &level, bool coloured) {
        auto *line = new QHBoxLayout;
        line->addWidget(suspicionIcon(level, content()));
        QLabel *text = bodyLine(label + (level.isEmpty() ? QStringLiteral("—") : level));
        if (coloured) {
            QPalette pal = text->palette();
            pal.setColor(QPalette::WindowText, levelColor(level));
            text->setPalette(pal);
        }
        line->addWidget(text);
        line->addStretch(1);
        left->addLayout(line);
    };
    // These two lines appear even when there is no report, while the face lines below need one. A
    // row without any report therefore shows two dashes and no face lines.
    levelLine(QStringLiteral("Objective Suspicion Level: "), levelOf(f.objReport), false);
    levelLine(QStringLiteral("Essay Suspicion Level: "), levelOf(f.essayReport), false);
    if (f.objFaceReport) {
        levelLine(QStringLiteral("Obj Face Suspicion: "), f.objFaceReport->level, true);
    }
    if (f.essayFaceReport) {
        levelLine(QStringLiteral("Essay Face Suspicion: "), f.essayFaceReport->level, true);
    }
    columns->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    // For an essay alone these counts and the percentage are all 0, because they come from the
    // objective answers.
    right->addWidget(
        bodyLine(QStringLiteral("Questions Attempted: ") + QString::number(f.attempted)));
    right->addWidget(bodyLine(QStringLiteral("Questions Correct: ") + QString::number(f.correct)));
    right->addWidget(bodyLine(QStringLiteral("Questions Failed: ") + QString::number(f.failed)));
    right->addWidget(bodyLine(QStringLiteral("Pass Percentage: ") + percentText(f.percentage) +
                              QStringLiteral("%")));
    if (f.hasObjective) {
        // The score as the row stores it, not the one limited in fromRow(): with ten questions, a
        // stored 12 reads "12" here and "10/10 (100.0%)" on the chip. A missing or null score
        // reads "N/A".
        const QVariant score = row().value(QStringLiteral("score"));
        right->addWidget(bodyLine(
            QStringLiteral("Objective Score: ") +
                (score.isValid() && !score.isNull() ? score.toString() : QStringLiteral("N/A")),
            true));
    }
    if (f.hasEssay) {
        right->addWidget(bodyLine(QStringLiteral("Essay Score: ") + f.essayScoreText, true));
    }
    // Keeps the results at the top when the left column is the taller one.
    right->addStretch(1);
    columns->addLayout(right, 1);
    column->addLayout(columns);
    auto *full = new QPushButton(QStringLiteral("View Full Report"), content());
    full->setObjectName(QStringLiteral("View Full Report"));
    full->setIcon(makeIcon(IconKind::Visibility, Colors::secondary, 18));
    full->setFlat(true);
    full->setCursor(Qt::PointingHandCursor);
    connect(full, &QPushButton::clicked, this, [this] { showSuspicionDialog(); });
    column->addWidget(full, 0, Qt::AlignRight);
}
