#include "large_screens/creating_tests/create_essay_only.h"

#include "controls/app_bar.h"
#include "controls/clock_widget.h"
#include "controls/custom_normal_button.h"
#include "controls/custom_text_field.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "import/word_essay_importer.h"
#include "large_screens/creating_tests/authoring_form.h"
#include "providers/copy_slots.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "utils/access_credentials.h"
#include "utils/time_of_day_x.h"

#include "core/date_format.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const QString kEssaySuffix = QStringLiteral(" Essay");

QString dayText(const DateTime &time)
{
    return DateFormat::format(time.toLocal(), u"EEEE, MMMM d, y");
}

EssayQuestion blankEssayQuestion()
{
    return EssayQuestion{QString(), QString(), std::nullopt, false, 0.0};
}

} // namespace

CreateEssayOnly::CreateEssayOnly(QWidget *parent)
    : QWidget(parent)
{
    const DateTime now = DateTime::now().toLocal();
    m_startDate = now.addSecs(24 * 60 * 60);
    m_objResult = m_startDate;
    m_latestTime = onDay(m_startDate, m_startDate.date()).addSecs(5 * 60);

    QVBoxLayout *page = makePageColumn(this, true);
    AppBar *bar = makeStatusAppBar(QStringLiteral("CREATE ESSAY-ONLY EXAM"), this);
    bar->setBackAction([this] { warning(); });
    page->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget(scroll);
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
        return newExamNameProblem(text, m_examService, kEssaySuffix);
    });
    m_nameField->setMinimumWidth(320);
    rows->addWidget(makeInfoRow(QStringLiteral("Exam Name: "), m_nameField, box));
    m_instructionsDoc = new QTextDocument(this);
    m_instructionsField = new CustomTextField(m_instructionsDoc, false);
    m_instructionsField->setMinimumWidth(320);
    rows->addWidget(makeInfoRow(QStringLiteral("Instructions: "), m_instructionsField, box));

    m_dayRow = new PickerRow(
        QStringLiteral("Start Day:"), IconKind::Calendar, QString(), [this] { selectStartDay(); },
        box);
    m_startRow = new PickerRow(
        QStringLiteral("Start Time:"), IconKind::Clock, QStringLiteral("Select Start Time:"),
        [this] { selectStartTime(); }, box);
    m_latestRow = new PickerRow(
        QStringLiteral("Latest Start Time:"), IconKind::Clock,
        QStringLiteral("Select Latest Start Time:"), [this] { selectLatestTime(); }, box);
    m_durationRow = new PickerRow(
        QStringLiteral("Duration: "), IconKind::Clock, QStringLiteral("Select duration"),
        [this] { selectDuration(); }, box);
    for (QWidget *row :
         std::initializer_list<QWidget *>{m_dayRow, m_startRow, m_latestRow, m_durationRow}) {
        rows->addWidget(row);
    }
    column->addWidget(box, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch(1);
    addFormButtons(buttons, content,
                   {{QStringLiteral("Import Essay (.docx)"), QStringLiteral("import"),
                     std::bind_front(&CreateEssayOnly::showDocxTips, this)},
                    {QStringLiteral("Paste"), QStringLiteral("paste"),
                     std::bind_front(&CreateEssayOnly::paste, this)},
                    {QStringLiteral("Preview"), QStringLiteral("preview"),
                     std::bind_front(&CreateEssayOnly::preview, this)},
                    {QStringLiteral("Create Essay"), QStringLiteral("create"),
                     std::bind_front(&CreateEssayOnly::createEssay, this)}});
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);
    refresh();
}

CreateEssayOnly::~CreateEssayOnly() = default;

void CreateEssayOnly::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->setBackHandler(this, [this] { warning(); });
    }
}

void CreateEssayOnly::refresh()
{
    m_dayRow->setValue(dayText(m_startDate));
    m_startRow->setValue(TimeOfDayX::format12(timeOfDay(m_startDate)));
    m_latestRow->setValue(TimeOfDayX::format12(timeOfDay(m_latestTime)));
    m_durationRow->setValue(minutesText(m_duration.count()));
}

bool CreateEssayOnly::latestIsAfterStart()
{
    // The start counts to the minute, as it is stored.
    if (m_latestTime <= onDay(m_startDate, m_startDate.date())) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::latestBeforeStart);
        return false;
    }
    return true;
}

Essay CreateEssayOnly::formEssay(QList<EssayQuestion> questions) const
{
    if (questions.isEmpty()) {
        questions.append(blankEssayQuestion());
    }
    return Essay{m_nameField->text() + kEssaySuffix, std::move(questions), m_duration.count(),
                 m_instructionsField->text()};
}

void CreateEssayOnly::createEssay()
{
    if (!m_nameField->validate() || !latestIsAfterStart()) {
        return;
    }
    storeNewExam(m_pastedEssay ? *m_pastedEssay : formEssay({}));
}

void CreateEssayOnly::storeNewExam(Essay essay)
{
    if (m_done) {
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
    Exam exam;
    exam.name = m_nameField->text() + kEssaySuffix;
    exam.duration = m_duration.count();
    exam.createdAt = DateTime::now().toLocal();
    exam.startDate = onDay(m_startDate, m_startDate.date());
    exam.latestTime = m_latestTime;
    exam.objResult = m_objResult;
    exam.pin = *pin;
    exam.questions.clear();
    exam.isComplete = false;
    exam.type = QStringLiteral("madebyuser");
    exam.shuffle = true;
    exam.hasEssay = true;
    exam.essay = std::move(essay);
    exam.revoked = false;
    exam.enableFaceMonitor = false;

    m_examService.add(exam.name, exam);
    const std::optional<Exam> stored = m_examService.get(exam.name);
    if (!stored) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::couldNotSave);
        return;
    }
    m_done = true;
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::createEssayQuestions,
                                     QVariant::fromValue(*stored));
    }
}

QCoro::Task<> CreateEssayOnly::paste()
{
    if (!copiedEssay()) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("No paste options available"));
        co_return;
    }
    const QPointer<CreateEssayOnly> self(this);
    const bool confirmed = co_await confirmPaste(this);
    if (!self || !confirmed) {
        co_return;
    }
    if (!copiedEssay()) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("No paste options available"));
        co_return;
    }
    // The screen keeps its own copy; the slot is emptied.
    m_pastedEssay = std::exchange(copiedEssay(), std::nullopt);
    m_duration = std::chrono::minutes(m_pastedEssay->duration);
    refresh();
    SnackBarHelper::showSnackBar(this, QStringLiteral("Questions have been pasted Successfully"));
}

QCoro::Task<> CreateEssayOnly::preview()
{
    const QPointer<CreateEssayOnly> self(this);
    QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Name:"), m_nameField->text() + kEssaySuffix},
        {QStringLiteral("Day of Exam:"), dayText(m_startDate)},
        {QStringLiteral("Start Time:"), format12Hour(m_startDate.toQDateTime())},
        {QStringLiteral("Latest Time:"), format12Hour(m_latestTime.toQDateTime())},
        {QStringLiteral("Duration:"), minutesText(m_duration.count())},
    };
    // The preview stays open while the name or the times are refused.
    const bool save = co_await showFormPreview(this, std::move(rows), [self] {
        return self && self->m_nameField->validate() && self->latestIsAfterStart();
    });
    if (self && save) {
        createEssay();
    }
}

QCoro::Task<> CreateEssayOnly::warning()
{
    const QPointer<CreateEssayOnly> self(this);
    const bool leave =
        co_await confirmLeave(this, QStringLiteral("Leaving will discard all changes"));
    if (!self || !leave) {
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->removeRoute(this);
    }
}

QCoro::Task<> CreateEssayOnly::showDocxTips()
{
    const QPointer<CreateEssayOnly> self(this);
    const bool import =
        co_await ::showDocxTips(this, QStringLiteral("Docx Tips"), essayDocxGuide());
    if (self && import) {
        co_await importEssayFromWord();
    }
}

QCoro::Task<> CreateEssayOnly::importEssayFromWord()
{
    if (m_nameField->text().trimmed().isEmpty()) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::enterNameFirst);
        co_return;
    }
    if (!m_nameField->validate()) {
        co_return;
    }
    // Checked before the file is chosen, so that a parsed document is never lost to them.
    if (!latestIsAfterStart()) {
        co_return;
    }
    if (!TimeIntegrityGuard::isTimeValid()) {
        TimeIntegrityGuard::checkAndRedirect(this);
        co_return;
    }
    const QPointer<CreateEssayOnly> self(this);
    const std::optional<QByteArray> bytes = co_await chooseDocx(this);
    if (!self || !bytes || m_done) {
        co_return;
    }
    const DocxOutcome<ParsedEssayResult> parsed = WordEssayImporter().parseDocx(*bytes);
    if (!parsed.ok()) {
        SnackBarHelper::showSnackBar(this, parsed.error().message);
        co_return;
    }
    const bool import = co_await showEssayImportPreview(
        this, parsed.result(), QStringLiteral("Import Preview — Essay Only"));
    if (!self || !import) {
        co_return;
    }
    QList<EssayQuestion> questions;
    for (const EssayParsedItem &item : parsed.result().items) {
        questions.append(EssayQuestion{QString(), item.questionJson, item.image, false, 0.0});
    }
    storeNewExam(formEssay(std::move(questions)));
}

QCoro::Task<> CreateEssayOnly::selectStartDay()
{
    const QPointer<CreateEssayOnly> self(this);
    const std::optional<QDate> day = co_await pickDay(this, m_startDate.date());
    if (!self || !day) {
        co_return;
    }
    m_startDate = onDay(m_startDate, *day);
    refresh();
}

QCoro::Task<> CreateEssayOnly::selectStartTime()
{
    const QPointer<CreateEssayOnly> self(this);
    const std::optional<TimeOfDay> time = co_await pickTimeOfDay(this, timeOfDay(m_startDate));
    if (!self || !time) {
        co_return;
    }
    m_startDate = atTimeOfDay(m_startDate, *time);
    m_latestTime = m_startDate.addSecs(5 * 60);
    refresh();
}

QCoro::Task<> CreateEssayOnly::selectLatestTime()
{
    const QPointer<CreateEssayOnly> self(this);
    const std::optional<TimeOfDay> time = co_await pickTimeOfDay(this, timeOfDay(m_latestTime));
    if (!self || !time) {
        co_return;
    }
    m_latestTime = atTimeOfDay(m_startDate, *time);
    refresh();
}

QCoro::Task<> CreateEssayOnly::selectDuration()
{
    const QPointer<CreateEssayOnly> self(this);
    const std::optional<std::chrono::minutes> minutes = co_await pickMinutes(this, m_duration);
    if (!self || !minutes) {
        co_return;
    }
    m_duration = *minutes;
    refresh();
}
