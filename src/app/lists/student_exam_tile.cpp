#include "lists/student_exam_tile.h"

#include "class_services/record_error.h"
#include "class_services/record_time.h"
#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "large_screens/review_and_preview/review_exam_large.h"
#include "marking/mark_essay_list.h"

#include "core/date_format.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString textOf(const QVariantMap &row, const QString &key)
{
    const QVariant value = row.value(key);
    return value.isNull() || !value.isValid() ? QString() : value.toString();
}

std::optional<QVariantMap> mapOf(const QVariantMap &row, const QString &key)
{
    const QVariant value = row.value(key);
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value.toMap();
}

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

QLabel *plainLabel(const QString &text, QWidget *parent, int size = 14, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, bold ? QFont::Bold : QFont::Normal));
    return label;
}

QString percentText(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

int normalAnswerCount(const QVariantMap &row)
{
    int count = 0;
    for (const QVariant &element : row.value(QStringLiteral("answers")).toList()) {
        try {
            if (Answer::fromMap(element.toMap()).question.type == u"normal") {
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
    facts.hasObjective = !facts.answers.isEmpty();
    const QVariant essayAnswers = row.value(QStringLiteral("essay_answers"));
    facts.hasEssay = essayAnswers.isValid() && !essayAnswers.isNull();
    facts.examType = facts.hasObjective && facts.hasEssay ? QStringLiteral("Objective & Essay")
                     : facts.hasObjective                 ? QStringLiteral("Objective")
                     : facts.hasEssay                     ? QStringLiteral("Essay")
                                                          : QStringLiteral("Unknown");
    for (const Answer &answer : std::as_const(facts.answers)) {
        if (answer.question.type == u"normal") {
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
        if (finalScore.isValid() && !finalScore.isNull()) {
            facts.essayScoreText = QString::number(finalScore.toDouble(), 'f', 2);
        }
    }
    return facts;
}

StudentExamTile::StudentExamTile(QVariantMap row, int position, QString examName, QWidget *parent)
    : QFrame(parent)
    , m_row(std::move(row))
    , m_position(position)
    , m_examName(std::move(examName))
{
    setObjectName(QStringLiteral("studentExamTile"));
    setStyleSheet(QStringLiteral("#studentExamTile { background: %1; border: 1px solid #dddddd; "
                                 "border-radius: 8px; }")
                      .arg(Colors::white.name()));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 8, 12, 8);
    build();
}

QString StudentExamTile::titleText() const
{
    return QStringLiteral("%1  ID: %2").arg(m_position + 1).arg(facts().studentId);
}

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

QStringList StudentExamTile::bodyLines() const
{
    QStringList lines;
    if (m_content) {
        for (const QLabel *label : m_content->findChildren<QLabel *>()) {
            if (!label->text().isEmpty()) {
                lines << label->text();
            }
        }
    }
    return lines;
}

void StudentExamTile::setPosition(int position)
{
    if (m_position != position) {
        m_position = position;
        build();
    }
}

void StudentExamTile::setExpanded(bool expanded)
{
    m_expanded = expanded;
    build();
}

void StudentExamTile::updateScore(double finalScore)
{
    QVariantMap marked = mapOf(m_row, QStringLiteral("marked_essay")).value_or(QVariantMap{});
    marked.insert(QStringLiteral("finalScore"), finalScore);
    m_row.insert(QStringLiteral("marked_essay"), marked);
    build();
}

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
    const QPointer<StudentExamTile> self(this);
    const SubmissionFacts f = facts();
    // The essay answers go along only while the row holds no marking: a marking carries them.
    std::optional<QList<AnsweredEssayquestion>> answers;
    if (!mapOf(m_row, QStringLiteral("marked_essay"))) {
        try {
            const auto essay = mapOf(m_row, QStringLiteral("essay_answers"));
            answers = essay ? AnsweredEssayService::fromMap(*essay).answers
                            : QList<AnsweredEssayquestion>{};
        } catch (const std::exception &) {
            SnackBarHelper::showSnackBar(
                this, QStringLiteral("The essay answers of this submission could not be read"));
            co_return;
        }
    }
    const QVariant result = co_await navigator->push(
        new MarkEssayList(std::move(answers), f.submitter, f.studentId, f.examId));
    if (!self || !result.canConvert<MarkedEssay>()) {
        co_return;
    }
    const MarkedEssay marking = result.value<MarkedEssay>();
    if (marking.finalScore) {
        updateScore(*marking.finalScore);
    }
}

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
        column->addWidget(plainLabel(title, body, 14, true));
        column->addWidget(plainLabel(QStringLiteral("Level: ") + r.suspicionLevel, body));
        column->addWidget(plainLabel(
            QStringLiteral("Score: ") + QString::number(r.suspicionScore, 'f', 2), body));
        column->addWidget(
            plainLabel(QStringLiteral("Blur Count: ") + QString::number(r.blurCount), body));
        const qint64 seconds =
            std::chrono::duration_cast<std::chrono::seconds>(r.totalBlurDuration()).count();
        column->addWidget(plainLabel(QStringLiteral("Total Blur Time: ") +
                                         QString::number(seconds) + QStringLiteral("s"),
                                     body));
        if (!r.suspicionReasons.isEmpty()) {
            column->addWidget(plainLabel(QStringLiteral("Reasons:"), body));
            for (const QString &reason : r.suspicionReasons) {
                column->addWidget(plainLabel(QStringLiteral("• ") + reason, body));
            }
        }
    };
    const auto faceReport = [&](const QString &title, const FaceSuspicionReport &r) {
        column->addSpacing(12);
        column->addWidget(plainLabel(title, body, 14, true));
        column->addWidget(plainLabel(QStringLiteral("Level: ") + r.level, body));
        column->addWidget(
            plainLabel(QStringLiteral("Score: ") + QString::number(r.score, 'f', 2), body));
        column->addWidget(
            plainLabel(QStringLiteral("No-face Count: ") + QString::number(r.noFaceCount), body));
        if (!r.reasons.isEmpty()) {
            column->addWidget(plainLabel(QStringLiteral("Reasons:"), body));
            for (const QString &reason : r.reasons) {
                column->addWidget(plainLabel(QStringLiteral("• ") + reason, body));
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
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    scroll->setMinimumSize(420, 320);
    QWidget *dialog = makeDialogCard(QStringLiteral("Suspicion Report: ") + f.studentName, scroll,
                                     {}, QStringLiteral("suspicionDialog"));
    auto shown = navigator->showDialog(dialog);
    co_await std::move(shown);
}

void StudentExamTile::build()
{
    // Later: the button that asked for this rebuild may be inside the old content.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_layout->addWidget(m_content);
    const SubmissionFacts f = facts();
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    IconKind typeKind = IconKind::CheckCircle;
    QColor typeColor = Colors::secondary;
    if (f.hasObjective && !f.hasEssay) {
        typeKind = IconKind::GridView;
        typeColor = Colors::accent;
    } else if (f.hasObjective) {
        typeKind = IconKind::Checklist;
    }
    auto *typeIcon = new QLabel(m_content);
    typeIcon->setPixmap(makeIcon(typeKind, typeColor, 20).pixmap(20, 20));
    header->addWidget(typeIcon);
    QLabel *title = plainLabel(titleText(), m_content, 16, true);
    title->setObjectName(QStringLiteral("tileTitle"));
    header->addWidget(title);
    const QString chip = chipText();
    if (!chip.isEmpty()) {
        QColor color = Colors::secondary;
        QColor tint = Colors::secondary;
        tint.setAlphaF(0.15f);
        if (f.hasObjective) {
            if (f.percentage < 50) {
                color = Colors::accent;
                tint = Colors::accent;
                tint.setAlphaF(0.15f);
            } else if (f.percentage < 70) {
                tint.setAlphaF(0.06f);
                color.setAlphaF(0.75f);
            }
        }
        QLabel *chipLabel = plainLabel(chip, m_content, 13, true);
        chipLabel->setObjectName(QStringLiteral("scoreChip"));
        chipLabel->setStyleSheet(
            QStringLiteral("#scoreChip { color: %1; border: 1px solid %1; background: %2; "
                           "border-radius: 10px; padding: 2px 8px; }")
                .arg(color.name(QColor::HexArgb), tint.name(QColor::HexArgb)));
        header->addWidget(chipLabel);
    }
    header->addStretch(1);
    m_review = nullptr;
    m_mark = nullptr;
    if (f.hasObjective) {
        m_review = new QPushButton(QStringLiteral("Review"), m_content);
        m_review->setObjectName(QStringLiteral("Review"));
        m_review->setCursor(Qt::PointingHandCursor);
        m_review->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: "
                                               "none; border-radius: 6px; padding: 6px 14px; }")
                                    .arg(Colors::accent.name(), Colors::white.name()));
        connect(m_review, &QPushButton::clicked, this, &StudentExamTile::review);
        header->addWidget(m_review);
    }
    if (f.hasEssay) {
        m_mark = new QPushButton(QStringLiteral("Mark"), m_content);
        m_mark->setObjectName(QStringLiteral("Mark"));
        m_mark->setCursor(Qt::PointingHandCursor);
        m_mark->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: "
                                             "none; border-radius: 6px; padding: 6px 14px; }")
                                  .arg(Colors::primary.name(), Colors::white.name()));
        connect(m_mark, &QPushButton::clicked, this, [this] { markEssay(); });
        header->addWidget(m_mark);
    }
    auto *expand = new QToolButton(m_content);
    expand->setObjectName(QStringLiteral("expandTile"));
    expand->setAutoRaise(true);
    expand->setIcon(
        makeIcon(m_expanded ? IconKind::ExpandLess : IconKind::ExpandMore, Colors::secondary, 22));
    connect(expand, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    header->addWidget(expand);
    column->addLayout(header);
    QLabel *subtitle = plainLabel(subtitleText(), m_content, 13);
    subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    column->addWidget(subtitle);
    if (!m_expanded) {
        return;
    }

    auto *divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #dddddd;"));
    column->addWidget(divider);
    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    const QString pattern = QStringLiteral("y MMM d H:mm");
    left->addWidget(plainLabel(QStringLiteral("Student ID: ") + f.studentId, m_content));
    left->addWidget(plainLabel(QStringLiteral("Student Name: ") + f.studentName, m_content));
    left->addWidget(plainLabel(QStringLiteral("Exam ID: ") + f.examId, m_content));
    left->addWidget(plainLabel(QStringLiteral("Exam Name: ") + m_examName, m_content));
    if (f.started) {
        left->addWidget(plainLabel(QStringLiteral("Started: ") +
                                       DateFormat::format(RecordTime::toLocal(*f.started), pattern),
                                   m_content));
    }
    if (f.submitted) {
        left->addWidget(
            plainLabel(QStringLiteral("Submitted: ") +
                           DateFormat::format(RecordTime::toLocal(*f.submitted), pattern),
                       m_content));
    }
    left->addSpacing(8);
    const auto levelLine = [&](const QString &label, const QString &level, bool coloured) {
        auto *row = new QHBoxLayout;
        row->addWidget(suspicionIcon(level, m_content));
        QLabel *text =
            plainLabel(label + (level.isEmpty() ? QStringLiteral("—") : level), m_content);
        if (coloured) {
            QPalette pal = text->palette();
            pal.setColor(QPalette::WindowText, levelColor(level));
            text->setPalette(pal);
        }
        row->addWidget(text);
        row->addStretch(1);
        left->addLayout(row);
    };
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
    right->addWidget(plainLabel(
        QStringLiteral("Questions Attempted: ") + QString::number(f.attempted), m_content));
    right->addWidget(
        plainLabel(QStringLiteral("Questions Correct: ") + QString::number(f.correct), m_content));
    right->addWidget(
        plainLabel(QStringLiteral("Questions Failed: ") + QString::number(f.failed), m_content));
    right->addWidget(plainLabel(QStringLiteral("Pass Percentage: ") + percentText(f.percentage) +
                                    QStringLiteral("%"),
                                m_content));
    if (f.hasObjective) {
        const QVariant score = m_row.value(QStringLiteral("score"));
        right->addWidget(plainLabel(
            QStringLiteral("Objective Score: ") +
                (score.isValid() && !score.isNull() ? score.toString() : QStringLiteral("N/A")),
            m_content, 14, true));
    }
    if (f.hasEssay) {
        right->addWidget(
            plainLabel(QStringLiteral("Essay Score: ") + f.essayScoreText, m_content, 14, true));
    }
    right->addStretch(1);
    columns->addLayout(right, 1);
    column->addLayout(columns);
    auto *full = new QPushButton(QStringLiteral("View Full Report"), m_content);
    full->setObjectName(QStringLiteral("View Full Report"));
    full->setIcon(makeIcon(IconKind::Visibility, Colors::secondary, 18));
    full->setFlat(true);
    full->setCursor(Qt::PointingHandCursor);
    connect(full, &QPushButton::clicked, this, [this] { showSuspicionDialog(); });
    column->addWidget(full, 0, Qt::AlignRight);
}
