#include "lists/takentests.h"

#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "db_services/db_services.h"
#include "large_screens/review_and_preview/review_essay_list_page.h"
#include "lists/card_parts.h"
#include "lists/list_toolkit.h"
#include "marking/view_marked_essay_list.h"
#include "routes.h"
#include "services/attempt_keeper.h"
#include "utils/time_extensions.h"

#include "core/date_format.h"
#include "core/number_format.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTakenExams, "tundro.lists.taken_exams")

using namespace Qt::Literals::StringLiterals;

namespace {

using Page = TakenList<TakenExam>;
using Kind = TakenKind<TakenExam>;

const QString kTitle = u"TAKEN EXAMS"_s;

bool hasEssayAnswers(const TakenExam &exam)
{
    return exam.essayAnswers && !exam.essayAnswers->answers.isEmpty();
}

QString longDate(const DateTime &t)
{
    return DateFormat::format(t.toLocal(), u"EEEE, MMMM d, y h:mm a");
}

QColor colorOf(const TakenExam &exam, const DateTime &now)
{
    return Takentests::isReleased(exam, now) ? Colors::secondary : Colors::accent;
}

bool isLoadingFeedback(const Page &page, const TakenExam &exam)
{
    return page.isChecking(exam.examId.value_or(QString()));
}

// The exam status, the objective figures and, with essay answers, the essay part.
QList<Kind::Section> sectionsOf(const TakenExam &exam, const DateTime &now)
{
    const bool released = Takentests::isReleased(exam, now);
    const DateTime release = TakenExamTimeExtensions::objResultLocal(exam);
    const Takentests::Counts counts = Takentests::countsOf(exam);
    QList<std::pair<QString, QString>> status{
        {u"Status"_s, released ? u"Results Available"_s : u"Results Pending"_s},
        {u"Date Taken"_s, longDate(exam.daytaken)},
        {u"Results Available"_s, longDate(release)}};
    if (!released) {
        status.append({u"Time Until Results"_s, Takentests::formatCountdown(release, now)});
    }
    QList<std::pair<QString, QString>> objective{
        {u"Total Questions"_s, QString::number(counts.total)},
        {u"Questions Attempted"_s, QString::number(counts.attempted)},
        {u"Questions Skipped"_s, QString::number(counts.skipped)}};
    if (released) {
        objective.append({u"Score Achieved"_s, u"%1 / %2"_s.arg(exam.score).arg(counts.total)});
        objective.append({u"Percentage"_s, counts.percentage});
    }
    QList<Kind::Section> sections{{u"Exam Status"_s, status, colorOf(exam, now)},
                                  {u"Objective Questions"_s, objective, Colors::secondary}};
    if (exam.essayAnswers) {
        sections.append(
            {u"Essay Questions"_s,
             {{u"Essay Questions"_s, QString::number(exam.essayAnswers->answers.size())},
              {u"Feedback Status"_s,
               released ? u"Available for Review"_s : u"Pending Result Release"_s}},
             Colors::accent});
    }
    return sections;
}

// "Review Answers" of the menu: the review once released, else when it will be.
void reviewFromMenu(Page &page, const TakenExam &exam)
{
    if (Takentests::isReleased(exam, page.now())) {
        static_cast<Takentests &>(page).handleReviewNavigation(exam);
    } else {
        SnackBarHelper::showSnackBar(
            &page, u"Result cannot be viewed yet. Available from "_s +
                       DateFormat::format(TakenExamTimeExtensions::objResultLocal(exam),
                                          u"EEEE, MMMM d, y"));
    }
}

// "View Essay Feedback" of the menu: the lookup once released and while none runs.
void feedbackFromMenu(Page &page, const TakenExam &exam)
{
    if (!Takentests::isReleased(exam, page.now())) {
        SnackBarHelper::showSnackBar(&page, u"Essay feedback unlocks with objective result"_s);
    } else if (!page.isChecking()) {
        page.checkMarking(exam);
    }
}

Kind takenExamsKind(const TakentestsSetup &setup)
{
    Kind kind;
    kind.title = kTitle;
    kind.searchHint = u"Search by exam name, student, or score..."_s;
    // Each record with its key in the store (its exam id).
    kind.load = [] {
        return DbTakenexamService().entries();
    };
    kind.id = [](const TakenExam &exam) {
        return exam.examId;
    };
    kind.matches = &Takentests::examMatchesSearch;
    kind.sorts = {{u"Sort by Date"_s,
                   [](const TakenExam &a, const TakenExam &b) {
                       return a.daytaken > b.daytaken;
                   }},
                  {u"Sort by Score"_s, [](const TakenExam &a, const TakenExam &b) {
                       return a.score > b.score;
                   }}};

    kind.emptyTitle = kTitle;
    kind.emptyLine = u"No Exams Taken Yet"_s;
    kind.emptyButton = u"Take Exam"_s;
    kind.start = [](Navigator &navigator, QWidget *page) {
        navigator.replaceRouteNamed(page, Routes::downloadedTests);
    };
    kind.noResultsPrefix = u"No taken exams found for "_s;

    kind.color = &colorOf;
    kind.badge = [](const TakenExam &exam, const DateTime &now) {
        return Takentests::isReleased(exam, now) ? IconKind::CheckCircle : IconKind::Lock;
    };
    kind.name = [](const TakenExam &exam) {
        return exam.examName;
    };
    kind.titleTooltip = false;
    kind.subtitle = [](const TakenExam &exam, const QColor &, const DateTime &now) {
        const bool released = Takentests::isReleased(exam, now);
        auto *chip = plainLabel(released ? u"Score: "_s + QString::number(exam.score)
                                         : Takentests::formatCountdown(
                                               TakenExamTimeExtensions::objResultLocal(exam), now),
                                12, QFont::Bold);
        chip->setObjectName(u"chip"_s);
        setTone(chip, released ? Tone::Secondary : Tone::Accent);
        chip->setContentsMargins(8, 2, 8, 2);
        return QList<QWidget *>{plainLabel(exam.studentName, 13), chip};
    };
    kind.menuTooltip = u"Exam menu"_s;
    kind.menuName = u"examMenu"_s;
    kind.menu = {
        {[](const Page &, const TakenExam &exam, const DateTime &now) {
             return Takentests::isReleased(exam, now) ? u"Review Answers"_s : u"Review Locked"_s;
         },
         {},
         &reviewFromMenu},
        {[](const Page &page, const TakenExam &exam, const DateTime &) {
             return isLoadingFeedback(page, exam) ? u"Loading..."_s : u"View Essay Feedback"_s;
         },
         [](const Page &, const TakenExam &exam, const DateTime &) {
             return exam.essayAnswers.has_value();
         },
         &feedbackFromMenu},
        {[](const Page &, const TakenExam &, const DateTime &) { return u"Delete Record"_s; },
         {},
         [](Page &page, const TakenExam &exam) {
             page.deleteItem(exam);
         }}};
    kind.sections = [](const Page &, const TakenExam &exam, const DateTime &now) {
        return sectionsOf(exam, now);
    };
    const auto released = [](const Page &, const TakenExam &exam, const DateTime &now) {
        return Takentests::isReleased(exam, now);
    };
    kind.buttons = {
        {.name = u"review"_s,
         .label =
             [](const Page &, const TakenExam &exam, const DateTime &now) {
                 if (!Takentests::isReleased(exam, now)) {
                     return u"Review Locked"_s;
                 }
                 const bool objectiveAnswers = !exam.answers.isEmpty();
                 return objectiveAnswers && hasEssayAnswers(exam) ? u"Review Answers"_s
                        : hasEssayAnswers(exam)                   ? u"Review Essay"_s
                                                                  : u"Review Objective"_s;
             },
         .shown = {},
         .enabled = released,
         .filled = true,
         .icon = {},
         .pointingCursor = false,
         .selectsWhileSelecting = false,
         .act =
             [](Page &page, const TakenExam &exam) {
                 static_cast<Takentests &>(page).handleReviewNavigation(exam);
             }},
        // Outlined on white: its caption never takes the colour of a fill behind it.
        {.name = u"essayFeedback"_s,
         .label =
             [](const Page &page, const TakenExam &exam, const DateTime &) {
                 return isLoadingFeedback(page, exam) ? u"Loading..."_s : u"Essay Feedback"_s;
             },
         .shown = [](const Page &, const TakenExam &exam,
                     const DateTime &) { return exam.essayAnswers.has_value(); },
         .enabled =
             [](const Page &page, const TakenExam &exam, const DateTime &now) {
                 return Takentests::isReleased(exam, now) && !isLoadingFeedback(page, exam);
             },
         .filled = false,
         .icon = {},
         .pointingCursor = false,
         .selectsWhileSelecting = false,
         .act =
             [](Page &page, const TakenExam &exam) {
                 page.checkMarking(exam);
             }}};

    kind.marking = {.table = u"visible_submissions"_s,
                    .idColumn = u"exam_id"_s,
                    .flagColumn = u"essay_is_marked"_s,
                    .column = u"marked_essay"_s,
                    .held = {},
                    .notHeld = {},
                    .oneAtATime = false,
                    .read =
                        [](const QVariantMap &column) {
                            return QVariant::fromValue(MarkedEssay::fromMap(column));
                        },
                    .open =
                        [make = setup.makeMarkedEssayViewer](Page &page, const QVariant &marking) {
                            const auto essay = marking.value<MarkedEssay>();
                            page.openPage(make ? make(essay) : new ViewMarkedEssayList(essay));
                        },
                    .unreachable = u"Could not check the essay feedback: "_s,
                    .notMarked = u"Essay not marked yet"_s,
                    .unreadableLog = u"A marked essay could not be read:"_s,
                    .failedLog = u"Essay feedback lookup failed:"_s};
    kind.log = &lcTakenExams;

    kind.remove = [](QStringList ids) {
        return AttemptKeeper::instance().forgetTaken(std::move(ids));
    };
    kind.deleteText = u"Are you sure you want to delete this exam?"_s;
    kind.bulkTitle = u"Delete selected records?"_s;
    kind.bulkText = u"This will remove %1 taken exam record(s) from this device."_s;
    kind.bulkDone = u"Deleted %1 record(s)"_s;
    return kind;
}

} // namespace

Takentests::Takentests(QWidget *parent)
    : Takentests(TakentestsSetup{}, parent)
{}

Takentests::Takentests(TakentestsSetup setup, QWidget *parent)
    : TakenList(takenExamsKind(setup), setup.now, setup.timers, parent)
{}

Takentests::~Takentests() = default;

Takentests::Counts Takentests::countsOf(const TakenExam &exam)
{
    Counts counts;
    for (const Answer &answer : exam.answers) {
        if (!isNormalEntry(answer.question.type)) {
            continue;
        }
        ++counts.total;
        if (answer.isanswered) {
            ++counts.attempted;
        }
    }
    counts.skipped = counts.total - counts.attempted;
    counts.percentage =
        counts.total == 0
            ? u"N/A"_s
            : NumberFormat::fixed(double(exam.score) / double(counts.total) * 100, 1) + u'%';
    return counts;
}

bool Takentests::isReleased(const TakenExam &exam, const DateTime &now)
{
    return now > TakenExamTimeExtensions::objResultLocal(exam);
}

QString Takentests::formatCountdown(const DateTime &release, const DateTime &now)
{
    const qint64 usecs = now.usecsTo(release);
    if (usecs / 1'000'000 <= 0) {
        return u"Available now"_s;
    }
    const qint64 hours = usecs / 3'600'000'000;
    if (hours >= 24) {
        const qint64 days = hours / 24;
        return u"Available in %1 day%2"_s.arg(days).arg(days == 1 ? u""_s : u"s"_s);
    }
    return u"Available in %1 hour%2"_s.arg(hours).arg(hours == 1 ? u""_s : u"s"_s);
}

bool Takentests::examMatchesSearch(const TakenExam &exam, const QString &query)
{
    return matchesSearch(query,
                         {exam.examName, exam.studentName, QString::number(exam.score),
                          DateFormat::format(exam.daytaken.toLocal(), u"EEE, MMM d, y h:mm a")});
}

QCoro::Task<> Takentests::handleReviewNavigation(TakenExam exam)
{
    const bool objective = !exam.answers.isEmpty();
    const bool essay = hasEssayAnswers(exam);
    QPointer<Takentests> self(this);
    if (objective && essay) {
        auto asked = askChoice(this, u"Choose what to review"_s,
                               u"This exam contains both objective and essay sections."_s,
                               {u"Review Objective"_s, u"Review Essay"_s}, true);
        const std::optional<int> choice = co_await std::move(asked);
        if (!self || !choice) {
            co_return;
        }
        if (*choice == 1) {
            openPage(new ReviewEssayListPage(exam.essayAnswers->answers));
            co_return;
        }
    } else if (essay) {
        openPage(new ReviewEssayListPage(exam.essayAnswers->answers));
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->pushNamed(Routes::reviewTest, QVariant::fromValue(exam.answers));
    }
}
