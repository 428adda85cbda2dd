#include "lists/mytests.h"

#include "constants/colors.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "large_screens/review_and_preview/p_preview_essay_list.h"
#include "lists/list_toolkit.h"
#include "lists/store_follower.h"
#include "providers/copy_slots.h"
#include "routes.h"
#include "utils/time_extensions.h"

#include "core/date_format.h"
#include "ui/navigator.h"

#include <QLoggingCategory>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMadeExams, "tundro.lists.made_exams")

namespace {

constexpr qint64 uploadLeadSecs = 3600;

bool hasEssayQuestions(const Exam &exam)
{
    return exam.essay && !exam.essay->questions.isEmpty();
}

QColor tileColor(const Exam &exam)
{
    if (isExamReady(exam)) {
        return Colors::secondary;
    }
    QColor color = Colors::accent;
    color.setAlphaF(0.7f);
    return color;
}

} // namespace

Mytests::Mytests(QWidget *parent)
    : Mytests(localNow, qtScreenTimers(), parent)
{}

Mytests::Mytests(LocalClock now, ScreenTimerFactory timers, QWidget *parent)
    : QWidget(parent)
    , m_now(std::move(now))
{
    m_follower = new StoreFollower([this] { rebuild(); }, this);
    m_scaffold = ListScaffold::fillPage(
        this,
        {.title = QStringLiteral("MY EXAMS"),
         .searchHint = QStringLiteral("Search exams by name, type, or date..."),
         .timers = std::move(timers)},
        [this] { rebuild(); });

    using Mode = ListTopBar::Mode;
    m_scaffold->topBar()->addMenuAction(Mode::Browsing, IconKind::Sort, QStringLiteral("Sort"),
                                        {{QStringLiteral("Sort by Last Modified"),
                                          [this] {
                                              setSortKey(SortKey::Modified);
                                          }},
                                         {QStringLiteral("Sort by Name"), [this] {
                                              setSortKey(SortKey::Name);
                                          }}});
    m_scaffold->enableSelection([this] { confirmAndBulkDelete(); });
    rebuild();
}

Mytests::~Mytests() = default;

QString Mytests::typeLabel(const Exam &exam)
{
    const bool objective = !exam.questions.isEmpty();
    const bool essay = exam.essay.has_value();
    if (objective) {
        return essay ? QStringLiteral("Objective and Essay Exam")
                     : QStringLiteral("Objective Only Exam");
    }
    return essay ? QStringLiteral("Essay Only Exam") : QStringLiteral(".....");
}

bool Mytests::examMatchesSearch(const Exam &exam, const QString &query)
{
    if (query.isEmpty()) {
        return true;
    }
    return matchesSearch(query,
                         {exam.name, typeLabel(exam),
                          ExamTimeExtensions::formatStartDate(exam, u"EEE, MMM d, y"),
                          DateFormat::format(RecordTime::toLocal(exam.createdAt), u"MMM d, y")});
}

QList<Exam> Mytests::filterExams(QList<Exam> exams, const QString &query, SortKey key)
{
    if (!query.isEmpty()) {
        exams.removeIf([&query](const Exam &exam) { return !examMatchesSearch(exam, query); });
    }
    if (key == SortKey::Modified) {
        std::stable_sort(exams.begin(), exams.end(),
                         [](const Exam &a, const Exam &b) { return a.createdAt > b.createdAt; });
    } else {
        // QString's order compares UTF-16 code units: every capital before every small letter.
        std::stable_sort(exams.begin(), exams.end(),
                         [](const Exam &a, const Exam &b) { return a.name < b.name; });
    }
    return exams;
}

QList<Exam> Mytests::filteredExams() const
{
    return m_listed;
}

void Mytests::setSortKey(SortKey key)
{
    m_sortKey = key;
    rebuild();
}

void Mytests::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back on top after a screen that may have changed the store.
    if (!event->spontaneous()) {
        rebuild();
    }
}

void Mytests::rebuild()
{
    // The store under its current name, as it holds the exams now.
    const DbExamService service;
    m_follower->follow(service.store());
    QList<Exam> all;
    for (auto &[name, exam] : service.entries()) {
        all.append(std::move(exam));
    }
    if (all.isEmpty()) {
        m_listed.clear();
        m_scaffold->showEmpty([this] {
            return new EmptyStatePage(
                QStringLiteral("MY EXAMS"), QStringLiteral("No Exams Created Yet"),
                QStringLiteral("Create Exam"), [this] {
                    if (Navigator *navigator = Navigator::of(this)) {
                        navigator->replaceRouteNamed(this, Routes::createExam);
                    }
                });
        });
        return;
    }
    const QString &search = m_scaffold->searchText();
    m_listed = filterExams(std::move(all), search, m_sortKey);
    if (m_listed.isEmpty() && !search.isEmpty()) {
        m_scaffold->showNoResults(noResultsLine(QStringLiteral("No exams found for "), search));
        return;
    }
    const QList<Exam> listed = m_listed;
    m_scaffold->showTiles(
        int(listed.size()),
        [this, listed](int index) {
            const Exam &exam = listed.at(index);
            ListTileSpec tile;
            tile.title = exam.name;
            tile.subtitle = QStringLiteral("Starts: ") +
                            ExamTimeExtensions::formatStartDate(exam, u"EEE, MMM d, y") +
                            QStringLiteral(" | ") + typeLabel(exam);
            tile.color = tileColor(exam);
            tile.onTap = [this, exam] {
                showChooser(exam);
            };
            const std::pair<const char *, MenuEntry> entries[] = {
                {"Upload", MenuEntry::Upload},
                exam.hasEssay ? std::pair{"Remove essay", MenuEntry::RemoveEssay}
                              : std::pair{"Add essay", MenuEntry::AddEssay},
                {"Copy", MenuEntry::Copy},
                {"Copy Essay", MenuEntry::CopyEssay},
                {"View/Edit", MenuEntry::ViewEdit},
                {"View/Edit Essay", MenuEntry::ViewEditEssay},
                {"Delete", MenuEntry::Delete}};
            for (const auto &[label, entry] : entries) {
                tile.menu.append({QString::fromUtf8(label), [this, exam, entry] {
                                      openMenuEntry(exam, entry);
                                  }});
            }
            return tile;
        },
        [listed](int index) { return listed.at(index).name; });
}

void Mytests::openMenuEntry(const Exam &exam, MenuEntry entry)
{
    switch (entry) {
    case MenuEntry::Upload:
        upload(exam);
        break;
    case MenuEntry::AddEssay:
        addessay(exam);
        break;
    case MenuEntry::RemoveEssay:
        removeessay(exam);
        break;
    case MenuEntry::Copy:
        copy(exam);
        break;
    case MenuEntry::CopyEssay:
        if (!exam.essay) {
            SnackBarHelper::showSnackBar(this, QStringLiteral("No Essay Available"));
        } else {
            copyEssay(*exam.essay);
        }
        break;
    case MenuEntry::ViewEdit:
        viewEdit(exam);
        break;
    case MenuEntry::ViewEditEssay:
        viewEditEssay(exam);
        break;
    case MenuEntry::Delete:
        deleteExam(exam);
        break;
    }
}

QCoro::Task<> Mytests::showChooser(Exam exam)
{
    enum class Choice { PreviewObjective, EditObjective, PreviewEssay, EditEssay };
    QList<QString> labels;
    QList<Choice> choices;
    if (!exam.questions.isEmpty()) {
        labels << QStringLiteral("Preview Objective") << QStringLiteral("Edit Objective");
        choices << Choice::PreviewObjective << Choice::EditObjective;
    }
    if (hasEssayQuestions(exam)) {
        labels << QStringLiteral("Preview Essay") << QStringLiteral("Edit Essay");
        choices << Choice::PreviewEssay << Choice::EditEssay;
    }
    QPointer<Mytests> self(this);
    auto asked = chooseAction(this, QStringLiteral("CHOOSE ONE"), labels);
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
    if (ExamTimeExtensions::startLocal(exam) <= m_now().addSecs(uploadLeadSecs)) {
        SnackBarHelper::showSnackBar(
            this, QStringLiteral(
                      "The exam start date is too close. Set start date at least 1 hour from now"));
        return;
    }
    if (!isExamReady(exam)) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Exam is not complete"));
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::uploadExam, QVariant::fromValue(exam));
    }
}

QCoro::Task<> Mytests::addessay(Exam exam)
{
    QPointer<Mytests> self(this);
    auto asked = askYesNo(this, QStringLiteral("Add essay to this exam?"));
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
        SnackBarHelper::showSnackBar(
            this, QStringLiteral("You cant perform this action for essay only examss"));
        co_return;
    }
    QPointer<Mytests> self(this);
    auto asked = askYesNo(this, QStringLiteral("Remove essay from this exam?"));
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
    SnackBarHelper::showSnackBar(this, QStringLiteral("Exam copied successfuly"));
}

void Mytests::copyEssay(const Essay &essay)
{
    copiedEssay() = essay;
    SnackBarHelper::showSnackBar(this, QStringLiteral("Essay copied successfuly"));
}

void Mytests::viewEdit(const Exam &exam)
{
    if (!isExamReady(exam)) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Exam isn’t Completed"));
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::finish, QVariant::fromValue(exam));
    }
}

void Mytests::viewEditEssay(const Exam &exam)
{
    if (!exam.hasEssay) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Exam has no essay"));
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::createEssayQuestions, QVariant::fromValue(exam));
    }
}

QCoro::Task<> Mytests::deleteExam(Exam exam)
{
    QPointer<Mytests> self(this);
    auto asked = askYesNo(this, QStringLiteral("Are you sure you want to delete this exam"));
    const bool yes = co_await std::move(asked);
    if (!self || !Navigator::isOpen(this) || !yes) {
        co_return;
    }
    auto deleted = DbExamService().deleteKey(exam.name);
    rebuild();
    const StoreResult result = co_await std::move(deleted);
    if (!result.ok()) {
        qCWarning(lcMadeExams) << "Deleting" << exam.name << "failed:" << result.error;
    }
    if (self) {
        rebuild();
    }
}

void Mytests::toggleSelecting(std::optional<bool> value)
{
    m_scaffold->setSelecting(value);
}

void Mytests::toggleSelected(const QString &name)
{
    m_scaffold->toggleSelected(name);
}

void Mytests::selectAllVisible()
{
    m_scaffold->selectAllVisible();
}

QCoro::Task<> Mytests::confirmAndBulkDelete()
{
    QPointer<Mytests> self(this);
    auto asked = confirmSelection(
        this, m_scaffold, QStringLiteral("Delete selected exams?"),
        QStringLiteral(
            "You're about to remove %1 exam(s). They can be restored from Recycle Bin."));
    const std::optional<QStringList> selected = co_await std::move(asked);
    if (!selected || !Navigator::isOpen(this)) {
        co_return;
    }
    const QStringList &names = *selected;
    // Each exam goes to the bin and then leaves the store, name by name in selection order.
    DbExamService service;
    std::vector<QCoro::Task<StoreResult>> deletions;
    for (const QString &name : names) {
        deletions.push_back(service.deleteKey(name));
    }
    finishBulkAction(this, m_scaffold, QStringLiteral("Deleted %1 exam(s)").arg(names.size()));
    for (qsizetype i = 0; i < qsizetype(deletions.size()); ++i) {
        const StoreResult result = co_await std::move(deletions[size_t(i)]);
        if (!result.ok()) {
            qCWarning(lcMadeExams) << "Deleting" << names.at(i) << "failed:" << result.error;
        }
    }
    if (self) {
        rebuild();
    }
}
