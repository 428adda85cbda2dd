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

#include "ui/navigator.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

CreateExamLarge::CreateExamLarge(QWidget *parent)
    : QWidget(parent)
{
    const DateTime now = DateTime::now().toLocal();
    const DateTime start = now.addSecs(24 * 60 * 60);
    m_objResult = now.addSecs(24 * 60 * 60);

    QVBoxLayout *page = makePageColumn(this, true);
    AppBar *bar = makeStatusAppBar(QStringLiteral("CREATE EXAM"), this);
    bar->setBackAction([this] { warning(); });
    page->addWidget(bar);
    const FormBody body = addScrollingBody(page, this);

    QFrame *box = makeBorderedBox(QStringLiteral("settingsBox"), body.content);
    auto *rows = static_cast<QVBoxLayout *>(box->layout());
    rows->setSpacing(6);

    m_nameDoc = new QTextDocument(this);
    m_nameField = new CustomTextField(m_nameDoc, true, [this](const QString &text) {
        return newExamNameProblem(text, m_examService);
    });
    m_nameField->setMinimumWidth(320);
    rows->addWidget(makeInfoRow(QStringLiteral("Exam Name: "), m_nameField, box));

    m_schedule = new ExamSchedule(
        {QStringLiteral("Date Of Exam:"), QString(), QStringLiteral("Exam Start Time:"),
         QStringLiteral("Select Exam Start Time:"), QStringLiteral(" Latest Start Time:"),
         QStringLiteral("Select  Latest Start Time:")},
        start, start.addSecs(5 * 60), box, [this] { refresh(); });
    m_windowNote = new QLabel(box);
    m_windowNote->setTextFormat(Qt::PlainText);
    m_windowNote->setWordWrap(true);
    QFont italic = appFont(15);
    italic.setItalic(true);
    m_windowNote->setFont(italic);
    m_objResultRow = new PickerRow(
        QStringLiteral("Objective Questions Result Available from:"), IconKind::Calendar, QString(),
        [this] { selectObjResultDay(); }, box);
    for (QWidget *row : std::initializer_list<QWidget *>{
             m_schedule->dayRow(), m_schedule->startRow(), m_schedule->latestRow(), m_windowNote,
             m_schedule->durationRow(), m_objResultRow}) {
        rows->addWidget(row);
    }
    body.column->addWidget(box, 0, Qt::AlignHCenter);

    addFormButtonRow(body.column, body.content,
                     {{QStringLiteral("Import from Word (.docx)"), QStringLiteral("import"),
                       std::bind_front(&CreateExamLarge::showDocxTips, this)},
                      {QStringLiteral("Paste"), QStringLiteral("paste"),
                       std::bind_front(&CreateExamLarge::paste, this)},
                      {QStringLiteral("Preview"), QStringLiteral("preview"),
                       std::bind_front(&CreateExamLarge::preview, this)},
                      {QStringLiteral("Create Exam"), QStringLiteral("create"),
                       std::bind_front(&CreateExamLarge::createExam, this)}});
    body.column->addStretch(1);
    refresh();
}

CreateExamLarge::~CreateExamLarge() = default;

void CreateExamLarge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    routeBackTo(this, [this] { warning(); });
}

DateTime CreateExamLarge::startDate() const
{
    return m_schedule->start;
}

DateTime CreateExamLarge::latestTime() const
{
    return m_schedule->latest;
}

std::chrono::minutes CreateExamLarge::duration() const
{
    return m_schedule->duration;
}

void CreateExamLarge::refresh()
{
    m_schedule->showValues();
    m_windowNote->setText(startWindowText(m_schedule->start, m_schedule->latest));
    m_objResultRow->setValue(examDayText(m_objResult));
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
    if (m_schedule->latest < m_schedule->start) {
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
    exam.duration = m_schedule->duration.count();
    exam.createdAt = DateTime::now().toLocal();
    exam.startDate = m_schedule->start;
    exam.latestTime = m_schedule->latest;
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
    m_schedule->start = ExamTimeExtensions::startLocal(copied);
    m_schedule->latest = ExamTimeExtensions::latestLocal(copied);
    m_objResult = ExamTimeExtensions::objectiveResultLocal(copied);
    m_schedule->duration = std::chrono::minutes(copied.duration);
    m_pastedExam = std::move(copied);
    refresh();
    SnackBarHelper::showSnackBar(this, QStringLiteral("Paste Successfull"));
}

QCoro::Task<> CreateExamLarge::preview()
{
    QPointer<CreateExamLarge> self(this);
    QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Name:"), m_nameField->text()},
        {QStringLiteral("Day of Exam:"), examDayText(m_schedule->start)},
        {QStringLiteral("Start Time:"), format12Hour(m_schedule->start.toQDateTime())},
        {QStringLiteral("Latest Time:"), format12Hour(m_schedule->latest.toQDateTime())},
        {QStringLiteral("Duration:"), minutesText(m_schedule->duration.count())},
    };
    const bool save = co_await showFormPreview(this, std::move(rows));
    if (self && save) {
        createExam();
    }
}

QCoro::Task<> CreateExamLarge::warning()
{
    return confirmLeaveAndClose(this);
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
    if (m_schedule->latest < m_schedule->start) {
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
