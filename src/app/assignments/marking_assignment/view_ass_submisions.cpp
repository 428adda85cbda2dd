#include "assignments/marking_assignment/view_ass_submisions.h"

#include "assignments/assignment_services/assignment_records.h"
#include "assignments/marking_assignment/mark_assignment_list.h"
#include "class_services/record_time.h"
#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/custom_search_bar.h"
#include "controls/empty_state_page.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "lists/list_widgets.h"
#include "lists/pagination_controls.h"
#include "lists/submission_paging.h"
#include "routes.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client.h"
#include "core/date_format.h"
#include "core/number_format.h"
#include "ui/navigator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAssignmentSubmissions, "tundro.assignments.submissions")

namespace {

bool isMissing(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

QString textOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return isMissing(value) ? QString() : value.toString();
}

QVariantMap mapOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap{};
}

bool hasMarking(const QVariantMap &row)
{
    return row.value(QStringLiteral("marked_assignment")).typeId() == QMetaType::QVariantMap;
}

std::optional<DateTime> timeOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return RecordTime::tryParseIso(value.toString());
}

QString studentIdOf(const QVariantMap &row)
{
    return textOf(mapOf(row, QStringLiteral("answered_assignment")), QStringLiteral("student_id"));
}

QLabel *tileLabel(const QString &text, QWidget *parent, int size = 14, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, bold ? QFont::Bold : QFont::Normal));
    return label;
}

QLabel *barLabel(const QString &text, QWidget *parent)
{
    QLabel *label = tileLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Colors::primary);
    label->setPalette(pal);
    return label;
}

QString rgba(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The chip's style sheet: background, border and text.
QString chipStyle(const QColor &base, double background, double border, double text)
{
    return QStringLiteral("#scoreChip { background: %1; border: 1px solid %2; color: %3; "
                          "border-radius: 10px; padding: 2px 8px; }")
        .arg(rgba(base, background), rgba(base, border), rgba(base, text));
}

QPushButton *tileButton(const QString &text, bool accent, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    if (accent) {
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: "
                                             "none; border-radius: 6px; padding: 6px 14px; }")
                                  .arg(Colors::accent.name(), Colors::white.name()));
    }
    return button;
}

} // namespace

std::optional<double> AssignmentSubmissionFacts::share() const
{
    if (isObjective()) {
        if (!correct) {
            return std::nullopt;
        }
        return answerCount > 0 ? double(*correct) / answerCount : 0.0;
    }
    if (!finalScore) {
        return std::nullopt;
    }
    return marksAvailable > 0 ? *finalScore / marksAvailable : 0.0;
}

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
    if (facts.type != u"objective") {
        facts.type = QStringLiteral("essay");
    }
    const QVariant answers = answered.value(QStringLiteral("answers"));

    if (facts.isObjective()) {
        const QVariant score = row.value(QStringLiteral("score"));
        bool numeric = false;
        const int correct = score.toInt(&numeric);
        if (answers.typeId() == QMetaType::QVariantList && !isMissing(score) && numeric) {
            facts.correct = correct;
            facts.answerCount = int(answers.toList().size());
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
        facts.marksAvailable += question.value(QStringLiteral("marksAvailable")).toDouble();
    }
    const QVariant finalScore =
        mapOf(row, QStringLiteral("marked_assignment")).value(QStringLiteral("finalScore"));
    if (!isMissing(finalScore) && finalScore.canConvert<double>()) {
        facts.finalScore = finalScore.toDouble();
    }
    facts.essayScoreText = QStringLiteral("Essay Score: ") +
                           (facts.finalScore ? NumberFormat::fixed(*facts.finalScore, 2)
                                             : QStringLiteral("Not marked"));
    return facts;
}

ScoreBand scoreBand(double percentage)
{
    if (percentage >= 70) {
        return ScoreBand::Top;
    }
    return percentage >= 50 ? ScoreBand::Middle : ScoreBand::Bottom;
}

StudentAssignmentTile::StudentAssignmentTile(QVariantMap row, int position, QWidget *parent)
    : QFrame(parent)
    , m_row(std::move(row))
    , m_position(position)
{
    setObjectName(QStringLiteral("studentAssignmentTile"));
    QColor ground = Colors::extra;
    ground.setAlpha(120);
    setStyleSheet(QStringLiteral("#studentAssignmentTile { background: %1; border-radius: 8px; }")
                      .arg(ground.name(QColor::HexArgb)));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 8, 12, 8);
    build();
}

QString StudentAssignmentTile::titleText() const
{
    return QString::number(m_position + 1) + QStringLiteral("          ID: ") + facts().studentId;
}

QString StudentAssignmentTile::chipText() const
{
    const AssignmentSubmissionFacts f = facts();
    return f.isObjective() ? QStringLiteral("Score: ") + f.scoreText : f.essayScoreText;
}

QString StudentAssignmentTile::subtitleText() const
{
    const AssignmentSubmissionFacts f = facts();
    QString type = f.type;
    type[0] = type[0].toUpper();
    return QStringLiteral("            Name: ") + f.studentName +
           QStringLiteral("      |    Assignment Type: ") + type;
}

QStringList StudentAssignmentTile::bodyLines() const
{
    QStringList lines;
    if (m_expanded && m_content) {
        for (const QLabel *label : m_content->findChildren<QLabel *>(QStringLiteral("bodyLine"))) {
            lines << label->text();
        }
    }
    return lines;
}

void StudentAssignmentTile::setPosition(int position)
{
    if (m_position != position) {
        m_position = position;
        build();
    }
}

void StudentAssignmentTile::setExpanded(bool expanded)
{
    m_expanded = expanded;
    build();
}

void StudentAssignmentTile::updateScore(double finalScore)
{
    QVariantMap marked = mapOf(m_row, QStringLiteral("marked_assignment"));
    marked.insert(QStringLiteral("finalScore"), finalScore);
    m_row.insert(QStringLiteral("marked_assignment"), marked);
    build();
}

void StudentAssignmentTile::view()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    try {
        const AnsweredAssignment answered =
            AnsweredAssignment::fromMap(mapOf(m_row, QStringLiteral("answered_assignment")));
        navigator->pushNamed(Routes::reviewObjAssignment, QVariant::fromValue(answered));
    } catch (const std::exception &error) {
        qCWarning(lcAssignmentSubmissions) << "unreadable submission:" << error.what();
        SnackBarHelper::showSnackBar(
            this, QStringLiteral("The answers of this submission could not be read"));
    }
}

QCoro::Task<> StudentAssignmentTile::mark(bool takeScore)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    const AssignmentSubmissionFacts f = facts();
    // The answers go along only while the row holds no marking: a marking carries them.
    std::optional<QList<AnsweredAssignmentQuestion>> answers;
    if (!hasMarking(m_row)) {
        try {
            answers =
                AnsweredAssignment::fromMap(mapOf(m_row, QStringLiteral("answered_assignment")))
                    .essayAnswers.value_or(QList<AnsweredAssignmentQuestion>{});
        } catch (const std::exception &error) {
            qCWarning(lcAssignmentSubmissions) << "unreadable submission:" << error.what();
            SnackBarHelper::showSnackBar(
                this, QStringLiteral("The answers of this submission could not be read"));
            co_return;
        }
    }
    const QPointer<StudentAssignmentTile> self(this);
    QCoro::Task<QVariant> page =
        navigator->push(new MarkAssignmentList(answers, f.submitter, f.studentId, f.assignmentId));
    const QVariant result = co_await std::move(page);
    if (!self || !takeScore || result.metaType() != QMetaType::fromType<MarkedAssignment>()) {
        co_return;
    }
    const MarkedAssignment marked = result.value<MarkedAssignment>();
    if (marked.finalScore) {
        updateScore(*marked.finalScore);
    }
}

void StudentAssignmentTile::build()
{
    // Later: the button that asked for this rebuild may be inside the old content.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_layout->addWidget(m_content);
    const AssignmentSubmissionFacts f = facts();
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    auto *typeIcon = new QLabel(m_content);
    typeIcon->setPixmap(makeIcon(f.isObjective() ? IconKind::GridView : IconKind::Comment,
                                 f.isObjective() ? Colors::accent : Colors::secondary, 20)
                            .pixmap(20, 20));
    header->addWidget(typeIcon);
    QLabel *title = tileLabel(titleText(), m_content, 16, true);
    title->setObjectName(QStringLiteral("tileTitle"));
    header->addWidget(title);
    header->addSpacing(24);
    m_late = nullptr;
    if (f.late) {
        m_late = tileLabel(QStringLiteral("Late"), m_content, 12, true);
        m_late->setObjectName(QStringLiteral("lateBadge"));
        m_late->setToolTip(QStringLiteral("This assignment was submitted late"));
        m_late->setStyleSheet(
            QStringLiteral("#lateBadge { color: %1; background: %2; border-radius: 4px; "
                           "padding: 2px 6px; }")
                .arg(Colors::white.name(), Colors::accent.name()));
        header->addWidget(m_late);
    }
    m_chip = tileLabel(chipText(), m_content, 13, true);
    m_chip->setObjectName(QStringLiteral("scoreChip"));
    if (!f.isObjective()) {
        m_chip->setStyleSheet(chipStyle(Colors::secondary, 0.12, 0.6, 0.9));
    } else {
        switch (scoreBand(f.percentage)) {
        case ScoreBand::Top:
            m_chip->setStyleSheet(chipStyle(Colors::secondary, 0.15, 1.0, 0.9));
            break;
        case ScoreBand::Middle:
            m_chip->setStyleSheet(chipStyle(Colors::secondary, 0.08, 0.7, 0.85));
            break;
        case ScoreBand::Bottom:
            m_chip->setStyleSheet(chipStyle(Colors::accent, 0.15, 1.0, 0.9));
            break;
        }
    }
    header->addWidget(m_chip);
    header->addStretch(1);
    m_view = nullptr;
    m_mark = nullptr;
    m_bodyMark = nullptr;
    if (f.isObjective()) {
        m_view = tileButton(QStringLiteral("View"), true, m_content);
        m_view->setObjectName(QStringLiteral("View"));
        connect(m_view, &QPushButton::clicked, this, &StudentAssignmentTile::view);
        header->addWidget(m_view);
    } else {
        m_mark = tileButton(QStringLiteral("Mark"), false, m_content);
        m_mark->setObjectName(QStringLiteral("Mark"));
        connect(m_mark, &QPushButton::clicked, this, [this] { mark(true); });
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
    QLabel *subtitle = tileLabel(subtitleText(), m_content, 13);
    subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    column->addWidget(subtitle);
    if (!m_expanded) {
        return;
    }

    auto *divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    const auto line = [&](const QString &text, bool bold = false) {
        QLabel *label = tileLabel(text, m_content, 14, bold);
        label->setObjectName(QStringLiteral("bodyLine"));
        column->addWidget(label);
    };
    line(QStringLiteral("Student ID: ") + f.studentId);
    line(QStringLiteral("Student Name: ") + f.studentName);
    line(QStringLiteral("Assignment ID: ") + f.assignmentId);
    line(QStringLiteral("Assignment name: ") + f.assignmentName);
    line(QStringLiteral("Was Due: ") +
         (f.due ? DateFormat::format(RecordTime::toLocal(*f.due), u"yyyy-MM-dd HH:mm:ss")
                : QString()));
    line(f.isObjective() ? QStringLiteral("Objective Score: ") + f.scoreText : f.essayScoreText,
         true);
    if (!f.isObjective()) {
        m_bodyMark = tileButton(QStringLiteral("Mark"), false, m_content);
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
    : QWidget(parent)
    , m_assignmentId(std::move(assignmentId))
{
    QVBoxLayout *layout = makePageColumn(this);
    m_topBar = new ListTopBar(QStringLiteral("ASSIGNMENT SUBMISSIONS"), true, this);
    using Mode = ListTopBar::Mode;
    m_topBar->addWidget(Mode::Browsing, barLabel(QStringLiteral("Filter: "), m_topBar));
    m_filterBox = new QComboBox(m_topBar);
    m_filterBox->setObjectName(QStringLiteral("filter"));
    m_filterBox->addItems(filterNames);
    connect(m_filterBox, &QComboBox::textActivated, this, &ViewAssSubmisions::setFilter);
    m_topBar->addWidget(Mode::Browsing, m_filterBox);
    auto *gap = new QWidget(m_topBar);
    gap->setFixedWidth(12);
    m_topBar->addWidget(Mode::Browsing, gap);
    m_topBar->addWidget(Mode::Browsing, barLabel(QStringLiteral("Sort by: "), m_topBar));
    m_sortBox = new QComboBox(m_topBar);
    m_sortBox->setObjectName(QStringLiteral("sort"));
    m_sortBox->addItems(sortNames);
    connect(m_sortBox, &QComboBox::textActivated, this, &ViewAssSubmisions::setSortOrder);
    m_topBar->addWidget(Mode::Browsing, m_sortBox);
    layout->addWidget(m_topBar);

    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(8);
    m_search = new CustomSearchBar(
        QStringLiteral("Search by name or ID"),
        [this](const QString &text) { setSearchText(text); }, m_body);
    column->addWidget(m_search);
    auto *paging = new QHBoxLayout;
    m_pagination = new PaginationControls(
        1, 0, [this] { nextPage(); }, [this] { previousPage(); }, m_body);
    paging->addWidget(m_pagination);
    paging->addStretch(1);
    paging->addWidget(tileLabel(QStringLiteral("Rows per page:"), m_body));
    m_rowsBox = new QComboBox(m_body);
    m_rowsBox->setObjectName(QStringLiteral("rowsPerPage"));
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
    m_list->setContentsMargins(7, 7, 7, 16);
    m_list->setSpacing(14);
    m_none = tileLabel(QStringLiteral("No submissions found."), listHolder, 16);
    m_none->setAlignment(Qt::AlignCenter);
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
    rebuild();
    // Started once the page is on the navigator, where its message shows.
    QMetaObject::invokeMethod(
        this, [this] { loadSubmissions(); }, Qt::QueuedConnection);
}

ViewAssSubmisions::~ViewAssSubmisions() = default;

QList<QVariantMap> ViewAssSubmisions::filterRows(const QList<QVariantMap> &rows,
                                                 const QString &filter, const QString &search)
{
    const QString query = search.trimmed();
    QList<QVariantMap> out;
    for (const QVariantMap &row : rows) {
        const AssignmentSubmissionFacts facts = AssignmentSubmissionFacts::fromRow(row);
        const std::optional<double> share = facts.share();
        bool keep = true;
        if (filter == u"High Score") {
            keep = share && *share >= 0.5;
        } else if (filter == u"Low Score") {
            keep = share && *share < 0.5;
        }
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
                                   return RecordTime::toUtc(x) < RecordTime::toUtc(y);
                               });
        });
    } else {
        std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return studentIdOf(a) < studentIdOf(b);
        });
    }
    return rows;
}

QList<QVariantMap> ViewAssSubmisions::shownRows() const
{
    return sortRows(filterRows(m_rows, m_filter, m_searchText), m_sort);
}

int ViewAssSubmisions::totalPages() const
{
    return pageCount(filterRows(m_rows, m_filter, m_searchText).size(), m_rowsPerPage);
}

QList<QVariantMap> ViewAssSubmisions::paginatedSubmissions() const
{
    return pageOf(shownRows(), m_page, m_rowsPerPage);
}

void ViewAssSubmisions::setFilter(const QString &filter)
{
    m_filter = filter;
    m_filterBox->setCurrentText(filter);
    resetPagination();
}

void ViewAssSubmisions::setSortOrder(const QString &order)
{
    m_sort = order;
    m_sortBox->setCurrentText(order);
    resetPagination();
}

void ViewAssSubmisions::setSearchText(const QString &text)
{
    m_searchText = text;
    resetPagination();
}

void ViewAssSubmisions::changeRowsPerPage(std::optional<int> value)
{
    if (!value || *value <= 0) {
        return;
    }
    m_rowsPerPage = *value;
    m_rowsBox->setCurrentText(QString::number(*value));
    resetPagination();
}

void ViewAssSubmisions::nextPage()
{
    if (m_page < totalPages()) {
        ++m_page;
        rebuild();
    }
}

void ViewAssSubmisions::previousPage()
{
    if (m_page > 1) {
        --m_page;
        rebuild();
    }
}

void ViewAssSubmisions::resetPagination()
{
    m_page = 1;
    rebuild();
}

QCoro::Task<> ViewAssSubmisions::loadSubmissions()
{
    QPointer<ViewAssSubmisions> self(this);
    BackendClient *client = appBackendClient();
    QString error = QStringLiteral("not signed in");
    std::optional<QList<QVariantMap>> loaded;
    if (client) {
        QCoro::Task<QueryResult> sent =
            client->execute(Query::from(QStringLiteral("assignment_submissions"))
                                .select()
                                .eq(QStringLiteral("assignment_id"), m_assignmentId));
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
        co_return;
    }
    m_loading = false;
    if (loaded) {
        m_rows = std::move(*loaded);
    }
    rebuild();
    if (!loaded && Navigator::isOpen(this)) {
        SnackBarHelper::showSnackBarDirect(this,
                                           QStringLiteral("Failed to load submissions: ") + error);
    }
}

void ViewAssSubmisions::rebuild()
{
    m_progress->setVisible(m_loading);
    m_body->setVisible(!m_loading);
    m_pagination->setPages(m_page, totalPages());
    const QList<QVariantMap> shown = paginatedSubmissions();
    // A tile keeps its own copy of its row (and the score marked on it) while it stays on the
    // page; a tile made afresh shows its loaded row.
    m_tiles.show(m_list, shown, [](const QVariantMap &row, int position) {
        return new StudentAssignmentTile(row, position);
    });
    m_none->setVisible(shown.isEmpty());
}
