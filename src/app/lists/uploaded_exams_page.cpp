#include "lists/uploaded_exams_page.h"

#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "large_screens/review_and_preview/p_preview_essay_list.h"
#include "lists/list_state.h"
#include "lists/view_submissions_page.h"
#include "providers/copy_slots.h"
#include "routes.h"
#include "utils/time_extensions.h"

#include "core/date_format.h"
#include "ui/navigator.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using Page = UploadedList<Exam>;

const QString startPattern = u"MMM d, y h:mm a"_s;

QString createdText(const Exam &exam)
{
    return DateFormat::format(RecordTime::toLocal(exam.createdAt), u"MMM d, y");
}

// A row of the list or the whole row, read as the exam record reads it.
Exam examFromRow(const QVariantMap &stored)
{
    QVariantMap row = stored;
    if (!row.contains(u"questions"_s)) {
        row.insert(u"questions"_s, QVariantList{});
    }
    return Exam::fromMap(row);
}

// Live from its start (exclusive) to its end (exclusive); past from its end on.
UploadedStatus statusAt(const Exam &exam, const DateTime &now)
{
    if (!(now > ExamTimeExtensions::startLocal(exam))) {
        return UploadedStatus::Upcoming;
    }
    return now < ExamTimeExtensions::endLocal(exam) ? UploadedStatus::Live : UploadedStatus::Past;
}

const UploadedReview<Exam> objectiveReview{
    u"Failed to load exam details"_s, [](Navigator &navigator, const Exam &whole) {
        if (whole.questions.isEmpty()) {
            return u"No objective questions found"_s;
        }
        navigator.pushNamed(Routes::preview, QVariant::fromValue(whole.questions));
        return QString();
    }};

const UploadedReview<Exam> essayReview{
    u"Failed to load essay details"_s, [](Navigator &navigator, const Exam &whole) {
        if (!whole.essay) {
            return u"No essay questions found"_s;
        }
        navigator.push(new PPreviewEssayList(whole.essay->questions));
        return QString();
    }};

void copyToSlot(QWidget *page, const Exam &exam)
{
    copiedExam() = exam;
    SnackBarHelper::showSnackBar(page, u"Exam copied successfully"_s);
}

UploadedKind<Exam> uploadedExamsKind()
{
    UploadedKind<Exam> kind;
    kind.title = u"UPLOADED EXAMS"_s;
    kind.searchHint = u"Search by exam name, date, or status..."_s;
    kind.tileHeight = 92;
    kind.hidePastTip = u"Hide Past Exams"_s;
    kind.showPastTip = u"Show Past Exams"_s;

    // The summary columns: no questions and no essay.
    kind.fetch = [] {
        return fetchOwnRecords<Exam>(u"exams"_s,
                                     u"id, name, duration, start_date, latest_time, created_at, "
                                     "pin, type, shuffle, has_essay, obj_result, access_key, "
                                     "access_password, revoked, enable_face_monitor"_s,
                                     u"start_date"_s, std::chrono::seconds(25), examFromRow);
    };
    kind.loadFailure = u"Failed to load exams. Check your internet connection"_s;
    kind.fetchWhole = [](QString id) {
        return fetchWholeRecord<Exam>(u"exams"_s, std::move(id), std::chrono::seconds(10),
                                      examFromRow);
    };
    kind.table = u"exams"_s;

    kind.emptyLine = u"No Exams Uploaded Yet"_s;
    kind.emptyButton = u"Create Exam"_s;
    kind.create = [](Navigator &navigator, QWidget *page) {
        navigator.replaceRouteNamed(page, Routes::createExam);
    };
    kind.noResultsPrefix = u"No uploaded exams found for "_s;

    kind.status = statusAt;
    // The name, the start or the creation date, or, for a live exam, the word "live".
    kind.matches = [](const Exam &exam, const QString &query, UploadedStatus status) {
        return matchesSearch(query,
                             {exam.name, ExamTimeExtensions::formatStartDate(exam, startPattern),
                              createdText(exam)}) ||
               (status == UploadedStatus::Live && u"live"_s.contains(query.toLower()));
    };
    kind.subtitle = [](const Exam &exam, UploadedStatus) -> QString {
        return u"Start: "_s + ExamTimeExtensions::formatStartDate(exam, startPattern) +
               u"\nModified: "_s + createdText(exam);
    };
    kind.upcomingColor = Colors::accent;
    kind.upcomingColor.setAlphaF(0.7f);
    kind.liveColor = Colors::secondary;
    kind.pastColor = Colors::disabled;
    kind.liveBadge = u"LIVE"_s;

    const auto started = [](const Exam &, UploadedStatus status) {
        return status != UploadedStatus::Upcoming;
    };
    kind.tap = &Page::viewSubmissions;
    // The rows carry no questions: "Review Obj" is offered for every exam and finds out when it
    // loads the exam.
    kind.menu = {
        {u"Review Obj"_s,
         {},
         [](Page &page, const Exam &exam) {
             page.review(exam, objectiveReview);
         }},
        {u"Review Essay"_s, [](const Exam &exam, UploadedStatus) { return exam.hasEssay; },
         [](Page &page, const Exam &exam) {
             page.review(exam, essayReview);
         }},
        {u"Copy"_s,
         {},
         [](Page &page, const Exam &exam) {
             copyToSlot(&page, exam);
         }},
        {u"View access info"_s, {}, &Page::viewAccessInfo},
        {u"View Submissions"_s, started, &Page::viewSubmissions},
        {u"Remove from Upload"_s, std::not_fn(started), &Page::removeFromUpload},
    };

    kind.submissions = [](Navigator &navigator, const Exam &exam) {
        navigator.push(new ViewSubmissionsPage(exam.id.value_or(QString()), exam.name));
    };
    kind.accessRows = [](const Exam &exam) {
        return QList<std::pair<QString, QString>>{{u"Access Key"_s, exam.accessKey},
                                                  {u"Access Password"_s, exam.accessPassword},
                                                  {u"Exam PIN"_s, exam.pin}};
    };
    kind.removal.question = u"Are you sure you want to remove this exam from upload?"_s;
    kind.removal.removed = u"Exam removed from upload, tell your students"_s;
    kind.removal.takeBack = UploadedRemoval<Exam>::TakeBack{
        .store = [] { return DbExamService().store(); },
        .key = [](const Exam &whole) { return whole.name; },
        .madeCopy =
            [](Exam whole) {
                whole.type = ExamOrigin::madeByUser;
                whole.isComplete = true;
                return whole;
            },
        .notSaved = u"The exam could not be saved to My Exams, so it stays uploaded: "_s,
        .copyKept = u". The exam is still uploaded; a copy is in My Exams."_s,
    };
    return kind;
}

} // namespace

UploadedExamsPage::UploadedExamsPage(QWidget *parent)
    : UploadedExamsPage(localNow, qtScreenTimers(), parent)
{}

UploadedExamsPage::UploadedExamsPage(LocalClock now, ScreenTimerFactory timers, QWidget *parent)
    : UploadedList(uploadedExamsKind(), std::move(now), std::move(timers), parent)
{}

UploadedExamsPage::~UploadedExamsPage() = default;

QCoro::Task<> UploadedExamsPage::reviewExam(Exam exam)
{
    return review(std::move(exam), objectiveReview);
}

QCoro::Task<> UploadedExamsPage::reviewEssay(Exam exam)
{
    return review(std::move(exam), essayReview);
}

void UploadedExamsPage::copyExam(const Exam &exam)
{
    copyToSlot(this, exam);
}
