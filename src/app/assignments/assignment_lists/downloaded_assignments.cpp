#include "assignments/assignment_lists/downloaded_assignments.h"

#include "assignments/assignment_lists/retrieve_ass.h"
#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/clock_widget.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "lists/card_parts.h"
#include "lists/expandable_cards.h"
#include "lists/list_toolkit.h"
#include "routes.h"
#include "utils/string_extension.h"
#include "utils/time_extensions.h"

#include "core/date_format.h"
#include "core/number_format.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDownloadedAssignments, "tundro.assignments.downloaded")

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTitle = u"DOWNLOADED ASSIGNMENTS"_s;
constexpr qint64 kDayUsecs = 86'400'000'000;

DateTime dueOf(const AnsweredAssignment &answered)
{
    return AnsweredAssignmentTimeExtensions::dueDateLocal(answered);
}

QString dueTime(const AnsweredAssignment &answered)
{
    return format12Hour(dueOf(answered).toQDateTime());
}

// The due time alone when it falls today; with its date on any other day.
QString dueMoment(const AnsweredAssignment &answered, const DateTime &now)
{
    const DateTime due = dueOf(answered);
    if (due.date() == now.toLocal().date()) {
        return dueTime(answered);
    }
    return DateFormat::format(due, u"EEE, MMM d, y") + u' ' + dueTime(answered);
}

bool isEssay(const AnsweredAssignment &answered)
{
    return answered.type == u"essay";
}

} // namespace

DownloadedAssignments::DownloadedAssignments(QWidget *parent)
    : DownloadedAssignments(DownloadedAssignmentsSetup{}, parent)
{}

DownloadedAssignments::DownloadedAssignments(DownloadedAssignmentsSetup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_keeper(m_setup.submit, {})
{
    m_scaffold =
        ListScaffold::fillPage(this,
                               {.title = kTitle,
                                .searchHint = u"Search assignments by name, type, or date..."_s,
                                .timers = m_setup.timers},
                               [this] { rebuild(); });
    m_scaffold->topBar()->addIconAction(ListTopBar::Mode::Browsing, IconKind::Download,
                                        u"Download New Assignments"_s,
                                        [this] { pushAndRebuild(new RetrieveAss); });
    // "Remove selected" in place of "Delete selected": these are downloads.
    m_scaffold->enableSelection([this] { confirmAndBulkDelete(); }, u"Remove selected"_s);
    connect(m_scaffold, &ListScaffold::selectionUpdated, this, &DownloadedAssignments::rebuild);

    m_cards = new ExpandableCardList(m_setup.timers);
    m_overlay = new ListBusyOverlay(this, m_scaffold);
    rebuild();
}

DownloadedAssignments::~DownloadedAssignments() = default;

QString DownloadedAssignments::notSentText()
{
    return u"Not sent yet: saved on this computer. Submit it again from its menu."_s;
}

DownloadedAssignments::Status DownloadedAssignments::statusAt(const AnsweredAssignment &answered,
                                                              const DateTime &now)
{
    const qint64 left = now.usecsTo(dueOf(answered));
    if (left < 0) {
        return {u"Overdue"_s, QColor(Qt::red), IconKind::ErrorMark, true};
    }
    if (left / kDayUsecs <= 1) {
        return {u"Due Soon"_s, Colors::warning, IconKind::Clock, false};
    }
    return {u"Upcoming"_s, Colors::success, IconKind::Calendar, false};
}

QMap<QString, QString> DownloadedAssignments::getAnsweredInfo(const AnsweredAssignment &answered)
{
    qsizetype questions = 0;
    qsizetype answers = 0;
    QString marks;
    if (isEssay(answered)) {
        double available = 0;
        for (const AnsweredAssignmentQuestion &answer :
             answered.essayAnswers.value_or(QList<AnsweredAssignmentQuestion>{})) {
            ++questions;
            answers += answer.isanswered ? 1 : 0;
            available += answer.assignmentQuestion.marksAvailable;
        }
        marks = NumberFormat::total(available);
        if (!marks.contains(u'.') && !marks.contains(u'e')) {
            marks += u".0"_s;
        }
    } else {
        for (const ObjAnsweredAssignmentQuestion &answer :
             answered.objectiveAnswers.value_or(QList<ObjAnsweredAssignmentQuestion>{})) {
            if (!isNormalEntry(answer.assignmentQuestion.type)) {
                continue;
            }
            ++questions;
            answers += answer.isanswered ? 1 : 0;
        }
        marks = QString::number(questions);
    }
    return {{u"numberOfQuestions"_s, QString::number(questions)},
            {u"marksAvailable"_s, marks},
            {u"numberOfAnswers"_s, QString::number(answers)}};
}

bool DownloadedAssignments::assignmentMatchesSearch(const AnsweredAssignment &answered,
                                                    const QString &query)
{
    if (query.isEmpty()) {
        return true;
    }
    return matchesSearch(query, {answered.name, answered.type, dueTime(answered),
                                 DateFormat::format(dueOf(answered), u"EEEE, MMMM d, y")});
}

IconKind DownloadedAssignments::typeIcon(const QString &type)
{
    const QString lower = type.toLower();
    if (lower == u"objective") {
        return IconKind::Quiz;
    }
    if (lower == u"essay") {
        return IconKind::EditDocument;
    }
    return IconKind::Help;
}

void DownloadedAssignments::rebuild()
{
    QList<AnsweredAssignment> all = m_keeper.answeringCopies();
    if (all.isEmpty()) {
        m_listed.clear();
        m_scaffold->showEmpty([this] {
            const auto retrieve = [this] {
                if (Navigator *navigator = Navigator::of(this)) {
                    navigator->replaceRoute(this, new RetrieveAss);
                }
            };
            auto *empty = new EmptyStatePage(kTitle, u"Nothing here yet"_s,
                                             u"Download Assignments"_s, retrieve);
            empty->backButton()->setIcon(makeIcon(IconKind::Download, Colors::secondary, 18));
            QToolButton *download =
                makeListIconButton(IconKind::Download, u"Download New Assignments"_s);
            connect(download, &QToolButton::clicked, this, retrieve);
            addEmptyPageActions(empty, {download});
            return empty;
        });
        return;
    }
    const DateTime now = m_setup.now();
    m_listed = showMatchingCards<AnsweredAssignment>(
        m_scaffold, m_cards, std::move(all), &assignmentMatchesSearch, &keyOf,
        u"No assignments found for "_s,
        [this, now](ExpandableCard *card, const AnsweredAssignment &answered) {
            fillCard(card, answered, now);
        });
}

void DownloadedAssignments::fillCard(ExpandableCard *card, const AnsweredAssignment &answered,
                                     const DateTime &now)
{
    const QString id = answered.assignmentId;
    const Status status = statusAt(answered, now);
    auto *due = plainLabel(u"Due: "_s + dueMoment(answered, now), 13);
    due->setObjectName(u"due"_s);
    const auto menu = [this, answered, status] {
        return cardMenuButton(u"Assignment menu"_s, u"assignmentMenu"_s,
                              {{u"View Details"_s,
                                [this, answered] {
                                    menuChosen(answered, u"details"_s);
                                }},
                               {status.overdue ? u"Submit Late"_s : u"Submit"_s,
                                [this, answered] {
                                    menuChosen(answered, u"submit"_s);
                                }},
                               {u"Delete"_s,
                                [this, answered] {
                                    menuChosen(answered, u"delete"_s);
                                }}},
                              this);
    };
    QList<QWidget *> subtitle{smallIcon(IconKind::Clock), due,
                              tintedChip(status.label, status.color, u"status"_s, status.icon)};
    if (AssignmentKeeper::isNotSent(answered)) {
        QLabel *notSent = plainLabel(notSentText(), 13, QFont::Bold);
        notSent->setObjectName(u"notSent"_s);
        setTone(notSent, Tone::Accent);
        subtitle.append(notSent);
    }
    card->setHeader(
        cardHeader(m_scaffold, {.key = id,
                                .badge = circleBadge(typeIcon(answered.type), Colors::secondary),
                                .title = answered.name,
                                .subtitle = subtitle,
                                .menu = menu}));
    selectOnLongPress(card, m_scaffold, id);
    card->setBody([this, answered, now] { return buildBody(answered, now); });
}

QWidget *DownloadedAssignments::buildBody(const AnsweredAssignment &answered, const DateTime &)
{
    const QMap<QString, QString> info = getAnsweredInfo(answered);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(labelValueSection(
        u"Assignment Details"_s,
        {{u"Due Date"_s, DateFormat::format(dueOf(answered), u"EEEE, MMM d, yyyy")},
         {u"Due Time"_s, dueTime(answered)},
         {u"Type"_s, StringExtension::capitalize(answered.type)}},
        Colors::secondary));
    column->addWidget(
        labelValueSection(u"Your Progress"_s,
                          {{u"Questions Answered"_s, info.value(u"numberOfAnswers"_s) + u" / "_s +
                                                         info.value(u"numberOfQuestions"_s)},
                           {u"Total Marks"_s, info.value(u"marksAvailable"_s)}},
                          Colors::secondary));
    auto *start = new QPushButton(u"Start / Continue"_s, body);
    start->setObjectName(u"start"_s);
    start->setIcon(makeIcon(IconKind::PlayArrow, Colors::white, 18));
    start->setCursor(Qt::PointingHandCursor);
    start->setMinimumHeight(40);
    setActionLook(start, ActionFill::Secondary);
    connect(start, &QPushButton::clicked, this, [this, answered] { openAnswering(answered); });
    column->addWidget(start);
    return body;
}

void DownloadedAssignments::menuChosen(const AnsweredAssignment &answered, const QString &value)
{
    const DateTime now = m_setup.now();
    const qint64 left = now.usecsTo(dueOf(answered));
    if (value == u"details") {
        showAssignmentDetailsDialog(answered);
    } else if (value == u"delete") {
        if (left > 0) {
            deleteAssignment(answered);
        } else {
            SnackBarHelper::showSnackBar(
                this, u"Cannot delete an assignment that is past its due date."_s);
        }
    } else if (value == u"submit") {
        submit(answered, left < 0);
    }
}

void DownloadedAssignments::openAnswering(const AnsweredAssignment &answered)
{
    // The copy as its keeper holds it now: the answering pages save into it.
    const AnsweredAssignment current =
        m_keeper.answeringCopy(answered.assignmentId).value_or(answered);
    if (isEssay(current)) {
        pushNamedAndRebuild(Routes::takeAssigments, answered.assignmentId);
    } else {
        AnsweredAssignment sheet = current;
        sheet.assignmentId = answered.assignmentId;
        pushNamedAndRebuild(Routes::takeAssObj, QVariant::fromValue(sheet));
    }
}

QCoro::Task<> DownloadedAssignments::pushAndRebuild(QWidget *page)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        delete page;
        co_return;
    }
    QPointer<DownloadedAssignments> self(this);
    auto pushed = navigator->push(page);
    co_await std::move(pushed);
    if (self) {
        rebuild();
    }
}

QCoro::Task<> DownloadedAssignments::pushNamedAndRebuild(QString route, QVariant argument)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    QPointer<DownloadedAssignments> self(this);
    auto pushed = navigator->pushNamed(route, argument);
    co_await std::move(pushed);
    if (self) {
        rebuild();
    }
}

void DownloadedAssignments::showAssignmentDetailsDialog(const AnsweredAssignment &answered)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    const QMap<QString, QString> info = getAnsweredInfo(answered);
    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    const QList<std::pair<QString, QString>> rows{
        {u"Due Date:"_s,
         dueTime(answered) + u"  "_s + DateFormat::format(dueOf(answered), u"EEEE, MMM d, yyyy")},
        {u"Number of Questions:"_s, info.value(u"numberOfQuestions"_s)},
        {u"Total Marks Possible:"_s, info.value(u"marksAvailable"_s)},
        {u"Assignment Type:"_s, StringExtension::capitalize(answered.type)},
    };
    int line = 0;
    for (const auto &[label, value] : rows) {
        grid->addWidget(plainLabel(label, 14, QFont::Bold), line, 0);
        auto *shown = plainLabel(value, 14);
        shown->setObjectName(label);
        grid->addWidget(shown, line, 1);
        ++line;
    }
    auto *close = new QPushButton(u"Close"_s);
    close->setObjectName(u"Close"_s);
    QWidget *dialog = makeDialogCard(answered.name, body, {close}, u"assignmentDetails"_s);
    connect(close, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, QVariant()); });
    navigator->showDialog(dialog);
}

QCoro::Task<bool> DownloadedAssignments::confirmSubmit(AnsweredAssignment answered, bool isLate)
{
    const QMap<QString, QString> info = getAnsweredInfo(answered);
    const QString counts = u"You have answered "_s + info.value(u"numberOfAnswers"_s) +
                           u" out of "_s + info.value(u"numberOfQuestions"_s) +
                           u" questions. Are you sure you want to proceed?"_s;
    const QString text = isLate ? u"You are about to submit this assignment after the due date. "_s
                                : u"You are about to submit this assignment. "_s;
    auto asked = askChoice(this, isLate ? u"Submit Late?"_s : u"Submit Assignment?"_s,
                           text + counts, {u"Cancel"_s, u"Yes, Submit"_s}, true);
    const std::optional<int> choice = co_await std::move(asked);
    co_return choice == 1;
}

QCoro::Task<> DownloadedAssignments::submit(AnsweredAssignment answered, bool isLate)
{
    if (m_submitting) {
        qCInfo(lcDownloadedAssignments).noquote()
            << (isLate ? u"⚠️ Late submission already in progress"_s
                       : u"⚠️ Submission already in progress"_s);
        co_return;
    }
    // What the answering pages saved since this list was built is what goes.
    const QString id = answered.assignmentId;
    const std::optional<AnsweredAssignment> current = m_keeper.answeringCopy(id);
    if (!current) {
        rebuild();
        co_return;
    }
    QPointer<DownloadedAssignments> self(this);
    auto asked = confirmSubmit(*current, isLate);
    const bool confirmed = co_await std::move(asked);
    if (!self || !confirmed || m_submitting) {
        co_return;
    }
    // The overlay tells how far the send has gone: an answer sheet with pictures may take minutes.
    m_overlay->followSend(id);
    setSubmitting(true);
    // The keeper sends and keeps what becomes of it, whether or not this page is still open.
    QCoro::Task<OperationResult<>> sent = m_keeper.submit(id, isLate);
    const OperationResult<> result = co_await std::move(sent);
    if (!self) {
        co_return;
    }
    setSubmitting(false);
    if (!Navigator::isOpen(this)) {
        co_return;
    }
    SnackBarHelper::showSnackBar(this,
                                 result.success ? u"Submitted Successfully"_s : result.message);
    rebuild();
}

void DownloadedAssignments::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_overlay->setActive(submitting);
}

QCoro::Task<> DownloadedAssignments::deleteAssignment(AnsweredAssignment answered)
{
    QPointer<DownloadedAssignments> self(this);
    auto asked = askYesNo(this, QString(), u"Are you sure you want to delete this assignment"_s);
    const bool yes = co_await std::move(asked);
    if (!self || !yes) {
        co_return;
    }
    // Gone from the list at once; listed again should the store refuse the removal.
    QCoro::Task<StoreResult> removing = m_keeper.removeAnswering({answered.assignmentId});
    rebuild();
    const StoreResult removed = co_await std::move(removing);
    if (self && !removed) {
        rebuild();
    }
}

QCoro::Task<> DownloadedAssignments::confirmAndBulkDelete()
{
    QPointer<DownloadedAssignments> self(this);
    auto asked = confirmSelection(this, m_scaffold, u"Remove selected downloads?"_s,
                                  u"You're about to remove %1 assignment(s). This only removes "
                                  "local downloads."_s,
                                  u"Remove"_s);
    const std::optional<QStringList> ids = co_await std::move(asked);
    if (!self || !ids) {
        co_return;
    }
    const DateTime now = m_setup.now();
    int skipped = 0;
    // Every selected download, whether or not the search shows it now.
    QStringList removable;
    for (const AnsweredAssignment &answered : m_keeper.answeringCopies()) {
        if (!ids->contains(answered.assignmentId)) {
            continue;
        }
        if (now.usecsTo(dueOf(answered)) > 0) {
            removable.append(answered.assignmentId);
        } else {
            ++skipped;
        }
    }
    QCoro::Task<StoreResult> removing = m_keeper.removeAnswering(removable);
    finishBulkAction(this, m_scaffold, bulkRemovalMessage(ids->size(), skipped));
    const StoreResult removed = co_await std::move(removing);
    // Listed again should the store refuse the removal.
    if (self && !removed) {
        rebuild();
    }
}
