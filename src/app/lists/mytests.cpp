#include "lists/mytests.h"

#include "constants/colors.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "large_screens/review_and_preview/p_preview_essay_list.h"
#include "lists/list_toolkit.h"
#include "providers/copy_slots.h"
#include "routes.h"
#include "supabase_service/exam_operations.h"
#include "utils/time_extensions.h"

#include "core/date_format.h"
#include "ui/navigator.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMadeExams, "tundro.lists.made_exams")

using namespace Qt::Literals::StringLiterals;

namespace {

using Page = MadeList<Exam>;

constexpr qint64 uploadLeadSecs = 3600;
const QString startPattern = u"EEE, MMM d, y"_s;

bool hasEssayQuestions(const Exam &exam)
{
    return exam.essay && !exam.essay->questions.isEmpty();
}

bool modifiedFirst(const Exam &a, const Exam &b)
{
    return a.createdAt > b.createdAt;
}

// QString's order compares UTF-16 code units: every capital before every small letter.
bool byName(const Exam &a, const Exam &b)
{
    return a.name < b.name;
}

Mytests &page(Page &list)
{
    return static_cast<Mytests &>(list);
}

void copyEssayOf(Page &list, const Exam &exam)
{
    if (!exam.essay) {
        SnackBarHelper::showSnackBar(&list, u"No Essay Available"_s);
    } else {
        page(list).copyEssay(*exam.essay);
    }
}

} // namespace

MadeKind<Exam> Mytests::madeKind()
{
    MadeKind<Exam> kind;
    kind.title = u"MY EXAMS"_s;
    kind.searchHint = u"Search exams by name, type, or date..."_s;
    kind.store = [] {
        return DbExamService().store();
    };
    kind.followStore = true;
    kind.remove = [](QString name) {
        return DbExamService().deleteKey(name);
    };
    kind.log = lcMadeExams;

    kind.emptyLine = u"No Exams Created Yet"_s;
    kind.emptyButton = u"Create Exam"_s;
    kind.create = [](Navigator &navigator, QWidget *list) {
        navigator.replaceRouteNamed(list, Routes::createExam);
    };
    kind.noResultsPrefix = u"No exams found for "_s;

    kind.matches = &Mytests::examMatchesSearch;
    kind.sorts = {{u"Sort by Last Modified"_s, modifiedFirst}, {u"Sort by Name"_s, byName}};
    kind.subtitle = &Mytests::subtitle;
    kind.ready = isExamReady;
    kind.readyColor = Colors::secondary;
    kind.unreadyColor = Colors::accent;
    kind.unreadyColor.setAlphaF(0.7f);
    kind.tap = [](Page &list, const Exam &exam) {
        page(list).showChooser(exam);
    };

    const auto withEssay = [](const Exam &exam) {
        return exam.hasEssay;
    };
    kind.menu = {
        {u"Upload"_s,
         {},
         [](Page &list, const Exam &exam) {
             page(list).upload(exam);
         }},
        {u"Remove essay"_s, withEssay,
         [](Page &list, const Exam &exam) {
             page(list).removeessay(exam);
         }},
        {u"Add essay"_s, std::not_fn(withEssay),
         [](Page &list, const Exam &exam) {
             page(list).addessay(exam);
         }},
        {u"Copy"_s,
         {},
         [](Page &list, const Exam &exam) {
             page(list).copy(exam);
         }},
        {u"Copy Essay"_s, {}, copyEssayOf},
        {u"View/Edit"_s,
         {},
         [](Page &list, const Exam &exam) {
             page(list).viewEdit(exam);
         }},
        {u"View/Edit Essay"_s,
         {},
         [](Page &list, const Exam &exam) {
             page(list).viewEditEssay(exam);
         }},
        {u"Delete"_s, {}, &Page::deleteItem},
    };

    kind.deleteTitle = u"Are you sure you want to delete this exam"_s;
    kind.bulkTitle = u"Delete selected exams?"_s;
    kind.bulkText = u"You're about to remove %1 exam(s). They can be restored from Recycle Bin."_s;
    kind.bulkDone = u"Deleted %1 exam(s)"_s;
    return kind;
}

Mytests::Mytests(QWidget *parent)
    : Mytests(localNow, qtScreenTimers(), parent)
{}

Mytests::Mytests(LocalClock now, ScreenTimerFactory timers, QWidget *parent)
    : MadeList(madeKind(), std::move(now), std::move(timers), parent)
{
    settleUploadsUnderWay();
}

Mytests::~Mytests() = default;

QString Mytests::subtitle(const Exam &exam)
{
    QString text = u"Starts: "_s + ExamTimeExtensions::formatStartDate(exam, startPattern) +
                   u" | "_s + typeLabel(exam);
    if (exam.id) {
        text += u" | Uploaded"_s;
    }
    return text;
}

QCoro::Task<> Mytests::settleUploadsUnderWay()
{
    QList<Exam> underWay;
    for (auto &[name, exam] : DbExamService().entries()) {
        if (uploadUnderWay(exam)) {
            underWay.append(std::move(exam));
        }
    }
    // The answers change the store, which the page follows: it needs nothing of its own.
    for (Exam &exam : underWay) {
        const QString name = exam.name;
        QCoro::Task<UploadCheck> asking = checkUploadUnderWay(std::move(exam));
        const UploadCheck checked = co_await std::move(asking);
        qCInfo(lcMadeExams).noquote() << "The upload of" << name << "that was on its way:"
                                      << (checked == UploadCheck::Online      ? "online"
                                          : checked == UploadCheck::NotOnline ? "not online"
                                                                              : "unknown");
    }
}

QString Mytests::typeLabel(const Exam &exam)
{
    const bool objective = !exam.questions.isEmpty();
    const bool essay = exam.essay.has_value();
    if (objective) {
        return essay ? u"Objective and Essay Exam"_s : u"Objective Only Exam"_s;
    }
    return essay ? u"Essay Only Exam"_s : u"....."_s;
}

bool Mytests::examMatchesSearch(const Exam &exam, const QString &query)
{
    if (query.isEmpty()) {
        return true;
    }
    return matchesSearch(
        query, {exam.name, typeLabel(exam), ExamTimeExtensions::formatStartDate(exam, startPattern),
                DateFormat::format(RecordTime::toLocal(exam.createdAt), u"MMM d, y")});
}

QList<Exam> Mytests::filterExams(QList<Exam> exams, const QString &query, SortKey key)
{
    exams.removeIf([&query](const Exam &exam) { return !examMatchesSearch(exam, query); });
    std::stable_sort(exams.begin(), exams.end(), key == SortKey::Modified ? modifiedFirst : byName);
    return exams;
}

QCoro::Task<> Mytests::showChooser(Exam exam)
{
    enum class Choice { PreviewObjective, EditObjective, PreviewEssay, EditEssay };
    QList<QString> labels;
    QList<Choice> choices;
    if (!exam.questions.isEmpty()) {
        labels << u"Preview Objective"_s << u"Edit Objective"_s;
        choices << Choice::PreviewObjective << Choice::EditObjective;
    }
    if (hasEssayQuestions(exam)) {
        labels << u"Preview Essay"_s << u"Edit Essay"_s;
        choices << Choice::PreviewEssay << Choice::EditEssay;
    }
    QPointer<Mytests> self(this);
    auto asked = chooseAction(this, u"CHOOSE ONE"_s, labels);
    const std::optional<int> chosen = co_await std::move(asked);
    if (!self || !Navigator::isOpen(this) || !chosen) {
        co_return;
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    switch (choices.value(*chosen)) {
    case Choice::PreviewObjective:
        navigator->pushNamed(Routes::preview, QVariant::fromValue(exam.questions));
        break;
    case Choice::EditObjective:
        navigator->pushNamed(Routes::createQuestions, QVariant::fromValue(exam));
        break;
    case Choice::PreviewEssay:
        navigator->push(new PPreviewEssayList(exam.essay->questions));
        break;
    case Choice::EditEssay:
        navigator->pushNamed(Routes::createEssayQuestions, QVariant::fromValue(exam));
        break;
    }
}

void Mytests::upload(const Exam &exam)
{
    if (ExamTimeExtensions::startLocal(exam) <= now()().addSecs(uploadLeadSecs)) {
        SnackBarHelper::showSnackBar(
            this, u"The exam start date is too close. Set start date at least 1 hour from now"_s);
        return;
    }
    if (!isExamReady(exam)) {
        SnackBarHelper::showSnackBar(this, u"Exam is not complete"_s);
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::uploadExam, QVariant::fromValue(exam));
    }
}

QCoro::Task<> Mytests::addessay(Exam exam)
{
    QPointer<Mytests> self(this);
    auto asked = askYesNo(this, u"Add essay to this exam?"_s);
    const bool yes = co_await std::move(asked);
    if (!self || !Navigator::isOpen(this) || !yes) {
        co_return;
    }
    // The exam as the store holds it now: another screen may have changed it meanwhile.
    const std::optional<Exam> stored = DbExamService().get(exam.name);
    if (!stored) {
        rebuild();
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->pushNamed(Routes::createEssay, QVariant::fromValue(*stored));
    }
}

QCoro::Task<> Mytests::removeessay(Exam exam)
{
    if (exam.questions.isEmpty()) {
        SnackBarHelper::showSnackBar(this, u"You cant perform this action for essay only examss"_s);
        co_return;
    }
    QPointer<Mytests> self(this);
    auto asked = askYesNo(this, u"Remove essay from this exam?"_s);
    const bool yes = co_await std::move(asked);
    if (!self || !Navigator::isOpen(this) || !yes) {
        co_return;
    }
    DbExamService service;
    std::optional<Exam> stored = service.get(exam.name);
    if (!stored) {
        rebuild();
        co_return;
    }
    stored->hasEssay = false;
    stored->essay.reset();
    auto written = service.add(exam.name, *stored);
    rebuild();
    const StoreResult result = co_await std::move(written);
    if (!result.ok()) {
        qCWarning(lcMadeExams) << "Removing the essay of" << exam.name
                               << "was not saved:" << result.error;
    }
}

void Mytests::copy(const Exam &exam)
{
    copiedExam() = exam;
    SnackBarHelper::showSnackBar(this, u"Exam copied successfuly"_s);
}

void Mytests::copyEssay(const Essay &essay)
{
    copiedEssay() = essay;
    SnackBarHelper::showSnackBar(this, u"Essay copied successfuly"_s);
}

void Mytests::viewEdit(const Exam &exam)
{
    if (!isExamReady(exam)) {
        SnackBarHelper::showSnackBar(this, u"Exam isn’t Completed"_s);
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::finish, QVariant::fromValue(exam));
    }
}

void Mytests::viewEditEssay(const Exam &exam)
{
    if (!exam.hasEssay) {
        SnackBarHelper::showSnackBar(this, u"Exam has no essay"_s);
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::createEssayQuestions, QVariant::fromValue(exam));
    }
}

void Mytests::toggleSelecting(std::optional<bool> value)
{
    scaffold()->setSelecting(value);
}

void Mytests::toggleSelected(const QString &name)
{
    scaffold()->toggleSelected(name);
}

void Mytests::selectAllVisible()
{
    scaffold()->selectAllVisible();
}
