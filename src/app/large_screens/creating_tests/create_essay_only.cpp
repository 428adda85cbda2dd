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

#include "ui/navigator.h"

#include <QFrame>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const QString kEssaySuffix = QStringLiteral(" Essay");

} // namespace

CreateEssayOnly::CreateEssayOnly(QWidget *parent)
    : QWidget(parent)
{
    const DateTime start = DateTime::now().toLocal().addSecs(24 * 60 * 60);
    m_objResult = start;

    QVBoxLayout *page = makePageColumn(this, true);
    AppBar *bar = makeStatusAppBar(QStringLiteral("CREATE ESSAY-ONLY EXAM"), this);
    bar->setBackAction([this] { warning(); });
    page->addWidget(bar);
    const FormBody body = addScrollingBody(page, this);

    QFrame *box = makeBorderedBox(QStringLiteral("settingsBox"), body.content);
    auto *rows = static_cast<QVBoxLayout *>(box->layout());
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

    m_schedule = new ExamSchedule(
        {QStringLiteral("Start Day:"), QString(), QStringLiteral("Start Time:"),
         QStringLiteral("Select Start Time:"), QStringLiteral("Latest Start Time:"),
         QStringLiteral("Select Latest Start Time:")},
        start, onDay(start, start.date()).addSecs(5 * 60), box, {});
    for (QWidget *row :
         std::initializer_list<QWidget *>{m_schedule->dayRow(), m_schedule->startRow(),
                                          m_schedule->latestRow(), m_schedule->durationRow()}) {
        rows->addWidget(row);
    }
    body.column->addWidget(box, 0, Qt::AlignHCenter);

    addFormButtonRow(body.column, body.content,
                     {{QStringLiteral("Import Essay (.docx)"), QStringLiteral("import"),
                       std::bind_front(&CreateEssayOnly::showDocxTips, this)},
                      {QStringLiteral("Paste"), QStringLiteral("paste"),
                       std::bind_front(&CreateEssayOnly::paste, this)},
                      {QStringLiteral("Preview"), QStringLiteral("preview"),
                       std::bind_front(&CreateEssayOnly::preview, this)},
                      {QStringLiteral("Create Essay"), QStringLiteral("create"),
                       std::bind_front(&CreateEssayOnly::createEssay, this)}});
    body.column->addStretch(1);
    m_schedule->showValues();
}

CreateEssayOnly::~CreateEssayOnly() = default;

void CreateEssayOnly::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    routeBackTo(this, [this] { warning(); });
}

DateTime CreateEssayOnly::startDate() const
{
    return m_schedule->start;
}

DateTime CreateEssayOnly::latestTime() const
{
    return m_schedule->latest;
}

std::chrono::minutes CreateEssayOnly::duration() const
{
    return m_schedule->duration;
}

bool CreateEssayOnly::latestIsAfterStart()
{
    // The start counts to the minute, as it is stored.
    if (m_schedule->latest <= onDay(m_schedule->start, m_schedule->start.date())) {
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
    return Essay{m_nameField->text() + kEssaySuffix, std::move(questions),
                 m_schedule->duration.count(), m_instructionsField->text()};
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
    exam.duration = m_schedule->duration.count();
    exam.createdAt = DateTime::now().toLocal();
    exam.startDate = onDay(m_schedule->start, m_schedule->start.date());
    exam.latestTime = m_schedule->latest;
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
    m_schedule->duration = std::chrono::minutes(m_pastedEssay->duration);
    m_schedule->showValues();
    SnackBarHelper::showSnackBar(this, QStringLiteral("Questions have been pasted Successfully"));
}

QCoro::Task<> CreateEssayOnly::preview()
{
    const QPointer<CreateEssayOnly> self(this);
    QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Name:"), m_nameField->text() + kEssaySuffix},
        {QStringLiteral("Day of Exam:"), examDayText(m_schedule->start)},
        {QStringLiteral("Start Time:"), format12Hour(m_schedule->start.toQDateTime())},
        {QStringLiteral("Latest Time:"), format12Hour(m_schedule->latest.toQDateTime())},
        {QStringLiteral("Duration:"), minutesText(m_schedule->duration.count())},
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
    return confirmLeaveAndClose(this, QStringLiteral("Leaving will discard all changes"));
}

QCoro::Task<> CreateEssayOnly::showDocxTips()
{
    const QPointer<CreateEssayOnly> self(this);
    QCoro::Task<bool> tips = showEssayDocxTips(this);
    const bool import = co_await std::move(tips);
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
    storeNewExam(formEssay(essayQuestionsOf(parsed.result())));
}
