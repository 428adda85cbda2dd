#include "lists/uploaded_exams_page.h"

#include "class_services/record_error.h"
#include "constants/colors.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "large_screens/review_and_preview/p_preview_essay_list.h"
#include "lists/list_toolkit.h"
#include "lists/name_clash.h"
#include "lists/uploaded_list_parts.h"
#include "lists/view_submissions_page.h"
#include "providers/copy_slots.h"
#include "routes.h"
#include "supabase_service/backend_access.h"
#include "utils/time_extensions.h"

#include "backend/backend_client.h"
#include "core/date_format.h"
#include "ui/navigator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcUploadedExams, "tundro.lists.uploaded_exams")

namespace {

const QString startPattern = QStringLiteral("MMM d, y h:mm a");
const QString datePattern = QStringLiteral("MMM d, y");
const QString copyKept = QStringLiteral(". The exam is still uploaded; a copy is in My Exams.");

QString createdText(const Exam &exam)
{
    return DateFormat::format(RecordTime::toLocal(exam.createdAt), datePattern);
}

QColor tileColor(UploadedExamsPage::Status status)
{
    switch (status) {
    case UploadedExamsPage::Status::Live:
        return Colors::secondary;
    case UploadedExamsPage::Status::Past:
        return Colors::disabled;
    case UploadedExamsPage::Status::NotStarted:
        break;
    }
    QColor color = Colors::accent;
    color.setAlphaF(0.7f);
    return color;
}

// A row of the list or the whole row, read as the exam record reads it.
Exam examFromRow(const QVariantMap &stored)
{
    QVariantMap row = stored;
    if (!row.contains(QStringLiteral("questions"))) {
        row.insert(QStringLiteral("questions"), QVariantList{});
    }
    return Exam::fromMap(row);
}

} // namespace

const QString UploadedExamsPage::listColumns = QStringLiteral(
    "id, name, duration, start_date, latest_time, created_at, pin, type, shuffle, has_essay, "
    "obj_result, access_key, access_password, revoked, enable_face_monitor");

UploadedExamsPage::UploadedExamsPage(QWidget *parent)
    : UploadedExamsPage(localNow, qtScreenTimers(), parent)
{}

UploadedExamsPage::UploadedExamsPage(LocalClock now, ScreenTimerFactory timers, QWidget *parent)
    : QWidget(parent)
    , m_now(std::move(now))
{
    m_scaffold = ListScaffold::fillPage(
        this,
        {.title = QStringLiteral("UPLOADED EXAMS"),
         .searchHint = QStringLiteral("Search by exam name, date, or status..."),
         .tileHeight = 92,
         .timers = std::move(timers)},
        [this] { rebuild(); });
    m_pastToggle = m_scaffold->topBar()->addIconAction(
        ListTopBar::Mode::Browsing, IconKind::Visibility, QStringLiteral("Hide Past Exams"),
        [this] { setHidePast(!m_hidePast); });
    refresh();
}

UploadedExamsPage::~UploadedExamsPage() = default;

UploadedExamsPage::Status UploadedExamsPage::statusAt(const Exam &exam, const DateTime &now)
{
    if (!(now > ExamTimeExtensions::startLocal(exam))) {
        return Status::NotStarted;
    }
    return now < ExamTimeExtensions::endLocal(exam) ? Status::Live : Status::Past;
}

bool UploadedExamsPage::examMatchesSearch(const Exam &exam, const QString &query,
                                          const DateTime &now)
{
    if (matchesSearch(query, {exam.name, ExamTimeExtensions::formatStartDate(exam, startPattern),
                              createdText(exam)})) {
        return true;
    }
    return statusAt(exam, now) == Status::Live && QStringLiteral("live").contains(query.toLower());
}

QList<Exam> UploadedExamsPage::filterExams(const QList<Exam> &exams, const QString &query,
                                           bool hidePast, const DateTime &now)
{
    QList<Exam> out;
    for (const Exam &exam : exams) {
        if (!query.isEmpty() && !examMatchesSearch(exam, query, now)) {
            continue;
        }
        if (hidePast && statusAt(exam, now) != Status::NotStarted) {
            continue;
        }
        out.append(exam);
    }
    return out;
}

QCoro::Task<UploadedExamsPage::Load> UploadedExamsPage::fetchExams()
{
    auto loading =
        fetchOwnRows(QStringLiteral("exams"), listColumns, QStringLiteral("start_date"), listLimit);
    const OwnRows own = co_await std::move(loading);
    Load load;
    load.error = own.error.isEmpty() ? readRows(own.rows, examFromRow, load.exams) : own.error;
    co_return load;
}

QCoro::Task<std::optional<Exam>> UploadedExamsPage::fetchFullExam(QString id)
{
    auto loading = fetchRowById(QStringLiteral("exams"), id, fullExamLimit);
    const std::optional<QVariantMap> row = co_await std::move(loading);
    if (!row) {
        co_return std::nullopt;
    }
    try {
        co_return examFromRow(*row);
    } catch (const RecordError &error) {
        qCWarning(lcUploadedExams) << "Exam" << id << "cannot be read:" << error.what();
    }
    co_return std::nullopt;
}

QList<Exam> UploadedExamsPage::filteredExams() const
{
    return filterExams(m_exams, m_scaffold->searchText(), m_hidePast, m_now());
}

void UploadedExamsPage::setHidePast(bool hide)
{
    m_hidePast = hide;
    showPastToggle(m_pastToggle, hide, QStringLiteral("Hide Past Exams"),
                   QStringLiteral("Show Past Exams"));
    rebuild();
}

QCoro::Task<> UploadedExamsPage::refresh()
{
    const int generation = ++m_loadGeneration;
    m_state = LoadState::Loading;
    rebuild();
    QPointer<UploadedExamsPage> self(this);
    auto loading = fetchExams();
    Load load = co_await std::move(loading);
    // A later refresh, or the page gone: this answer is dropped.
    if (!self || generation != m_loadGeneration) {
        co_return;
    }
    if (!load.error.isEmpty()) {
        qCWarning(lcUploadedExams) << "Loading the uploaded exams failed:" << load.error;
        m_state = LoadState::Failed;
    } else {
        m_exams = std::move(load.exams);
        m_state = LoadState::Loaded;
    }
    rebuild();
}

void UploadedExamsPage::rebuild()
{
    if (m_state == LoadState::Loading) {
        m_scaffold->showLoading();
        return;
    }
    if (m_state == LoadState::Failed) {
        m_scaffold->showFailure(
            QStringLiteral("Failed to load exams. Check your internet connection"),
            QStringLiteral("Try Again"), [this] { refresh(); });
        return;
    }
    if (m_exams.isEmpty()) {
        m_scaffold->showEmpty([this] {
            return new EmptyStatePage(
                QStringLiteral("UPLOADED EXAMS"), QStringLiteral("No Exams Uploaded Yet"),
                QStringLiteral("Create Exam"), [this] {
                    if (Navigator *navigator = Navigator::of(this)) {
                        navigator->replaceRouteNamed(this, Routes::createExam);
                    }
                });
        });
        return;
    }
    const DateTime now = m_now();
    const QString &search = m_scaffold->searchText();
    const QList<Exam> listed = filterExams(m_exams, search, m_hidePast, now);
    if (listed.isEmpty() && !search.isEmpty()) {
        m_scaffold->showNoResults(
            noResultsLine(QStringLiteral("No uploaded exams found for "), search));
        return;
    }
    m_scaffold->showTiles(
        int(listed.size()),
        [this, listed, now](int index) {
            const Exam &exam = listed.at(index);
            const Status status = statusAt(exam, now);
            ListTileSpec tile;
            tile.title = exam.name;
            if (status == Status::Live) {
                tile.badge = QStringLiteral("LIVE");
            }
            tile.subtitle = QStringLiteral("Start: ") +
                            ExamTimeExtensions::formatStartDate(exam, startPattern) +
                            QStringLiteral("\nModified: ") + createdText(exam);
            tile.color = tileColor(status);
            tile.onTap = [this, exam] {
                viewSubmissions(exam);
            };
            // The rows carry no questions: "Review Obj" is offered for every exam and finds
            // out when it loads the exam.
            QList<std::pair<QString, MenuEntry>> entries{
                {QStringLiteral("Review Obj"), MenuEntry::ReviewObjective}};
            if (exam.hasEssay) {
                entries.append({QStringLiteral("Review Essay"), MenuEntry::ReviewEssay});
            }
            entries.append({QStringLiteral("Copy"), MenuEntry::Copy});
            entries.append({QStringLiteral("View access info"), MenuEntry::AccessInfo});
            entries.append(
                status == Status::NotStarted
                    ? std::pair{QStringLiteral("Remove from Upload"), MenuEntry::Remove}
                    : std::pair{QStringLiteral("View Submissions"), MenuEntry::Submissions});
            for (const auto &[label, entry] : std::as_const(entries)) {
                tile.menu.append({label, [this, exam, entry] {
                                      openMenuEntry(exam, entry);
                                  }});
            }
            return tile;
        },
        [listed](int index) { return listed.at(index).id.value_or(listed.at(index).name); });
}

void UploadedExamsPage::openMenuEntry(const Exam &exam, MenuEntry entry)
{
    switch (entry) {
    case MenuEntry::ReviewObjective:
        reviewExam(exam);
        break;
    case MenuEntry::ReviewEssay:
        reviewEssay(exam);
        break;
    case MenuEntry::Copy:
        copyExam(exam);
        break;
    case MenuEntry::AccessInfo:
        viewAccessInfo(exam);
        break;
    case MenuEntry::Submissions:
        viewSubmissions(exam);
        break;
    case MenuEntry::Remove:
        deleteExam(exam);
        break;
    }
}

void UploadedExamsPage::viewSubmissions(const Exam &exam)
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(new ViewSubmissionsPage(exam.id.value_or(QString()), exam.name));
    }
}

QCoro::Task<std::optional<Exam>> UploadedExamsPage::loadWhole(Exam exam, QString failure)
{
    m_spinner.show(this);
    QPointer<UploadedExamsPage> self(this);
    auto loading = fetchFullExam(exam.id.value_or(QString()));
    std::optional<Exam> full = co_await std::move(loading);
    if (!self || !Navigator::isOpen(this)) {
        co_return std::nullopt;
    }
    m_spinner.close();
    if (!full) {
        SnackBarHelper::showSnackBar(this, failure);
    }
    co_return full;
}

QCoro::Task<> UploadedExamsPage::reviewExam(Exam exam)
{
    auto loading = loadWhole(exam, QStringLiteral("Failed to load exam details"));
    const std::optional<Exam> full = co_await std::move(loading);
    if (!full) {
        co_return;
    }
    if (full->questions.isEmpty()) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("No objective questions found"));
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->pushNamed(Routes::preview, QVariant::fromValue(full->questions));
    }
}

QCoro::Task<> UploadedExamsPage::reviewEssay(Exam exam)
{
    auto loading = loadWhole(exam, QStringLiteral("Failed to load essay details"));
    const std::optional<Exam> full = co_await std::move(loading);
    if (!full) {
        co_return;
    }
    if (!full->essay) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("No essay questions found"));
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(new PPreviewEssayList(full->essay->questions));
    }
}

void UploadedExamsPage::copyExam(const Exam &exam)
{
    copiedExam() = exam;
    SnackBarHelper::showSnackBar(this, QStringLiteral("Exam copied successfully"));
}

QCoro::Task<> UploadedExamsPage::viewAccessInfo(Exam exam)
{
    return showAccessInfo(this, {{QStringLiteral("Access Key"), exam.accessKey},
                                 {QStringLiteral("Access Password"), exam.accessPassword},
                                 {QStringLiteral("Exam PIN"), exam.pin}});
}

QCoro::Task<> UploadedExamsPage::deleteExam(Exam exam)
{
    const QString failed = QStringLiteral("Failed to delete from server");
    QPointer<UploadedExamsPage> self(this);
    auto asked =
        showConfirmDialog(this, QStringLiteral("Confirm Deletion"),
                          QStringLiteral("Are you sure you want to remove this exam from upload?"),
                          QStringLiteral("Cancel"), QStringLiteral("Delete"));
    const std::optional<bool> confirmed = co_await std::move(asked);
    if (!self || !Navigator::isOpen(this) || confirmed != true) {
        co_return;
    }
    const QString id = exam.id.value_or(QString());
    m_spinner.show(this);
    // The whole exam first: it goes back into My Exams once the row is gone.
    auto loading = fetchFullExam(id);
    std::optional<Exam> full = co_await std::move(loading);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    if (!full) {
        m_spinner.close();
        SnackBarHelper::showSnackBar(this, failed);
        co_return;
    }
    bool keepBoth = false;
    if (DbExamService().confirm(full->name)) {
        m_spinner.close();
        auto clash = askNameClash(this, true, full->name);
        const NameClashChoice choice = co_await std::move(clash);
        if (!self || !Navigator::isOpen(this) || choice == NameClashChoice::Cancel) {
            co_return;
        }
        keepBoth = choice == NameClashChoice::KeepBoth;
        m_spinner.show(this);
    }
    // The made-exams store of this teacher, kept for the write even if the page closes.
    DbExamService made;
    Exam back = *full;
    back.type = QStringLiteral("madebyuser");
    back.isComplete = true;
    if (keepBoth) {
        back.name = firstFreeName(made, full->name);
    }
    // Saved on this computer first: the row goes only once My Exams holds the whole exam.
    const std::optional<Exam> replaced = made.get(back.name);
    auto written = made.add(back.name, back);
    const StoreResult stored = co_await std::move(written);
    if (!stored.ok()) {
        qCWarning(lcUploadedExams)
            << "The exam" << back.name
            << "could not be saved to My Exams; its row stays:" << stored.error;
        if (self) {
            m_spinner.close();
            SnackBarHelper::showSnackBar(
                this, QStringLiteral("The exam could not be saved to My Exams, so it stays "
                                     "uploaded: ") +
                          stored.error);
        }
        co_return;
    }
    auto removing = removeUploadedRow(QStringLiteral("exams"), id, removeLimit);
    const UploadedRowRemoval removal = co_await std::move(removing);
    if (removal.outcome == UploadedRowRemoval::Outcome::Failed && !removal.rowStays()) {
        // The row may be gone (an answer lost to a time-out): the copy stays.
        qCWarning(lcUploadedExams).noquote() << "Delete failed: " + removal.error;
        if (self) {
            m_spinner.close();
            SnackBarHelper::showSnackBar(this, failed + copyKept);
        }
        co_return;
    }
    // The row certainly stays (gone already, not this teacher's, or kept by a submission made
    // since the exam started): nothing comes back, and My Exams holds again what it held before.
    if (removal.rowStays()) {
        qCWarning(lcUploadedExams).noquote()
            << "Delete of" << id << "removed no row:" << removal.error;
        auto undone = replaced ? made.add(back.name, *replaced)
                               : KeyedStoreService<Exam>(made.store()).deleteKey(back.name);
        const StoreResult restored = co_await std::move(undone);
        if (!restored.ok()) {
            qCWarning(lcUploadedExams)
                << "The copy of" << back.name << "stays in My Exams:" << restored.error;
        }
        if (self) {
            m_spinner.close();
            SnackBarHelper::showSnackBar(this, restored.ok() ? failed : failed + copyKept);
            refresh();
        }
        co_return;
    }
    if (self) {
        refresh();
        SnackBarHelper::showSnackBar(
            this, QStringLiteral("Exam removed from upload, tell your students"));
        m_spinner.close();
    }
}
