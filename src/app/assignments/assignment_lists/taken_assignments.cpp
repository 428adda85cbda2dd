#include "assignments/assignment_lists/taken_assignments.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "lists/card_parts.h"
#include "lists/expandable_cards.h"
#include "lists/list_toolkit.h"
#include "routes.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/error_mapper.h"
#include "utils/string_extension.h"
#include "utils/time_extensions.h"

#include "backend/backend_client.h"
#include "backend/query.h"
#include "core/date_format.h"
#include "core/number_format.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcTakenAssignments, "tundro.assignments.taken")

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTitle = u"REVIEW SUBMITTED ASSIGNMENTS"_s;
constexpr std::chrono::seconds kLookupTimeout{20};

bool isEssay(const AnsweredAssignment &answered)
{
    return answered.type == u"essay";
}

bool hasEssayAnswers(const AnsweredAssignment &answered)
{
    return isEssay(answered) && answered.essayAnswers && !answered.essayAnswers->isEmpty();
}

bool hasObjectiveAnswers(const AnsweredAssignment &answered)
{
    return answered.type == u"objective" && answered.objectiveAnswers &&
           !answered.objectiveAnswers->isEmpty();
}

QColor tileColor(const AnsweredAssignment &answered)
{
    return isEssay(answered) ? Colors::secondary : Colors::accent;
}

QString longDate(const DateTime &t)
{
    return DateFormat::format(t, u"EEEE, MMMM d, y h:mm a");
}

bool isPastDue(const AnsweredAssignment &answered, const DateTime &now)
{
    return now.usecsTo(AnsweredAssignmentTimeExtensions::dueDateLocal(answered)) < 0;
}

// The one column of the student's own row of assignmentId, or an error.
Query ownRow(const QString &column, const QString &assignmentId, const QString &userId)
{
    // The server's view of the own row: the marking only once it is released.
    return Query::from(u"visible_assignment_submissions"_s)
        .select(column)
        .eq(u"assignment_id"_s, assignmentId)
        .eq(u"submitted_by"_s, userId)
        .maybeSingle()
        .timeout(kLookupTimeout);
}

} // namespace

TakenAssignments::TakenAssignments(QWidget *parent)
    : TakenAssignments(TakenAssignmentsSetup{}, parent)
{}

TakenAssignments::TakenAssignments(TakenAssignmentsSetup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
{
    m_scaffold =
        ListScaffold::fillPage(this,
                               {.title = kTitle,
                                .searchHint = u"Search assignments by name, type, or student..."_s,
                                .timers = m_setup.timers},
                               [this] { rebuild(); });
    m_scaffold->enableSelection([this] { confirmAndBulkDelete(); });
    connect(m_scaffold, &ListScaffold::selectionUpdated, this, &TakenAssignments::rebuild);
    m_cards = new ExpandableCardList(m_setup.timers);
    // Below the top bar, which stays usable while a check runs.
    m_overlay = new BusyOverlay(this, m_cards, [this] { return m_scaffold->topBar()->height(); });
    rebuild();
}

TakenAssignments::~TakenAssignments() = default;

std::optional<qsizetype>
TakenAssignments::score(const std::optional<QList<ObjAnsweredAssignmentQuestion>> &answers)
{
    if (!answers || answers->isEmpty()) {
        return std::nullopt;
    }
    return std::count_if(answers->cbegin(), answers->cend(),
                         [](const ObjAnsweredAssignmentQuestion &answer) {
                             return !answer.userAnswer.isEmpty() &&
                                    answer.userAnswer == answer.assignmentQuestion.correctAnswer;
                         });
}

TakenAssignments::Performance TakenAssignments::performanceOf(const AnsweredAssignment &answered)
{
    Performance figures;
    for (const ObjAnsweredAssignmentQuestion &answer :
         answered.objectiveAnswers.value_or(QList<ObjAnsweredAssignmentQuestion>{})) {
        figures.total += isNormalEntry(answer.assignmentQuestion.type) ? 1 : 0;
    }
    figures.score = score(answered.objectiveAnswers);
    if (figures.score) {
        figures.percentage =
            figures.total == 0
                ? u"N/A"_s
                : NumberFormat::fixed(double(*figures.score) / double(figures.total) * 100, 1) +
                      u'%';
    }
    return figures;
}

bool TakenAssignments::assignmentMatchesSearch(const AnsweredAssignment &answered,
                                               const QString &query)
{
    return matchesSearch(query, {answered.name, answered.type, answered.studentName});
}

void TakenAssignments::rebuild()
{
    QList<AnsweredAssignment> all = m_keeper.sentCopies();
    if (all.isEmpty()) {
        m_listed.clear();
        m_scaffold->showEmpty([this] {
            return new EmptyStatePage(u"Review Assignments"_s, u"No Assignments taken yet"_s,
                                      u"Take Assignment"_s, [this] {
                                          if (Navigator *navigator = Navigator::of(this)) {
                                              navigator->push(new DownloadedAssignments);
                                          }
                                      });
        });
        return;
    }
    const DateTime now = m_setup.now();
    m_listed = showMatchingCards<AnsweredAssignment>(
        m_scaffold, m_cards, std::move(all), &assignmentMatchesSearch,
        &DownloadedAssignments::keyOf, u"No assignments found for "_s,
        [this, now](ExpandableCard *card, const AnsweredAssignment &answered) {
            fillCard(card, answered, now);
        });
}

void TakenAssignments::fillCard(ExpandableCard *card, const AnsweredAssignment &answered,
                                const DateTime &now)
{
    const QString id = answered.assignmentId;
    const QColor color = tileColor(answered);
    auto *student = plainLabel(answered.studentName, 13);
    student->setText(student->fontMetrics().elidedText(answered.studentName, Qt::ElideRight, 240));
    const auto menu = [this, answered, id] {
        QList<std::pair<QString, std::function<void()>>> entries{
            {u"Review Answers"_s, [this, answered] {
                 review(answered);
             }}};
        if (isEssay(answered)) {
            const bool checking = m_checking && m_checkingId == id;
            entries.append({checking ? u"Checking..."_s : u"Check Score"_s, [this, answered] {
                                // The button is disabled meanwhile; the menu only skips.
                                if (!(m_checking && m_checkingId == answered.assignmentId)) {
                                    checkScore(answered);
                                }
                            }});
        }
        entries.append({u"Delete Record"_s, [this, answered] {
                            deleteRecord(answered);
                        }});
        return cardMenuButton(u"Assignment menu"_s, u"assignmentMenu"_s, entries, this);
    };
    card->setHeader(cardHeader(
        m_scaffold,
        {.key = id,
         .badge = circleBadge(isEssay(answered) ? IconKind::EditDocument : IconKind::Quiz, color),
         .title = answered.name,
         .subtitle = {smallIcon(IconKind::Person), student,
                      tintedChip(StringExtension::capitalize(answered.type), color, u"type"_s)},
         .menu = menu}));
    selectOnLongPress(card, m_scaffold, id);
    card->setBody([this, answered, now] { return buildBody(answered, now); });
}

QString TakenAssignments::statusText(const AnsweredAssignment &answered, const DateTime &now)
{
    if (isPastDue(answered, now)) {
        return u"Past Due Date - Review Available"_s;
    }
    // An essay's answers open at any time; only an objective review waits for the due date.
    return hasEssayAnswers(answered) ? u"Review Available"_s : u"Review Available After Due Date"_s;
}

QString TakenAssignments::feedbackText(const QString &assignmentId) const
{
    const auto found = m_released.constFind(assignmentId);
    if (found == m_released.cend()) {
        return u"Check server for marking status"_s;
    }
    return *found ? u"Marked"_s : u"Not marked yet"_s;
}

QWidget *TakenAssignments::buildBody(const AnsweredAssignment &answered, const DateTime &now)
{
    const QColor color = tileColor(answered);
    const std::optional<DateTime> submitted =
        AnsweredAssignmentTimeExtensions::submittedAtLocal(answered);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(labelValueSection(
        u"Assignment Details"_s,
        {{u"Type"_s, StringExtension::capitalize(answered.type) + u" Assignment"_s},
         {u"Student"_s, answered.studentName},
         {u"Submitted On"_s, submitted ? longDate(*submitted) : u"Not Available"_s},
         {u"Due Date"_s, longDate(AnsweredAssignmentTimeExtensions::dueDateLocal(answered))},
         {u"Status"_s, statusText(answered, now)}},
        color));
    if (hasObjectiveAnswers(answered)) {
        const Performance figures = performanceOf(answered);
        QList<std::pair<QString, QString>> rows{
            {u"Total Questions"_s, QString::number(figures.total)},
            {u"Score Achieved"_s,
             figures.score ? QString::number(*figures.score) : u"Not Available"_s}};
        if (figures.score) {
            rows.append({u"Percentage"_s, figures.percentage});
        }
        column->addWidget(labelValueSection(u"Performance"_s, rows, Colors::secondary));
    } else if (hasEssayAnswers(answered)) {
        column->addWidget(labelValueSection(
            u"Essay Information"_s,
            {{u"Essay Questions"_s, QString::number(answered.essayAnswers->size())},
             {u"Feedback Status"_s, feedbackText(answered.assignmentId)}},
            Colors::accent));
    }

    auto *buttons = new QHBoxLayout;
    auto *reviewButton = new QPushButton(u"Review Answers"_s, body);
    reviewButton->setObjectName(u"review"_s);
    reviewButton->setIcon(makeIcon(IconKind::Visibility, readableOn(color), 18));
    reviewButton->setCursor(Qt::PointingHandCursor);
    setFilledButtonLook(reviewButton, color);
    connect(reviewButton, &QPushButton::clicked, this, [this, answered] {
        if (m_scaffold->selection().isSelecting()) {
            m_scaffold->toggleSelected(answered.assignmentId);
        } else {
            review(answered);
        }
    });
    buttons->addWidget(reviewButton);
    if (isEssay(answered) && !m_scaffold->selection().isSelecting()) {
        const bool checking = m_checking && m_checkingId == answered.assignmentId;
        auto *scoreButton = new QPushButton(checking ? u"Checking..."_s : u"Check Score"_s, body);
        scoreButton->setObjectName(u"checkScore"_s);
        scoreButton->setIcon(makeIcon(checking ? IconKind::Timer : IconKind::Star, color, 18));
        scoreButton->setEnabled(!checking);
        scoreButton->setCursor(Qt::PointingHandCursor);
        setOutlinedButtonLook(scoreButton, color);
        connect(scoreButton, &QPushButton::clicked, this,
                [this, answered] { checkScore(answered); });
        buttons->addWidget(scoreButton);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    return body;
}

void TakenAssignments::review(const AnsweredAssignment &answered)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    if (hasEssayAnswers(answered)) {
        navigator->pushNamed(Routes::reviewAssignmentListPage,
                             QVariant::fromValue(*answered.essayAnswers));
        return;
    }
    if (!hasObjectiveAnswers(answered)) {
        return;
    }
    if (!isPastDue(answered, m_setup.now())) {
        SnackBarHelper::showSnackBarDirect(this, u"You can only review after the due date"_s,
                                           std::chrono::seconds(2));
        return;
    }
    navigator->pushNamed(Routes::reviewObjAssignment, QVariant::fromValue(answered));
}

QCoro::Task<> TakenAssignments::checkScore(AnsweredAssignment answered)
{
    BackendClient *client = appBackendClient();
    const std::optional<AuthUser> user = client ? client->currentUser() : std::nullopt;
    if (!user) {
        SnackBarHelper::showSnackBar(this, u"No user logged in"_s);
        co_return;
    }
    if (m_checking) {
        co_return;
    }
    auto pushed = push(answered.assignmentId, user->id);
    co_await std::move(pushed);
}

void TakenAssignments::setChecking(bool checking, const QString &assignmentId)
{
    m_checking = checking;
    m_checkingId = checking ? assignmentId : QString();
    m_overlay->setActive(checking);
    rebuild();
}

QCoro::Task<bool> TakenAssignments::getbool(QString assignmentId, QString userId)
{
    QPointer<TakenAssignments> self(this);
    auto asked = appBackendClient()->execute(ownRow(u"is_marked"_s, assignmentId, userId));
    const QueryResult result = co_await std::move(asked);
    if (!result.ok()) {
        qCWarning(lcTakenAssignments) << "The marking flag could not be read";
        if (self) {
            m_checkFailure = mapSupabaseError(result.error(), u"Something went wrong"_s);
        }
        co_return false;
    }
    const QJsonValue row = result.valueOrThrow().data;
    co_return row.isObject() && row.toObject().value(u"is_marked"_s).toBool();
}

QCoro::Task<std::optional<MarkedAssignment>>
TakenAssignments::getMarkedAssignment(QString assignmentId, QString userId)
{
    QPointer<TakenAssignments> self(this);
    auto asked = appBackendClient()->execute(ownRow(u"marked_assignment"_s, assignmentId, userId));
    const QueryResult result = co_await std::move(asked);
    std::optional<MarkedAssignment> marked;
    if (!result.ok() && self && m_checkFailure.isEmpty()) {
        m_checkFailure = mapSupabaseError(result.error(), u"Something went wrong"_s);
    }
    if (result.ok()) {
        const QJsonValue row = result.valueOrThrow().data;
        const QJsonValue column =
            row.isObject() ? row.toObject().value(u"marked_assignment"_s) : QJsonValue();
        try {
            if (column.isObject()) {
                marked = MarkedAssignment::fromMap(column.toObject().toVariantMap());
            }
        } catch (const std::exception &error) {
            qCWarning(lcTakenAssignments)
                << "A marked assignment could not be read:" << error.what();
        }
    }
    if (!marked && self && m_checkFailure.isEmpty() && Navigator::isOpen(this)) {
        SnackBarHelper::showSnackBar(this, u"Something went wrong"_s);
    }
    co_return marked;
}

QCoro::Task<> TakenAssignments::push(QString assignmentId, QString userId)
{
    QPointer<TakenAssignments> self(this);
    setChecking(true, assignmentId);
    m_checkFailure.clear();
    try {
        if (!m_keeper.sentCopy(assignmentId)) {
            SnackBarHelper::showSnackBar(this, u"Assignment not found"_s);
        } else {
            auto flagRead = getbool(assignmentId, userId);
            const bool flag = co_await std::move(flagRead);
            if (!self) {
                co_return;
            }
            auto markingRead = getMarkedAssignment(assignmentId, userId);
            const std::optional<MarkedAssignment> marked = co_await std::move(markingRead);
            if (!self) {
                co_return;
            }
            if (!Navigator::isOpen(this)) {
                setChecking(false);
                co_return;
            }
            if (m_checkFailure.isEmpty()) {
                // The card tells from now on what the check found.
                m_released.insert(assignmentId, marked && flag);
                rebuild();
            }
            if (!m_checkFailure.isEmpty()) {
                // Not knowing is not the same as not marked.
                SnackBarHelper::showSnackBar(this,
                                             u"Could not check the score: "_s + m_checkFailure);
            } else if (!marked || !flag) {
                SnackBarHelper::showSnackBar(this, u"Assignment not marked yet"_s);
            } else if (Navigator *navigator = Navigator::of(this)) {
                if (m_setup.makeMarkedView) {
                    if (QWidget *view = m_setup.makeMarkedView(*marked)) {
                        navigator->push(view);
                    }
                } else {
                    navigator->pushNamed(Routes::viewMarkedAssignmentList,
                                         QVariant::fromValue(*marked));
                }
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcTakenAssignments) << "The score check failed:" << error.what();
        if (self && Navigator::isOpen(this)) {
            SnackBarHelper::showSnackBar(this, u"An error occurred"_s);
        }
    }
    if (self) {
        setChecking(false);
    }
}

QCoro::Task<> TakenAssignments::deleteRecord(AnsweredAssignment answered)
{
    QPointer<TakenAssignments> self(this);
    auto asked = askYesNo(this, u"Are you sure you want to delete this "_s +
                                    StringExtension::capitalize(answered.type) + u" assignment?"_s);
    const bool yes = co_await std::move(asked);
    if (!self || !yes) {
        co_return;
    }
    // Gone from the list at once; listed again should the store refuse the removal.
    QCoro::Task<StoreResult> removing = m_keeper.removeSent({answered.assignmentId});
    rebuild();
    const StoreResult removed = co_await std::move(removing);
    if (self && !removed) {
        rebuild();
    }
}

QCoro::Task<> TakenAssignments::confirmAndBulkDelete()
{
    QPointer<TakenAssignments> self(this);
    auto asked = confirmSelection(this, m_scaffold, u"Delete selected records?"_s,
                                  u"This removes %1 submitted assignment record(s)."_s);
    const std::optional<QStringList> ids = co_await std::move(asked);
    if (!self || !ids) {
        co_return;
    }
    // Every selected record, whether or not the search shows it now.
    QCoro::Task<StoreResult> removing = m_keeper.removeSent(*ids);
    finishBulkAction(this, m_scaffold, u"Deleted %1 record(s)"_s.arg(ids->size()));
    const StoreResult removed = co_await std::move(removing);
    // Listed again should the store refuse the removal.
    if (self && !removed) {
        rebuild();
    }
}
