#include "assignments/assignment_lists/taken_assignments.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/snack_bar_helper.h"
#include "lists/card_parts.h"
#include "lists/list_toolkit.h"
#include "routes.h"
#include "services/assignment_keeper.h"
#include "utils/string_extension.h"
#include "utils/time_extensions.h"

#include "core/date_format.h"
#include "core/number_format.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcTakenAssignments, "tundro.assignments.taken")

using namespace Qt::Literals::StringLiterals;

namespace {

using Page = TakenList<AnsweredAssignment>;
using Kind = TakenKind<AnsweredAssignment>;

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

// The card's "Status": when the answers can be reviewed.
QString statusText(const AnsweredAssignment &answered, const DateTime &now)
{
    if (isPastDue(answered, now)) {
        return u"Past Due Date - Review Available"_s;
    }
    // An essay's answers open at any time; only an objective review waits for the due date.
    return hasEssayAnswers(answered) ? u"Review Available"_s : u"Review Available After Due Date"_s;
}

// The card's "Feedback Status" of an essay: what this page's last score check found.
QString feedbackText(const Page &page, const QString &assignmentId)
{
    const std::optional<bool> found = page.checked(assignmentId);
    if (!found) {
        return u"Check server for marking status"_s;
    }
    return *found ? u"Marked"_s : u"Not marked yet"_s;
}

QString checkScoreLabel(const Page &page, const AnsweredAssignment &answered)
{
    return page.isChecking(answered.assignmentId) ? u"Checking..."_s : u"Check Score"_s;
}

// The details, then the objective figures or the essay part.
QList<Kind::Section> sectionsOf(const Page &page, const AnsweredAssignment &answered,
                                const DateTime &now)
{
    const std::optional<DateTime> submitted =
        AnsweredAssignmentTimeExtensions::submittedAtLocal(answered);
    QList<Kind::Section> sections{
        {u"Assignment Details"_s,
         {{u"Type"_s, StringExtension::capitalize(answered.type) + u" Assignment"_s},
          {u"Student"_s, answered.studentName},
          {u"Submitted On"_s, submitted ? longDate(*submitted) : u"Not Available"_s},
          {u"Due Date"_s, longDate(AnsweredAssignmentTimeExtensions::dueDateLocal(answered))},
          {u"Status"_s, statusText(answered, now)}},
         tileColor(answered)}};
    if (hasObjectiveAnswers(answered)) {
        const TakenAssignments::Performance figures = TakenAssignments::performanceOf(answered);
        QList<std::pair<QString, QString>> rows{
            {u"Total Questions"_s, QString::number(figures.total)},
            {u"Score Achieved"_s,
             figures.score ? QString::number(*figures.score) : u"Not Available"_s}};
        if (figures.score) {
            rows.append({u"Percentage"_s, figures.percentage});
        }
        sections.append({u"Performance"_s, rows, Colors::secondary});
    } else if (hasEssayAnswers(answered)) {
        sections.append({u"Essay Information"_s,
                         {{u"Essay Questions"_s, QString::number(answered.essayAnswers->size())},
                          {u"Feedback Status"_s, feedbackText(page, answered.assignmentId)}},
                         Colors::accent});
    }
    return sections;
}

void reviewAnswers(Page &page, const AnsweredAssignment &answered)
{
    static_cast<TakenAssignments &>(page).review(answered);
}

Kind takenAssignmentsKind(const TakenAssignmentsSetup &setup)
{
    const auto keeper = std::make_shared<AssignmentKeeper>();
    Kind kind;
    kind.title = u"REVIEW SUBMITTED ASSIGNMENTS"_s;
    kind.searchHint = u"Search assignments by name, type, or student..."_s;
    kind.load = [keeper] {
        QList<std::pair<QString, AnsweredAssignment>> all;
        for (AnsweredAssignment &answered : keeper->sentCopies()) {
            all.append({DownloadedAssignments::keyOf(answered), std::move(answered)});
        }
        return all;
    };
    kind.id = [](const AnsweredAssignment &answered) {
        return std::optional<QString>(answered.assignmentId);
    };
    kind.matches = &TakenAssignments::assignmentMatchesSearch;

    kind.emptyTitle = u"Review Assignments"_s;
    kind.emptyLine = u"No Assignments taken yet"_s;
    kind.emptyButton = u"Take Assignment"_s;
    kind.start = [](Navigator &navigator, QWidget *) {
        navigator.push(new DownloadedAssignments);
    };
    kind.noResultsPrefix = u"No assignments found for "_s;

    kind.color = [](const AnsweredAssignment &answered, const DateTime &) {
        return tileColor(answered);
    };
    kind.badge = [](const AnsweredAssignment &answered, const DateTime &) {
        return isEssay(answered) ? IconKind::EditDocument : IconKind::Quiz;
    };
    kind.name = [](const AnsweredAssignment &answered) {
        return answered.name;
    };
    kind.subtitle = [](const AnsweredAssignment &answered, const QColor &color, const DateTime &) {
        auto *student = plainLabel(answered.studentName, 13);
        student->setText(
            student->fontMetrics().elidedText(answered.studentName, Qt::ElideRight, 240));
        return QList<QWidget *>{
            smallIcon(IconKind::Person), student,
            tintedChip(StringExtension::capitalize(answered.type), color, u"type"_s)};
    };
    kind.menuTooltip = u"Assignment menu"_s;
    kind.menuName = u"assignmentMenu"_s;
    const auto essay = [](const Page &, const AnsweredAssignment &answered, const DateTime &) {
        return isEssay(answered);
    };
    kind.menu = {{[](const Page &, const AnsweredAssignment &, const DateTime &) {
                      return u"Review Answers"_s;
                  },
                  {},
                  &reviewAnswers},
                 {[](const Page &page, const AnsweredAssignment &answered, const DateTime &) {
                      return checkScoreLabel(page, answered);
                  },
                  essay,
                  [](Page &page, const AnsweredAssignment &answered) {
                      // The button is disabled meanwhile; the menu only skips.
                      if (!page.isChecking(answered.assignmentId)) {
                          page.checkMarking(answered);
                      }
                  }},
                 {[](const Page &, const AnsweredAssignment &, const DateTime &) {
                      return u"Delete Record"_s;
                  },
                  {},
                  [](Page &page, const AnsweredAssignment &answered) {
                      page.deleteItem(answered);
                  }}};
    kind.sections = &sectionsOf;
    kind.buttons = {
        {.name = u"review"_s,
         .label = [](const Page &, const AnsweredAssignment &,
                     const DateTime &) { return u"Review Answers"_s; },
         .shown = {},
         .enabled = {},
         .filled = true,
         .icon = [](const Page &, const AnsweredAssignment &) { return IconKind::Visibility; },
         .pointingCursor = true,
         .selectsWhileSelecting = true,
         .act = &reviewAnswers},
        {.name = u"checkScore"_s,
         .label = [](const Page &page, const AnsweredAssignment &answered,
                     const DateTime &) { return checkScoreLabel(page, answered); },
         .shown =
             [](const Page &page, const AnsweredAssignment &answered, const DateTime &) {
                 return isEssay(answered) && !page.scaffold()->selection().isSelecting();
             },
         .enabled = [](const Page &page, const AnsweredAssignment &answered,
                       const DateTime &) { return !page.isChecking(answered.assignmentId); },
         .filled = false,
         .icon =
             [](const Page &page, const AnsweredAssignment &answered) {
                 return page.isChecking(answered.assignmentId) ? IconKind::Timer : IconKind::Star;
             },
         .pointingCursor = true,
         .act =
             [](Page &page, const AnsweredAssignment &answered) {
                 page.checkMarking(answered);
             }}};
    kind.packButtons = true;

    kind.topBarUsableWhileBusy = true;
    kind.marking = {
        .table = u"visible_assignment_submissions"_s,
        .idColumn = u"assignment_id"_s,
        .flagColumn = u"is_marked"_s,
        .column = u"marked_assignment"_s,
        .held = [keeper](const QString &id) { return keeper->sentCopy(id).has_value(); },
        .notHeld = u"Assignment not found"_s,
        .oneAtATime = true,
        .read =
            [](const QVariantMap &column) {
                return QVariant::fromValue(MarkedAssignment::fromMap(column));
            },
        .open =
            [make = setup.makeMarkedView](Page &page, const QVariant &marking) {
                Navigator *navigator = Navigator::of(&page);
                if (!navigator) {
                    return;
                }
                const auto marked = marking.value<MarkedAssignment>();
                if (!make) {
                    navigator->pushNamed(Routes::viewMarkedAssignmentList,
                                         QVariant::fromValue(marked));
                } else if (QWidget *view = make(marked)) {
                    navigator->push(view);
                }
            },
        .unreachable = u"Could not check the score: "_s,
        .notMarked = u"Assignment not marked yet"_s,
        .unreadableLog = u"A marked assignment could not be read:"_s,
        .failedLog = u"The score check failed:"_s};
    kind.log = &lcTakenAssignments;

    kind.remove = [keeper](QStringList ids) {
        return keeper->removeSent(std::move(ids));
    };
    kind.deleteTitle = [](const AnsweredAssignment &answered) -> QString {
        return u"Are you sure you want to delete this "_s +
               StringExtension::capitalize(answered.type) + u" assignment?"_s;
    };
    kind.bulkTitle = u"Delete selected records?"_s;
    kind.bulkText = u"This removes %1 submitted assignment record(s)."_s;
    kind.bulkDone = u"Deleted %1 record(s)"_s;
    return kind;
}

} // namespace

TakenAssignments::TakenAssignments(QWidget *parent)
    : TakenAssignments(TakenAssignmentsSetup{}, parent)
{}

TakenAssignments::TakenAssignments(TakenAssignmentsSetup setup, QWidget *parent)
    : TakenList(takenAssignmentsKind(setup), setup.now, setup.timers, parent)
{}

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
    if (!isPastDue(answered, now())) {
        SnackBarHelper::showSnackBarDirect(this, u"You can only review after the due date"_s,
                                           std::chrono::seconds(2));
        return;
    }
    navigator->pushNamed(Routes::reviewObjAssignment, QVariant::fromValue(answered));
}
