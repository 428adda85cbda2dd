/*
 * Adds an essay section to an exam that was handed in, stores the exam and puts the essay question
 * editor in this screen's place. Creating, saving from the preview and importing a Word document
 * all end in storeSection(), which runs its work once per screen. The dialogs are coroutines that
 * can outlast the screen, so each one that goes on to use the screen checks a QPointer after its
 * wait.
 */
#include "large_screens/creating_tests/create_essay_large.h"

#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/empty_state_page.h"
#include "controls/form_rows.h"
#include "controls/snack_bar_helper.h"
#include "db_services/unawaited_write.h"
#include "large_screens/creating_tests/authoring_dialogs.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/exam_times.h"
#include "large_screens/creating_tests/word_import_dialogs.h"
#include "routes.h"

#include "ui/navigator.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

CreateEssayLarge::CreateEssayLarge(Exam exam, QWidget *parent)
    : QWidget(parent)
    , m_exam(std::move(exam))
{
    QVBoxLayout *page = makePageColumn(this, true);
    AppBar *bar = makeStatusAppBar(QStringLiteral("CREATE ESSAY"), this);
    // The task is dropped here: a QCoro coroutine starts at once and runs on without its task
    // object.
    bar->setBackAction([this] { confirmExit(); });
    page->addWidget(bar);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(16);
    m_durationRow = new PickerRow(
        QStringLiteral("Duration:"), IconKind::Clock, QStringLiteral("Set Essay Duration"),
        [this] { selectDuration(); }, this);
    m_durationRow->setMaximumWidth(520);
    column->addWidget(m_durationRow);

    auto *label = new QLabel(QStringLiteral("INSTRUCTIONS"), this);
    label->setFont(appFont(15, QFont::Bold));
    column->addWidget(label);
    m_instructions = new QPlainTextEdit(this);
    m_instructions->setObjectName(QStringLiteral("instructions"));
    m_instructions->setFont(appFont(15));
    // Tab leaves the field for the buttons below, as in every other field of the forms.
    m_instructions->setTabChangesFocus(true);
    // Room for eight lines.
    m_instructions->setFixedHeight(QFontMetrics(m_instructions->font()).lineSpacing() * 8 + 16);
    column->addWidget(m_instructions);
    column->addStretch(1);

    addFormButtonRow(column, this,
                     {{QStringLiteral("Import Essay (.docx)"), QStringLiteral("import"),
                       std::bind_front(&CreateEssayLarge::showDocxTips, this)},
                      {QStringLiteral("Preview"), QStringLiteral("preview"),
                       std::bind_front(&CreateEssayLarge::preview, this)},
                      {QStringLiteral("Create Essay"), QStringLiteral("create"),
                       std::bind_front(&CreateEssayLarge::createEssay, this)}},
                     ButtonsAt::End);
    page->addLayout(column, 1);

    // Shows the default, "120 minutes", until another duration is picked.
    m_durationRow->setValue(minutesText(m_duration.count()));
}

CreateEssayLarge::~CreateEssayLarge() = default;

// A back request asks the same question as the arrow of the app bar, so neither way out skips the
// confirmation.
void CreateEssayLarge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    leaveThrough(this, [this] { return confirmExit(); });
}

void CreateEssayLarge::createEssay()
{
    storeSection({blankEssayQuestion()});
}

// The one place where the exam gets its section. An empty list still yields one blank question, so
// the editor that opens next has something to show.
void CreateEssayLarge::storeSection(QList<EssayQuestion> questions)
{
    if (m_done) {
        return;
    }
    // Set before the work and not reset, so a second press, or an import that finishes after
    // "Create Essay", cannot store the exam twice or replace the route again.
    m_done = true;
    if (questions.isEmpty()) {
        questions.append(blankEssayQuestion());
    }
    m_exam.hasEssay = true;
    // An exam "Biology" gets the section "Biology Essay". The exam itself keeps its name, which is
    // also what it is stored under below.
    m_exam.essay = Essay{m_exam.name + QStringLiteral(" Essay"), std::move(questions),
                         m_duration.count(), m_instructions->toPlainText()};
    // The write is not waited for. The editor gets the exam itself through the route's argument
    // and so does not depend on the write having finished.
    writeUnawaited(m_examService.add(m_exam.name, m_exam),
                   QStringLiteral("the new essay exam ") + m_exam.name,
                   "the essay editor that opens next holds the exam and stores it with each "
                   "question");
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::createEssayQuestions,
                                     QVariant::fromValue(m_exam));
    }
}

QCoro::Task<> CreateEssayLarge::preview()
{
    const QPointer<CreateEssayLarge> self(this);
    QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Name : "), m_exam.name + QStringLiteral(" Essay")},
        {QStringLiteral("Duration : "), minutesText(m_duration.count())},
    };
    // No check is passed for "Save", as this form has nothing to refuse: the name comes from the
    // exam and the duration has a default.
    const bool save = co_await showFormPreview(this, std::move(rows), {}, QString());
    // The preview is closed by now, so that it is this screen the editor replaces.
    if (self && save) {
        createEssay();
    }
}

QCoro::Task<> CreateEssayLarge::showDocxTips()
{
    // The import step may use this directly, because tipsThenImport() runs it only while the
    // screen is there.
    return tipsThenImport(this, QStringLiteral("Docx Tips"), essayDocxGuide(),
                          [this] { return importEssayFromWord(); });
}

QCoro::Task<> CreateEssayLarge::importEssayFromWord()
{
    const QPointer<CreateEssayLarge> self(this);
    // The condition is asked once the file is chosen. If the section is created later, while the
    // import preview is open, the m_done test in storeSection() stops the second one.
    QCoro::Task<std::optional<QList<EssayQuestion>>> imported = importEssayQuestions(
        this, QStringLiteral("Import Preview — Essay"), [self] { return !self || self->m_done; });
    const std::optional<QList<EssayQuestion>> questions = co_await std::move(imported);
    if (self && questions) {
        storeSection(*questions);
    }
}

QCoro::Task<> CreateEssayLarge::selectDuration()
{
    const QPointer<CreateEssayLarge> self(this);
    // Cancelling gives no value, and the duration and its row stay as they were.
    const std::optional<std::chrono::minutes> minutes = co_await pickMinutes(this, m_duration);
    if (!self || !minutes) {
        co_return;
    }
    m_duration = *minutes;
    m_durationRow->setValue(minutesText(m_duration.count()));
}

QCoro::Task<> CreateEssayLarge::confirmExit()
{
    return confirmLeaveAndClose(this);
}
