#include "large_screens/creating_tests/create_exam_large.h"

#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/clock_widget.h"
#include "controls/custom_normal_button.h"
#include "controls/custom_text_field.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "import/word_exam_importer.h"
#include "large_screens/creating_tests/authoring_form.h"
#include "providers/copy_slots.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "utils/access_credentials.h"
#include "utils/time_extensions.h"
#include "utils/time_of_day_x.h"

#include "core/date_format.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr QStringView datePattern = u"EEEE, MMMM d, y";

QString dayText(const DateTime &time)
{
    return DateFormat::format(time.toLocal(), datePattern);
}

} // namespace

CreateExamLarge::CreateExamLarge(QWidget *parent)
    : QWidget(parent)
{
    const DateTime now = DateTime::now().toLocal();
    m_startDate = now.addSecs(24 * 60 * 60);
    m_latestTime = m_startDate.addSecs(5 * 60);
    m_objResult = now.addSecs(24 * 60 * 60);

    QVBoxLayout *page = makePageColumn(this, true);
    AppBar *bar = makeStatusAppBar(QStringLiteral("CREATE EXAM"), this);
    bar->setBackAction([this] { warning(); });
    page->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto *box = new QFrame(content);
    box->setObjectName(QStringLiteral("settingsBox"));
    box->setStyleSheet(
        QStringLiteral("#settingsBox { border: 2px solid black; border-radius: 10px; }"));
    box->setMaximumWidth(760);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(24, 16, 24, 16);
    rows->setSpacing(6);

    m_nameDoc = new QTextDocument(this);
    m_nameField = new CustomTextField(m_nameDoc, true, [this](const QString &text) {
        return newExamNameProblem(text, m_examService);
    });
    m_nameField->setMinimumWidth(320);
    rows->addWidget(makeInfoRow(QStringLiteral("Exam Name: "), m_nameField, box));

    m_dateRow = new PickerRow(
        QStringLiteral("Date Of Exam:"), IconKind::Calendar, QString(),
        [this] { selectStartDay(); }, box);
    m_startRow = new PickerRow(
        QStringLiteral("Exam Start Time:"), IconKind::Clock,
        QStringLiteral("Select Exam Start Time:"), [this] { selectStartTime(); }, box);
    m_latestRow = new PickerRow(
        QStringLiteral(" Latest Start Time:"), IconKind::Clock,
        QStringLiteral("Select  Latest Start Time:"), [this] { selectLatestTime(); }, box);
    m_windowNote = new QLabel(box);
    m_windowNote->setTextFormat(Qt::PlainText);
    m_windowNote->setWordWrap(true);
    QFont italic = appFont(15);
    italic.setItalic(true);
    m_windowNote->setFont(italic);
    m_durationRow = new PickerRow(
        QStringLiteral("Duration: "), IconKind::Clock, QStringLiteral("Select duration"),
        [this] { selectDuration(); }, box);
    m_objResultRow = new PickerRow(
        QStringLiteral("Objective Questions Result Available from:"), IconKind::Calendar, QString(),
        [this] { selectObjResultDay(); }, box);
    for (QWidget *row : std::initializer_list<QWidget *>{
             m_dateRow, m_startRow, m_latestRow, m_windowNote, m_durationRow, m_objResultRow}) {
        rows->addWidget(row);
    }
    column->addWidget(box, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch(1);
    addFormButtons(buttons, content,
                   {{QStringLiteral("Import from Word (.docx)"), QStringLiteral("import"),
                     std::bind_front(&CreateExamLarge::showDocxTips, this)},
                    {QStringLiteral("Paste"), QStringLiteral("paste"),
                     std::bind_front(&CreateExamLarge::paste, this)},
                    {QStringLiteral("Preview"), QStringLiteral("preview"),
                     std::bind_front(&CreateExamLarge::preview, this)},
                    {QStringLiteral("Create Exam"), QStringLiteral("create"),
                     std::bind_front(&CreateExamLarge::createExam, this)}});
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    scroll->setWidget(content);
    page->addWidget(scroll, 1);
    refresh();
}

CreateExamLarge::~CreateExamLarge() = default;

void CreateExamLarge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->setBackHandler(this, [this] { warning(); });
    }
}

void CreateExamLarge::refresh()
{
    m_dateRow->setValue(dayText(m_startDate));
    m_startRow->setValue(TimeOfDayX::format12(timeOfDay(m_startDate)));
    m_latestRow->setValue(TimeOfDayX::format12(timeOfDay(m_latestTime)));
    m_windowNote->setText(startWindowText(m_startDate, m_latestTime));
    m_durationRow->setValue(minutesText(m_duration.count()));
    m_objResultRow->setValue(dayText(m_objResult));
}

void CreateExamLarge::createExam()
{
    if (!m_nameField->validate()) {
        return;
    }
    Exam exam;
    if (m_pastedExam) {
        exam.questions = m_pastedExam->questions;
        exam.isComplete = m_pastedExam->isComplete;
        exam.hasEssay = m_pastedExam->hasEssay;
        exam.essay = m_pastedExam->essay;
        // A copy from the uploaded-exams list holds no objective items: it starts as a new
        // exam does, and is not complete.
        if (exam.questions.isEmpty()) {
            exam.questions = startingItems();
            exam.isComplete = false;
        }
    } else {
        exam.questions = startingItems();
    }
    storeNewExam(std::move(exam));
}

void CreateExamLarge::storeNewExam(Exam exam)
{
    if (m_latestTime < m_startDate) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::latestBeforeStart);
        return;
    }
    if (!TimeIntegrityGuard::isTimeValid()) {
        TimeIntegrityGuard::checkAndRedirect(this);
        return;
    }
    const std::optional<QString> pin = ExamPassword::draw();
    if (!pin) {
        SnackBarHelper::showSnackBar(this, ExamPassword::unavailableMessage());
        return;
    }
    exam.name = m_nameField->text();
    exam.duration = m_duration.count();
    exam.createdAt = DateTime::now().toLocal();
    exam.startDate = m_startDate;
    exam.latestTime = m_latestTime;
    exam.objResult = m_objResult;
    exam.pin = *pin;
    exam.type = QStringLiteral("madebyuser");
    exam.shuffle = true;
    exam.accessKey.clear();
    exam.accessPassword.clear();
    exam.revoked = false;
    exam.enableFaceMonitor = false;
    exam.id.reset();

    m_examService.add(exam.name, exam);
    const std::optional<Exam> stored = m_examService.get(exam.name);
    if (!stored) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::couldNotSave);
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::createQuestions, QVariant::fromValue(*stored));
    }
}

QCoro::Task<> CreateExamLarge::paste()
{
    if (!copiedExam()) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("No Paste options Availiable"));
        co_return;
    }
    QPointer<CreateExamLarge> self(this);
    const bool confirmed = co_await confirmPaste(this);
    if (!self || !confirmed) {
        co_return;
    }
    if (!copiedExam()) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("No Paste options Availiable"));
        co_return;
    }
    // The screen keeps its own copy; the slot is emptied.
    Exam copied = std::exchange(copiedExam(), std::nullopt).value();
    m_nameDoc->setPlainText(copied.name);
    m_startDate = ExamTimeExtensions::startLocal(copied);
    m_latestTime = ExamTimeExtensions::latestLocal(copied);
    m_objResult = ExamTimeExtensions::objectiveResultLocal(copied);
    m_duration = std::chrono::minutes(copied.duration);
    m_pastedExam = std::move(copied);
    refresh();
    SnackBarHelper::showSnackBar(this, QStringLiteral("Paste Successfull"));
}

QCoro::Task<> CreateExamLarge::preview()
{
    QPointer<CreateExamLarge> self(this);
    QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Name:"), m_nameField->text()},
        {QStringLiteral("Day of Exam:"), dayText(m_startDate)},
        {QStringLiteral("Start Time:"), format12Hour(m_startDate.toQDateTime())},
        {QStringLiteral("Latest Time:"), format12Hour(m_latestTime.toQDateTime())},
        {QStringLiteral("Duration:"), minutesText(m_duration.count())},
    };
    const bool save = co_await showFormPreview(this, std::move(rows));
    if (self && save) {
        createExam();
    }
}

QCoro::Task<> CreateExamLarge::warning()
{
    QPointer<CreateExamLarge> self(this);
    const bool leave = co_await confirmLeave(this);
    if (!self || !leave) {
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->removeRoute(this);
    }
}

QCoro::Task<> CreateExamLarge::showDocxTips()
{
    QPointer<CreateExamLarge> self(this);
    const bool import = co_await ::showDocxTips(this, QStringLiteral("Document Formatting Tips"),
                                                objectiveDocxGuide());
    if (self && import) {
        co_await importFromWord();
    }
}

QCoro::Task<> CreateExamLarge::importFromWord()
{
    if (m_nameField->text().trimmed().isEmpty()) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::enterNameFirst);
        co_return;
    }
    if (!m_nameField->validate()) {
        co_return;
    }
    // Checked before the file is chosen, so that a parsed document is never lost to them.
    if (m_latestTime < m_startDate) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::latestBeforeStart);
        co_return;
    }
    if (!TimeIntegrityGuard::isTimeValid()) {
        TimeIntegrityGuard::checkAndRedirect(this);
        co_return;
    }
    QPointer<CreateExamLarge> self(this);
    const std::optional<QByteArray> bytes = co_await chooseDocx(this);
    if (!self || !bytes) {
        co_return;
    }
    const DocxOutcome<ParsedExamResult> parsed = WordExamImporter().parseDocx(*bytes);
    if (!parsed.ok()) {
        SnackBarHelper::showSnackBar(this, parsed.error().message);
        co_return;
    }
    const bool import = co_await showObjectiveImportPreview(this, parsed.result());
    if (!self || !import) {
        co_return;
    }
    Exam exam;
    exam.questions =
        QList<Question>{emptyItem(QStringLiteral("section"))} + parsed.result().questions;
    storeNewExam(std::move(exam));
}

QCoro::Task<> CreateExamLarge::selectStartDay()
{
    QPointer<CreateExamLarge> self(this);
    const std::optional<QDate> day = co_await pickDay(this, m_startDate.date());
    if (!self || !day || *day == m_startDate.date()) {
        co_return;
    }
    m_startDate = onDay(m_startDate, *day);
    refresh();
}

QCoro::Task<> CreateExamLarge::selectStartTime()
{
    QPointer<CreateExamLarge> self(this);
    const std::optional<TimeOfDay> time = co_await pickTimeOfDay(this, timeOfDay(m_startDate));
    if (!self || !time) {
        co_return;
    }
    m_startDate = atTimeOfDay(m_startDate, *time);
    m_latestTime = m_startDate.addSecs(5 * 60);
    refresh();
}

QCoro::Task<> CreateExamLarge::selectLatestTime()
{
    QPointer<CreateExamLarge> self(this);
    const std::optional<TimeOfDay> time = co_await pickTimeOfDay(this, timeOfDay(m_latestTime));
    if (!self || !time) {
        co_return;
    }
    m_latestTime = atTimeOfDay(m_startDate, *time);
    refresh();
}

QCoro::Task<> CreateExamLarge::selectDuration()
{
    QPointer<CreateExamLarge> self(this);
    const std::optional<std::chrono::minutes> minutes = co_await pickMinutes(this, m_duration);
    if (!self || !minutes) {
        co_return;
    }
    m_duration = *minutes;
    refresh();
}

QCoro::Task<> CreateExamLarge::selectObjResultDay()
{
    QPointer<CreateExamLarge> self(this);
    const std::optional<QDate> day = co_await pickDay(this, m_objResult.date());
    if (!self || !day || *day == m_objResult.date()) {
        co_return;
    }
    m_objResult = localAt(*day, TimeOfDay{0, 0});
    refresh();
}
