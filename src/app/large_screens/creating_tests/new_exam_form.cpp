/*
 * Builds the common part of the screens that create an exam and turns what they hold into a stored
 * record. The constructor takes one start time from the clock, derives the other times from it and
 * lays out the name field and the schedule; a derived screen then adds rows to settingsRows() and
 * closes the form with addButtons(). storeAndOpen() gathers the same fields again, writes the
 * record under its stored name, reads it back by that name and hands the copy it read to the next
 * route.
 */
#include "large_screens/creating_tests/new_exam_form.h"

#include "class_services/record_kinds.h"
#include "controls/app_bar.h"
#include "controls/clock_widget.h"
#include "controls/custom_text_field.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "db_services/unawaited_write.h"
#include "large_screens/creating_tests/authoring_dialogs.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/authoring_texts.h"
#include "large_screens/creating_tests/exam_times.h"
#include "services/time_integrity_guard.h"
#include "utils/access_credentials.h"

#include "ui/navigator.h"

#include <QFrame>
#include <QTextDocument>
#include <QVBoxLayout>

NewExamForm::NewExamForm(NewExamFormSetup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
{
    // One reading of the clock serves the start, the latest start and the objective results, so
    // the three cannot differ by the time the constructor takes.
    const DateTime start = DateTime::now().toLocal().addSecs(24 * 60 * 60);
    m_objResult = start;

    QVBoxLayout *page = makePageColumn(this, true);
    AppBar *bar = makeStatusAppBar(m_setup.title, this);
    bar->setBackAction([this] { warning(); });
    page->addWidget(bar);
    m_body = addScrollingBody(page, this);

    m_box = makeBorderedBox(QStringLiteral("settingsBox"), m_body.content);
    settingsRows()->setSpacing(6);
    m_nameDoc = new QTextDocument(this);
    m_nameField = new CustomTextField(m_nameDoc, true, [this](const QString &text) {
        return newExamNameProblem(text, m_examService, m_setup.nameSuffix);
    });
    m_nameField->setSingleLine(true);
    m_nameField->setMinimumWidth(320);
    settingsRows()->addWidget(makeInfoRow(QStringLiteral("Exam Name: "), m_nameField, m_box));

    // With startToTheMinute a start of 10:15:42 gives a latest start of 10:20:00, without it
    // 10:20:42. The start handed to the schedule keeps its seconds; storeAndOpen() drops them for
    // the record.
    const DateTime latest =
        (m_setup.startToTheMinute ? onDay(start, start.date()) : start).addSecs(5 * 60);
    m_schedule = new ExamSchedule(m_setup.captions, start, latest, m_box, {});
    m_body.column->addWidget(m_box, 0, Qt::AlignHCenter);
}

NewExamForm::~NewExamForm() = default;

void NewExamForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    leaveThrough(this, [this] { return warning(); });
}

QCoro::Task<> NewExamForm::warning()
{
    return confirmLeaveAndClose(this, m_setup.leaveText);
}

QVBoxLayout *NewExamForm::settingsRows() const
{
    // The cast is unchecked: it relies on makeBorderedBox() giving the box a QVBoxLayout.
    return static_cast<QVBoxLayout *>(m_box->layout());
}

void NewExamForm::addButtons(const QList<FormAction> &actions)
{
    // Called after the settings are complete: the stretch takes the space below the buttons, so a
    // widget added to the column later would stand under it.
    addFormButtonRow(m_body.column, m_body.content, actions);
    m_body.column->addStretch(1);
}

QString NewExamForm::storedName() const
{
    return m_nameField->text() + m_setup.nameSuffix;
}

QList<std::pair<QString, QString>> NewExamForm::previewRows() const
{
    return {
        {QStringLiteral("Name:"), storedName()},
        {QStringLiteral("Day of Exam:"), examDayText(m_schedule->start)},
        {QStringLiteral("Start Time:"), format12Hour(m_schedule->start.toQDateTime())},
        {QStringLiteral("Latest Time:"), format12Hour(m_schedule->latest.toQDateTime())},
        {QStringLiteral("Duration:"), minutesText(m_schedule->duration.count())},
    };
}

bool NewExamForm::storeAndOpen(Exam exam, const QString &route)
{
    // This refusal and the one for the password come before the write, so both leave the store as
    // it was.
    if (!TimeIntegrityGuard::isTimeValid()) {
        TimeIntegrityGuard::checkAndRedirect(this);
        return false;
    }
    const std::optional<QString> pin = ExamPassword::draw();
    if (!pin) {
        SnackBarHelper::showSnackBar(this, ExamPassword::unavailableMessage());
        return false;
    }
    const DateTime start = m_schedule->start;
    exam.name = storedName();
    exam.duration = m_schedule->duration.count();
    exam.createdAt = DateTime::now().toLocal();
    exam.startDate = m_setup.startToTheMinute ? onDay(start, start.date()) : start;
    exam.latestTime = m_schedule->latest;
    exam.objResult = m_objResult;
    exam.pin = *pin;
    exam.type = ExamOrigin::madeByUser;
    exam.shuffle = true;
    exam.accessKey.clear();
    exam.accessPassword.clear();
    exam.revoked = false;
    exam.enableFaceMonitor = false;
    exam.id.reset();

    writeUnawaited(m_examService.add(exam.name, exam), QStringLiteral("the new exam ") + exam.name,
                   "the store holds it at once, and it is read back from there below");
    // The next screen gets the store's copy, not the local exam, whose id was cleared above.
    const std::optional<Exam> stored = m_examService.get(exam.name);
    if (!stored) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::couldNotSave);
        return false;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, route, QVariant::fromValue(*stored));
    }
    return true;
}
