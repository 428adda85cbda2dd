#include "large_screens/creating_tests/create_exam_large.h"

#include "class_services/record_kinds.h"
#include "controls/app_font.h"
#include "controls/busy_overlay.h"
#include "controls/custom_text_field.h"
#include "controls/form_rows.h"
#include "controls/snack_bar_helper.h"
#include "import/word_exam_importer.h"
#include "large_screens/creating_tests/authoring_dialogs.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/authoring_texts.h"
#include "large_screens/creating_tests/exam_times.h"
#include "large_screens/creating_tests/word_import_dialogs.h"
#include "providers/copy_slots.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "utils/time_extensions.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

CreateExamLarge::CreateExamLarge(QWidget *parent)
    : NewExamForm(
          {QStringLiteral("CREATE EXAM"),
           {QStringLiteral("Date Of Exam:"), QString(), QStringLiteral("Exam Start Time:"),
            QStringLiteral("Select Exam Start Time:"), QStringLiteral(" Latest Start Time:"),
            QStringLiteral("Select  Latest Start Time:")},
           QString(),
           AuthoringTexts::leaveWarning,
           false},
          parent)
{
    QFrame *box = settingsBox();
    m_windowNote = new QLabel(box);
    m_windowNote->setTextFormat(Qt::PlainText);
    m_windowNote->setWordWrap(true);
    QFont italic = appFont(15);
    italic.setItalic(true);
    m_windowNote->setFont(italic);
    m_objResultRow = new PickerRow(
        QStringLiteral("Objective Questions Result Available from:"), IconKind::Calendar, QString(),
        [this] { selectObjResultDay(); }, box);
    m_schedule->setChanged([this] { refresh(); });
    for (QWidget *row : std::initializer_list<QWidget *>{
             m_schedule->dayRow(), m_schedule->startRow(), m_schedule->latestRow(), m_windowNote,
             m_schedule->durationRow(), m_objResultRow}) {
        settingsRows()->addWidget(row);
    }
    addButtons({{QStringLiteral("Import from Word (.docx)"), QStringLiteral("import"),
                 std::bind_front(&CreateExamLarge::showDocxTips, this)},
                {QStringLiteral("Paste"), QStringLiteral("paste"),
                 std::bind_front(&CreateExamLarge::paste, this)},
                {QStringLiteral("Preview"), QStringLiteral("preview"),
                 std::bind_front(&CreateExamLarge::preview, this)},
                {QStringLiteral("Create Exam"), QStringLiteral("create"),
                 std::bind_front(&CreateExamLarge::createExam, this)}});
    refresh();
}

CreateExamLarge::~CreateExamLarge() = default;

void CreateExamLarge::refresh()
{
    m_schedule->showValues();
    m_windowNote->setText(startWindowText(m_schedule->start, m_schedule->latest));
    m_objResultRow->setValue(examDayText(m_objResult));
}

void CreateExamLarge::createExam()
{
    if (!nameField()->validate()) {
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
    storeAndOpen(std::move(exam), Routes::createQuestions);
}

QCoro::Task<> CreateExamLarge::paste()
{
    QPointer<CreateExamLarge> self(this);
    QCoro::Task<bool> asked = confirmPasteOf(
        this, [] { return copiedExam().has_value(); },
        QStringLiteral("No Paste options Availiable"));
    const bool confirmed = co_await std::move(asked);
    if (!self || !confirmed) {
        co_return;
    }
    // The screen keeps its own copy; the slot is emptied.
    Exam copied = std::exchange(copiedExam(), std::nullopt).value();
    // A name the teacher typed stays: only an empty field takes the copied exam's name.
    if (nameField()->text().trimmed().isEmpty()) {
        nameDocument()->setPlainText(copied.name);
    }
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
    QCoro::Task<bool> shown = showFormPreview(this, previewRows());
    const bool save = co_await std::move(shown);
    if (self && save) {
        createExam();
    }
}

QCoro::Task<> CreateExamLarge::showDocxTips()
{
    return tipsThenImport(this, QStringLiteral("Document Formatting Tips"), objectiveDocxGuide(),
                          [this] { return importFromWord(); });
}

QCoro::Task<> CreateExamLarge::importFromWord()
{
    if (nameField()->text().trimmed().isEmpty()) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::enterNameFirst);
        co_return;
    }
    if (!nameField()->validate()) {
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
    QCoro::Task<DocxOutcome<ParsedExamResult>> reading =
        runWhileBusy(this, AuthoringTexts::readingDocument,
                     [document = *bytes] { return WordExamImporter().parseDocx(document); });
    const DocxOutcome<ParsedExamResult> parsed = co_await std::move(reading);
    if (!self) {
        co_return;
    }
    if (!parsed.ok()) {
        SnackBarHelper::showSnackBar(this, parsed.error().message);
        co_return;
    }
    const bool import = co_await showObjectiveImportPreview(this, parsed.result());
    if (!self || !import) {
        co_return;
    }
    Exam exam;
    exam.questions = QList<Question>{emptyItem(EntryType::section)} + parsed.result().questions;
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
