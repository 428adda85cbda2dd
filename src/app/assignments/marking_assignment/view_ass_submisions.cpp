/*
 * Lists the submissions of one assignment and lets each be viewed or marked. The page itself only
 * configures SubmissionsPage: it names the table and the column to match, and hands over the
 * filter, the sort and the function that makes a tile. Raw rows are read through
 * AssignmentSubmissionFacts::fromRow, which turns loosely typed variants into typed values and
 * ready texts; the tile, the filter and the score and time sorts build on it. A tile keeps no
 * facts of its own but reads them again from its row, so a changed row shows on the next read. Its
 * buttons lead to other pages, and marking waits for the page's result to update the score.
 */
#include "assignments/marking_assignment/view_ass_submisions.h"

#include "assignments/marking_assignment/mark_assignment_list.h"
#include "class_services/assignment_records.h"
#include "class_services/record_time.h"
#include "constants/colors.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "routes.h"

#include "core/date_format.h"
#include "core/number_format.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAssignmentSubmissions, "tundro.assignments.submissions")

namespace {

// A key that is not in the map gives an invalid variant, while a null column may arrive as a valid
// variant holding nullptr; both count as missing.
bool isMissing(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Numbers are turned into text too, so an identifier stored as 42 reads as "42". Missing values
// give an empty string, which callers cannot tell from a stored empty text.
QString textOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return isMissing(value) ? QString() : value.toString();
}

QVariantMap mapOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // Only a real map is accepted. Anything else gives an empty map, so lookups can be chained
    // without checks: each later key is then simply missing.
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap{};
}

bool hasMarking(const QVariantMap &row)
{
    // Tests the type and not the content, so even an empty map counts as a marking.
    return row.value(QStringLiteral("marked_assignment")).typeId() == QMetaType::QVariantMap;
}

std::optional<DateTime> timeOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // The type check also covers a missing key, whose variant is invalid. Only text reaches the
    // parser.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return RecordTime::tryParseIso(value.toString());
}

QString studentIdOf(const QVariantMap &row)
{
    return textOf(mapOf(row, QStringLiteral("answered_assignment")), QStringLiteral("student_id"));
}

QColor tileGround()
{
    QColor ground = Colors::extra;
    // 120 of 255 makes the ground about 47 % opaque, so what lies behind the tile shines through.
    ground.setAlpha(120);
    return ground;
}

} // namespace

// None and 0.0 mean different things here. None says that there is no score, and such a row falls
// out of both score filters and sorts last; 0.0 also stands for a score with nothing to divide by,
// and such a row counts as low.
std::optional<double> AssignmentSubmissionFacts::share() const
{
    if (isObjective()) {
        if (!correct) {
            return std::nullopt;
        }
        // The cast keeps this from being an integer division, where 7 of 9 would give 0 and not
        // about 0.78.
        return answerCount > 0 ? double(*correct) / answerCount : 0.0;
    }
    if (!finalScore) {
        return std::nullopt;
    }
    return marksAvailable > 0 ? *finalScore / marksAvailable : 0.0;
}

// The type is settled first, because it decides which half of the fields is filled: an objective
// row returns early and leaves finalScore, marksAvailable and essayScoreText at their defaults, an
// essay row leaves correct and scoreText at theirs.
AssignmentSubmissionFacts AssignmentSubmissionFacts::fromRow(const QVariantMap &row)
{
    AssignmentSubmissionFacts facts;
    const QVariantMap answered = mapOf(row, QStringLiteral("answered_assignment"));
    facts.studentName = textOf(answered, QStringLiteral("student_name"));
    facts.studentId = textOf(answered, QStringLiteral("student_id"));
    facts.submitter = textOf(row, QStringLiteral("submitted_by"));
    facts.assignmentId = textOf(row, QStringLiteral("assignment_id"));
    facts.assignmentName = textOf(answered, QStringLiteral("name"));
    facts.due = timeOf(answered, QStringLiteral("due_date"));
    facts.submitted = timeOf(answered, QStringLiteral("submittedAt"));
    facts.late = row.value(QStringLiteral("islate")).toBool();
    facts.type = textOf(answered, QStringLiteral("type"));
    // Any type but the exact text "objective" becomes "essay", an empty one included. So type is
    // never empty, which subtitleText() relies on when it changes the first letter.
    if (facts.type != u"objective") {
        facts.type = QStringLiteral("essay");
    }
    const QVariant answers = answered.value(QStringLiteral("answers"));

    if (facts.isObjective()) {
        const QVariant score = row.value(QStringLiteral("score"));
        bool numeric = false;
        const int correct = score.toInt(&numeric);
        // All three conditions are needed: without a list there is no number to divide by, and
        // without a numeric score toInt() gives 0, which would pass for a real result of zero.
        if (answers.typeId() == QMetaType::QVariantList && !isMissing(score) && numeric) {
            facts.correct = correct;
            facts.answerCount = int(answers.toList().size());
            // 100.0 makes the calculation floating point: 5 correct of 8 answers gives 62.5 and
            // the text "5/8 (62.5%)". An empty list gives 0 and avoids the division by zero.
            facts.percentage = facts.answerCount > 0 ? correct * 100.0 / facts.answerCount : 0.0;
            facts.scoreText = QStringLiteral("%1/%2 (%3%)")
                                  .arg(correct)
                                  .arg(facts.answerCount)
                                  .arg(NumberFormat::fixed(facts.percentage, 1));
        } else {
            facts.scoreText = QStringLiteral("Score N/A");
        }
        return facts;
    }

    // The questions of the answers are the assignment's own (the server puts them in).
    for (const QVariant &answer : answers.toList()) {
        const QVariantMap question = mapOf(answer.toMap(), QStringLiteral("assignmentQuestion"));
        // A question without marks adds 0. Two questions worth 10 and 15 make 25 available, so a
        // final score of 12.5 is a share of 0.5.
        facts.marksAvailable += question.value(QStringLiteral("marksAvailable")).toDouble();
    }
    const QVariant finalScore =
        mapOf(row, QStringLiteral("marked_assignment")).value(QStringLiteral("finalScore"));
    // An unmarked row yields an empty map above and so a missing value here; finalScore then stays
    // empty instead of becoming 0, which would read as marked with no points.
    if (!isMissing(finalScore) && finalScore.canConvert<double>()) {
        facts.finalScore = finalScore.toDouble();
    }
    facts.essayScoreText = QStringLiteral("Essay Score: ") +
                           (facts.finalScore ? NumberFormat::fixed(*facts.finalScore, 2)
                                             : QStringLiteral("Not marked"));
    return facts;
}

StudentAssignmentTile::StudentAssignmentTile(QVariantMap row, int position, QWidget *parent)
    : SubmissionTile(std::move(row), position, QStringLiteral("marked_assignment"),
                     {QStringLiteral("studentAssignmentTile"),
                      QStringLiteral("#studentAssignmentTile { background: %1; border-radius: "
                                     "%2px; }")
                          .arg(tileGround().name(QColor::HexArgb))
                          .arg(Radius::medium),
                      QString()},
                     parent)
{
    // Called here and not left to the base constructor, since virtual calls made during base
    // construction would not reach this class's overrides.
    build();
}

QString StudentAssignmentTile::titleText() const
{
    // Positions count from 0 and the tile shows them from 1.
    return QString::number(position() + 1) + QStringLiteral("          ID: ") + facts().studentId;
}

QString StudentAssignmentTile::chipText() const
{
    const AssignmentSubmissionFacts f = facts();
    // The essay text already carries its own "Essay Score: " label, so only the objective one gets
    // a prefix.
    return f.isObjective() ? QStringLiteral("Score: ") + f.scoreText : f.essayScoreText;
}

QString StudentAssignmentTile::subtitleText() const
{
    const AssignmentSubmissionFacts f = facts();
    QString type = f.type;
    // Safe on index 0 because fromRow() leaves either "objective" or "essay" here.
    type[0] = type[0].toUpper();
    return QStringLiteral("            Name: ") + f.studentName +
           QStringLiteral("      |    Assignment Type: ") + type;
}

// Whatever std::exception is thrown while the stored answers are read is logged and shown as a
// message, so a malformed row leaves the user on the list.
void StudentAssignmentTile::view()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    try {
        const AnsweredAssignment answered =
            AnsweredAssignment::fromMap(mapOf(row(), QStringLiteral("answered_assignment")));
        navigator->pushNamed(Routes::reviewObjAssignment, QVariant::fromValue(answered));
    } catch (const std::exception &error) {
        qCWarning(lcAssignmentSubmissions) << "unreadable submission:" << error.what();
        SnackBarHelper::showSnackBar(
            this, QStringLiteral("The answers of this submission could not be read"));
    }
}

// Opens the marking page and suspends until it hands back a result. The facts and answers are
// locals of the coroutine, so they last across the wait, but the tile itself may be destroyed
// meanwhile. With takeScore false the page opens in the same way and its result is ignored.
QCoro::Task<> StudentAssignmentTile::mark(bool takeScore)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    const AssignmentSubmissionFacts f = facts();
    // The answers go along only while the row holds no marking: a marking carries them.
    std::optional<QList<AnsweredAssignmentQuestion>> answers;
    if (!hasMarking(row())) {
        try {
            // An unmarked submission without essay answers passes an empty list, which differs
            // from the empty optional that stands for an existing marking.
            answers =
                AnsweredAssignment::fromMap(mapOf(row(), QStringLiteral("answered_assignment")))
                    .essayAnswers.value_or(QList<AnsweredAssignmentQuestion>{});
        } catch (const std::exception &error) {
            qCWarning(lcAssignmentSubmissions) << "unreadable submission:" << error.what();
            SnackBarHelper::showSnackBar(
                this, QStringLiteral("The answers of this submission could not be read"));
            co_return;
        }
    }
    // Taken before the wait: the pointer turns null if the tile is deleted while the page is open,
    // and no member may be touched after that.
    const QPointer<StudentAssignmentTile> self(this);
    QCoro::Task<QVariant> page =
        navigator->push(new MarkAssignmentList(answers, f.submitter, f.studentId, f.assignmentId));
    const QVariant result = co_await std::move(page);
    // self is tested first. The type test turns away a page that closes without a marking, as its
    // result then holds something other than a MarkedAssignment.
    if (!self || !takeScore || result.metaType() != QMetaType::fromType<MarkedAssignment>()) {
        co_return;
    }
    const MarkedAssignment marked = result.value<MarkedAssignment>();
    if (marked.finalScore) {
        updateScore(*marked.finalScore);
    }
}

std::pair<IconKind, QColor> StudentAssignmentTile::kindIcon() const
{
    return facts().isObjective() ? std::pair{IconKind::GridView, Colors::accent}
                                 : std::pair{IconKind::Comment, Colors::secondary};
}

ChipTint StudentAssignmentTile::chipTint() const
{
    const AssignmentSubmissionFacts f = facts();
    if (!f.isObjective()) {
        return {Colors::secondary, 0.12, 0.6, 0.9};
    }
    switch (scoreBand(f.percentage)) {
    // Leaves the switch for the return below it, which gives the Top look and also ends the
    // function on every path.
    case ScoreBand::Top:
        break;
    case ScoreBand::Middle:
        return {Colors::secondary, 0.08, 0.7, 0.85};
    case ScoreBand::Bottom:
        return {Colors::accent, 0.15, 1.0, 0.9};
    }
    return {Colors::secondary, 0.15, 1.0, 0.9};
}

void StudentAssignmentTile::addBadges(QHBoxLayout *header)
{
    header->addSpacing(24);
    // Cleared before the early return, so that a header built again for a row that is not late
    // does not leave lateBadge() pointing at an earlier label.
    m_late = nullptr;
    if (!facts().late) {
        return;
    }
    m_late = tileLabel(QStringLiteral("Late"), content(), 12, true);
    m_late->setObjectName(QStringLiteral("lateBadge"));
    m_late->setToolTip(QStringLiteral("This assignment was submitted late"));
    setBadgeLook(m_late, BadgeFill::Accent);
    header->addWidget(m_late);
}

void StudentAssignmentTile::addButtons(QHBoxLayout *header)
{
    // Both are cleared because only one of the two is made: an objective submission gets "View",
    // an essay gets "Mark", and the other accessor returns null.
    m_view = nullptr;
    m_mark = nullptr;
    // Set again by the body, while expanded.
    m_bodyMark = nullptr;
    if (facts().isObjective()) {
        m_view = tileButton(QStringLiteral("View"), Colors::accent);
        connect(m_view, &QPushButton::clicked, this, &StudentAssignmentTile::view);
        header->addWidget(m_view);
    } else {
        m_mark = tileButton(QStringLiteral("Mark"), std::nullopt);
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its Task object. This button takes the new total back to the tile, while the one in the
        // body passes false.
        connect(m_mark, &QPushButton::clicked, this, [this] { mark(true); });
        header->addWidget(m_mark);
    }
}

void StudentAssignmentTile::addBody(QVBoxLayout *column)
{
    const AssignmentSubmissionFacts f = facts();
    const auto line = [&](const QString &text, bool bold = false) {
        column->addWidget(bodyLine(text, bold));
    };
    line(QStringLiteral("Student ID: ") + f.studentId);
    line(QStringLiteral("Student Name: ") + f.studentName);
    line(QStringLiteral("Assignment ID: ") + f.assignmentId);
    line(QStringLiteral("Assignment name: ") + f.assignmentName);
    // The stored time is converted to local time for display; without a due date the label stands
    // alone.
    line(QStringLiteral("Was Due: ") +
         (f.due ? DateFormat::format(RecordTime::toLocal(*f.due), u"yyyy-MM-dd HH:mm:ss")
                : QString()));
    line(f.isObjective() ? QStringLiteral("Objective Score: ") + f.scoreText : f.essayScoreText,
         true);
    if (!f.isObjective()) {
        m_bodyMark = tileButton(QStringLiteral("Mark"), std::nullopt);
        m_bodyMark->setObjectName(QStringLiteral("bodyMark"));
        connect(m_bodyMark, &QPushButton::clicked, this, [this] { mark(false); });
        column->addWidget(m_bodyMark, 0, Qt::AlignRight);
    }
}

const QStringList ViewAssSubmisions::filterNames{
    QStringLiteral("All"), QStringLiteral("High Score"), QStringLiteral("Low Score")};
const QStringList ViewAssSubmisions::sortNames{QStringLiteral("ID"), QStringLiteral("Score"),
                                               QStringLiteral("Time")};

ViewAssSubmisions::ViewAssSubmisions(QString assignmentId, QWidget *parent)
    : SubmissionsPage({.title = QStringLiteral("ASSIGNMENT SUBMISSIONS"),
                       .filterNames = filterNames,
                       .sortNames = sortNames,
                       .searchHint = QStringLiteral("Search by name or ID"),
                       // The rows with their markings (the table keeps them back).
                       .table = QStringLiteral("visible_assignment_submissions"),
                       .itemColumn = QStringLiteral("assignment_id"),
                       .itemId = assignmentId,
                       .filterRows = &ViewAssSubmisions::filterRows,
                       .sortRows = &ViewAssSubmisions::sortRows,
                       .makeTile = [](const QVariantMap &row, int position) -> SubmissionTile * {
                           // The tile gets its own row and its position in the list, which
                           // titleText() shows as a number.
                           return new StudentAssignmentTile(row, position);
                       },
                       .listMargins = QMargins(7, 7, 7, 16),
                       .listSpacing = 14},
                      parent)
    , m_assignmentId(std::move(assignmentId))
{}

ViewAssSubmisions::~ViewAssSubmisions() = default;

QList<QVariantMap> ViewAssSubmisions::filterRows(const QList<QVariantMap> &rows,
                                                 const QString &filter, const QString &search)
{
    // A search of blanks alone becomes empty and so filters nothing.
    const QString query = search.trimmed();
    QList<QVariantMap> out;
    for (const QVariantMap &row : rows) {
        const AssignmentSubmissionFacts facts = AssignmentSubmissionFacts::fromRow(row);
        const std::optional<double> share = facts.share();
        bool keep = true;
        if (filter == u"High Score") {
            // An exact half is high: 4 of 8 gives 0.5 and is kept here, 4 of 9 gives about 0.44
            // and is low. Any filter name other than these two keeps all rows.
            keep = share && *share >= 0.5;
        } else if (filter == u"Low Score") {
            keep = share && *share < 0.5;
        }
        // The search only narrows what the score filter has kept; a row must pass both.
        if (keep && !query.isEmpty()) {
            keep = facts.studentName.contains(query, Qt::CaseInsensitive) ||
                   facts.studentId.contains(query, Qt::CaseInsensitive);
        }
        if (keep) {
            out.append(row);
        }
    }
    return out;
}

QList<QVariantMap> ViewAssSubmisions::sortRows(QList<QVariantMap> rows, const QString &order)
{
    // Two missing values compare as equal, so neither is before the other. This keeps the ordering
    // strict, as std::stable_sort requires, and leaves such rows in their incoming order.
    const auto missingLast = [](const auto &a, const auto &b, auto before) {
        if (!a || !b) {
            return a.has_value() && !b.has_value();
        }
        return before(*a, *b);
    };
    if (order == u"Score") {
        std::stable_sort(rows.begin(), rows.end(), [&](const QVariantMap &a, const QVariantMap &b) {
            return missingLast(AssignmentSubmissionFacts::fromRow(a).share(),
                               AssignmentSubmissionFacts::fromRow(b).share(),
                               [](double x, double y) { return x > y; });
        });
    } else if (order == u"Time") {
        std::stable_sort(rows.begin(), rows.end(), [&](const QVariantMap &a, const QVariantMap &b) {
            return missingLast(AssignmentSubmissionFacts::fromRow(a).submitted,
                               AssignmentSubmissionFacts::fromRow(b).submitted,
                               [](const DateTime &x, const DateTime &y) {
                                   // Both times are brought to UTC first, so that times written
                                   // with different offsets compare as moments and not as clock
                                   // readings.
                                   return RecordTime::toUtc(x) < RecordTime::toUtc(y);
                               });
        });
    } else {
        std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
            // Identifiers compare as text, so "10" comes before "9". This branch also takes any
            // order name that is not "Score" or "Time".
            return studentIdOf(a) < studentIdOf(b);
        });
    }
    return rows;
}
