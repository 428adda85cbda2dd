/*
 * Creates a new exam that has an essay and no objective questions, on top of the name, schedule
 * and storing that NewExamForm supplies. The essay is built from the form's fields, taken from the
 * copy slot or filled with the questions of a Word document. Each way ends in storeNewExam(),
 * which opens the essay question editor. Name and times are checked before that, and an import
 * checks them before it asks for a file.
 */
#include "large_screens/creating_tests/create_essay_only.h"

#include "controls/custom_text_field.h"
#include "controls/form_rows.h"
#include "controls/keyboard_focus.h"
#include "controls/snack_bar_helper.h"
#include "large_screens/creating_tests/authoring_dialogs.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/authoring_texts.h"
#include "large_screens/creating_tests/exam_times.h"
#include "large_screens/creating_tests/word_import_dialogs.h"
#include "providers/copy_slots.h"
#include "routes.h"
#include "services/time_integrity_guard.h"

#include <QFrame>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The leading space is part of the suffix: "Biology" followed by it reads "Biology Essay".
const QString kEssaySuffix = QStringLiteral(" Essay");

} // namespace

CreateEssayOnly::CreateEssayOnly(QWidget *parent)
    : NewExamForm({QStringLiteral("CREATE ESSAY-ONLY EXAM"),
                   {QStringLiteral("Start Day:"), QString(), QStringLiteral("Start Time:"),
                    QStringLiteral("Select Start Time:"), QStringLiteral("Latest Start Time:"),
                    QStringLiteral("Select Latest Start Time:")},
                   kEssaySuffix,
                   QStringLiteral("Leaving will discard all changes"),
                   true},
                  parent)
{
    // Owned by the screen, so the text lives as long as the form that reads it.
    m_instructionsDoc = new QTextDocument(this);
    m_instructionsField = new CustomTextField(m_instructionsDoc, false);
    m_instructionsField->setObjectName(QStringLiteral("instructions"));
    m_instructionsField->setMinimumWidth(320);
    QWidget *previous =
        makeInfoRow(QStringLiteral("Instructions: "), m_instructionsField, settingsBox());
    settingsRows()->addWidget(previous);
    // The schedule's rows were made with the form, before the instructions above them: Tab
    // reads them after the instructions.
    for (QWidget *row :
         std::initializer_list<QWidget *>{m_schedule->dayRow(), m_schedule->startRow(),
                                          m_schedule->latestRow(), m_schedule->durationRow()}) {
        settingsRows()->addWidget(row);
        // Each call's result is the anchor for the next row, so Tab runs from the instructions
        // through day, start and latest start to duration.
        previous = placeTabStopsAfter(row, previous);
    }
    addButtons({{QStringLiteral("Import Essay (.docx)"), QStringLiteral("import"),
                 std::bind_front(&CreateEssayOnly::showDocxTips, this)},
                {QStringLiteral("Paste"), QStringLiteral("paste"),
                 std::bind_front(&CreateEssayOnly::paste, this)},
                {QStringLiteral("Preview"), QStringLiteral("preview"),
                 std::bind_front(&CreateEssayOnly::preview, this)},
                {QStringLiteral("Create Essay"), QStringLiteral("create"),
                 std::bind_front(&CreateEssayOnly::createEssay, this)}});
    m_schedule->showValues();
}

CreateEssayOnly::~CreateEssayOnly() = default;

// Tells the user why when it refuses. A start of 9:05:40 counts as 9:05:00, so a latest start of
// 9:05:00 is refused and one of 9:06:00 passes.
bool CreateEssayOnly::latestIsAfterStart()
{
    // The start counts to the minute, as it is stored.
    if (m_schedule->latest <= onDay(m_schedule->start, m_schedule->start.date())) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::latestBeforeStart);
        return false;
    }
    return true;
}

// Reads name, duration and instructions at the moment of the call, so it belongs at the point of
// storing, after the last dialog has closed. An empty list becomes one blank question.
Essay CreateEssayOnly::formEssay(QList<EssayQuestion> questions) const
{
    if (questions.isEmpty()) {
        questions.append(blankEssayQuestion());
    }
    return Essay{storedName(), std::move(questions), m_schedule->duration.count(),
                 m_instructionsField->text()};
}

void CreateEssayOnly::createEssay()
{
    // The name comes first; while it is refused the times are not looked at, so no second message
    // appears.
    if (!nameField()->validate() || !latestIsAfterStart()) {
        return;
    }
    storeNewExam(m_pastedEssay ? *m_pastedEssay : formEssay({}));
}

void CreateEssayOnly::storeNewExam(Essay essay)
{
    if (m_done) {
        return;
    }
    Exam exam;
    exam.questions.clear();
    exam.isComplete = false;
    exam.hasEssay = true;
    exam.essay = std::move(essay);
    // Takes the result of storeAndOpen(), so after a false the user can try again from the same
    // form, while after a true further calls return at once.
    m_done = storeAndOpen(std::move(exam), Routes::createEssayQuestions);
}

QCoro::Task<> CreateEssayOnly::paste()
{
    const QPointer<CreateEssayOnly> self(this);
    // The slot is looked at before and after the question, since it can be emptied while the
    // dialog is open. A true answer therefore means that there is an essay to take, which the code
    // below relies on.
    QCoro::Task<bool> asked = confirmPasteOf(
        this, [] { return copiedEssay().has_value(); },
        QStringLiteral("No paste options available"));
    const bool confirmed = co_await std::move(asked);
    if (!self || !confirmed) {
        co_return;
    }
    // The screen keeps its own copy; the slot is emptied.
    m_pastedEssay = std::exchange(copiedEssay(), std::nullopt);
    // The duration is a plain field that does not redraw its row, so showValues() has to follow.
    m_schedule->duration = std::chrono::minutes(m_pastedEssay->duration);
    m_schedule->showValues();
    SnackBarHelper::showSnackBar(this, QStringLiteral("Questions have been pasted Successfully"));
}

QCoro::Task<> CreateEssayOnly::preview()
{
    const QPointer<CreateEssayOnly> self(this);
    // The preview stays open while the name or the times are refused.
    QCoro::Task<bool> shown = showFormPreview(this, previewRows(), [self] {
        return self && self->nameField()->validate() && self->latestIsAfterStart();
    });
    const bool save = co_await std::move(shown);
    if (self && save) {
        // Runs the same checks once more, as it does for the button, so the preview is no way
        // around them.
        createEssay();
    }
}

QCoro::Task<> CreateEssayOnly::showDocxTips()
{
    return tipsThenImport(this, QStringLiteral("Docx Tips"), essayDocxGuide(),
                          [this] { return importEssayFromWord(); });
}

QCoro::Task<> CreateEssayOnly::importEssayFromWord()
{
    // A blank name gets its own message in a snack bar; other problems with the name are left to
    // the field's validation.
    if (nameField()->text().trimmed().isEmpty()) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::enterNameFirst);
        co_return;
    }
    if (!nameField()->validate()) {
        co_return;
    }
    // Checked before the file is chosen, so that a parsed document is never lost to them.
    if (!latestIsAfterStart()) {
        co_return;
    }
    // With a clock that does not pass the guard, the import ends here, before a file is asked for.
    if (!TimeIntegrityGuard::isTimeValid()) {
        TimeIntegrityGuard::checkAndRedirect(this);
        co_return;
    }
    // Taken only now because nothing above suspends; from the next wait on, the screen may be
    // gone.
    const QPointer<CreateEssayOnly> self(this);
    QCoro::Task<std::optional<QList<EssayQuestion>>> imported =
        importEssayQuestions(this, QStringLiteral("Import Preview — Essay Only"),
                             [self] { return !self || self->m_done; });
    const std::optional<QList<EssayQuestion>> questions = co_await std::move(imported);
    if (self && questions) {
        // The form's name, duration and instructions are joined with the imported questions here.
        // If an exam was stored while the import preview was open, storeNewExam() drops this one.
        storeNewExam(formEssay(*questions));
    }
}
