/*
 * Shows a made assignment as summary rows, access lines and buttons, and lets its name,
 * instruction and due date be edited. m_assignment is the source of what is shown: refresh
 * rebuilds the three parts from it. An edit runs from the dialog built in edit, through selectdate
 * for the due date, to applyEdit, which writes a changed copy and takes it over only when the
 * store reports success. Because these steps are coroutines, the screen can be destroyed while one
 * waits, so they hold a QPointer to it and test that before touching members. The remaining
 * buttons navigate onward with the current record.
 */
#include "assignments/create_assigment/finish_assignment.h"

#include "assignments/assignment_lists/made_assignments.h"
#include "assignments/create_assigment/create_assignment.h"
#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/custom_text_field.h"
#include "controls/dialog_card.h"
#include "controls/form_rows.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/authoring_texts.h"
#include "large_screens/creating_tests/exam_times.h"
#include "large_screens/creating_tests/finish_summary.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "routes.h"
#include "utils/string_extension.h"
#include "utils/time_of_day_x.h"

#include "core/date_format.h"
#include "core/number_format.h"
#include "ui/navigator.h"
#include "ui/pickers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QShowEvent>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcFinishAssignment, "tundro.assignments.finish")

namespace {

constexpr QStringView kDatePattern = u"EEEE, MMMM d, y";

// The stored time is converted to local time first, since the weekday and date can differ from
// those in another zone. No time gives an empty text.
QString dayText(const std::optional<DateTime> &time)
{
    return time ? DateFormat::format(time->toLocal(), kDatePattern) : QString();
}

// "3:05 pm Tuesday, May 6, 2031"
QString dueText(const std::optional<DateTime> &time)
{
    return time
               ? TimeOfDayX::format12(timeOfDay(time->toLocal())) + QLatin1Char(' ') + dayText(time)
               : QString();
}

// Plain text format keeps QLabel from detecting markup in the text and rendering it.
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// The comparison is exact and case-sensitive. Anything other than "essay" is summarised like an
// objective assignment, yet buildButtons offers the practice upload only for exactly "objective".
bool isEssay(const Assignment &assignment)
{
    return assignment.type == QLatin1String("essay");
}

} // namespace

FinishAssignment::FinishAssignment(Assignment assignment, QWidget *parent)
    : FinishAssignment(std::move(assignment), localNow, parent)
{}

// m_dueDate is initialised from m_assignment, which works because m_assignment is declared earlier
// in the class. The page must be built before refresh, which fills the boxes held in m_page.
FinishAssignment::FinishAssignment(Assignment assignment, LocalClock now, QWidget *parent)
    : QWidget(parent)
    , m_assignment(std::move(assignment))
    , m_now(std::move(now))
    , m_service(std::make_unique<DbAssignmentService>())
    , m_dueDate(m_assignment.dueDate)
{
    m_page = buildFinishPage(this, QStringLiteral("FINISH ASSIGNMENT"), [this] { backToList(); });
    refresh();
}

FinishAssignment::~FinishAssignment() = default;

void FinishAssignment::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return; // the window came back, not this screen
    }
    settleFinishScreen(this, [this] { backToList(); });
}

// Has to run after m_assignment changes, as the three parts show texts computed at the time of the
// call.
void FinishAssignment::refresh()
{
    buildSummary();
    buildAccess();
    buildButtons();
}

// For essays the marks are added up: questions worth 2, 2.5 and 5 give a sum of 9.5, which
// NumberFormat::total turns into text. An objective assignment with 12 questions shows 12 both as
// count and as marks. A missing list counts as 0 in either case.
void FinishAssignment::buildSummary()
{
    const bool essay = isEssay(m_assignment);
    QString count;
    QString marks;
    if (essay) {
        const qsizetype questions =
            m_assignment.essayQuestions ? m_assignment.essayQuestions->size() : 0;
        count = QString::number(questions);
        if (m_assignment.essayQuestions) {
            double sum = 0;
            for (const AssignmentQuestion &question : *m_assignment.essayQuestions) {
                sum += question.marksAvailable;
            }
            marks = NumberFormat::total(sum);
        } else {
            marks = QStringLiteral("0");
        }
    } else {
        // One mark per objective question.
        count = QString::number(
            m_assignment.objectiveQuestions ? m_assignment.objectiveQuestions->size() : 0);
        marks = count;
    }
    // The rows are kept in m_summary so that summary() returns the same texts that are put on the
    // screen.
    m_summary = {
        {QStringLiteral("Name :"), m_assignment.name},
        {QStringLiteral("Due Date :"), dueText(m_assignment.dueDate)},
        {QStringLiteral("Assignment Type :"), StringExtension::capitalize(m_assignment.type)},
        {QStringLiteral("No. of Questions :"), count},
        {QStringLiteral("Total Marks available :"), marks},
    };
    showSummaryRows(m_page.summaryBox, m_summary);
}

QString FinishAssignment::accessKeyText() const
{
    // A missing key is passed as an empty text. The hide flag is read at the time of the call, so
    // a changed flag shows only once the line is built again.
    return accessLineText(QStringLiteral("Access Key : "),
                          m_assignment.accessKey.value_or(QString()), m_hideAccessKey,
                          QStringLiteral("No Access Key Yet"));
}

QString FinishAssignment::accessPasswordText() const
{
    return accessLineText(QStringLiteral("Access Password : "),
                          m_assignment.accessPassword.value_or(QString()), m_hideAccessPassword,
                          QStringLiteral("No Access Password Yet"));
}

void FinishAssignment::buildAccess()
{
    // The lines receive pointers to the hide flags and a callback that runs this method again. The
    // rerun is needed after a flag changes because the key and password texts are computed here,
    // before the call.
    showAccessLines(
        m_page.accessBox,
        {{QStringLiteral("accessKey"), accessKeyText(), &m_hideAccessKey},
         {QStringLiteral("accessPassword"), accessPasswordText(), &m_hideAccessPassword}},
        [this] { buildAccess(); });
}

void FinishAssignment::buildButtons()
{
    QList<FormAction> actions{
        {QStringLiteral("Edit"), QStringLiteral("Edit"),
         [this] {
             // A QCoro task starts running at the call, so edit continues although the returned
             // task is dropped.
             edit();
         }},
        {QStringLiteral("Preview"), QStringLiteral("Preview"),
         [this] {
             preview();
         }},
    };
    if (m_assignment.type == QLatin1String("objective")) {
        actions.append(
            {QStringLiteral("Upload as Practice"), QStringLiteral("Upload as Practice"), [this] {
                 uploadAsPractice();
             }});
    }
    // Appended last so that "Done" stays at the end whether or not the practice button was added.
    actions.append({QStringLiteral("Done"), QStringLiteral("Done"), [this] {
                        done();
                    }});
    replaceFormButtons(m_page.buttons, actions);
}

// ---- edit -----------------------------------------------------------------------------------

QCoro::Task<> FinishAssignment::edit()
{
    if (!Navigator::of(this)) {
        co_return;
    }
    const EditDialogBody form =
        makeEditDialogBody(keptNameDocument(m_nameDoc, this, m_assignment.name),
                           QStringLiteral("Name"), QStringLiteral("name"));
    QWidget *body = form.body;
    QVBoxLayout *column = form.column;
    CustomTextField *nameField = form.name;
    // The instruction document is a child of the dialog body and starts from the stored
    // instruction at each opening; only the name document is kept between openings.
    auto *instructionDoc = new QTextDocument(body);
    instructionDoc->setPlainText(m_assignment.instruction);
    auto *instructionField =
        new CustomTextField(instructionDoc, false, {}, QStringLiteral("Instruction"), body);
    instructionField->setObjectName(QStringLiteral("instruction"));
    column->addWidget(instructionField);

    // The dialog's own due date: "CLOSE" leaves the screen's as it was.
    auto due = std::make_shared<std::optional<DateTime>>(m_dueDate);
    auto *dueRow = new QWidget(body);
    auto *dueLine = new QHBoxLayout(dueRow);
    dueLine->setContentsMargins(0, 4, 0, 4);
    dueLine->addWidget(plainLabel(QStringLiteral("Due Date: "), appFont(16), dueRow));
    QLabel *dueValue = plainLabel(dueText(*due), appFont(16, QFont::Bold), dueRow);
    dueValue->setObjectName(QStringLiteral("dueDate"));
    dueLine->addWidget(dueValue);
    dueLine->addStretch(1);
    auto *calendar = new QToolButton(dueRow);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setAutoRaise(true);
    calendar->setIcon(makeIcon(IconKind::Calendar, Colors::secondary));
    dueLine->addWidget(calendar);
    column->addWidget(dueRow);

    const QPointer<FinishAssignment> self(this);
    // The label is the connection's context, so the handler goes away with the dialog's row. The
    // due date sits behind a shared pointer because this handler changes it and the save handler
    // reads it later.
    connect(calendar, &QToolButton::clicked, dueValue, [self, due, dueValue] {
        if (!self) {
            return;
        }
        // With the label as context, a result that arrives after the label is destroyed is
        // dropped. A cancelled date picker returns the date it was given, so the text then stays
        // the same.
        QCoro::connect(self->selectdate(*due), dueValue,
                       [due, dueValue](std::optional<DateTime> picked) {
                           *due = picked;
                           dueValue->setText(dueText(picked));
                       });
    });

    const EditDialogFrame frame{QStringLiteral("CLOSE"), QStringLiteral("CLOSE"),
                                QStringLiteral("Save"), QStringLiteral("editAssignmentDialog")};
    // A press of "Save" while an earlier write is still running is ignored. The values are read
    // from the fields at the time of the press, not when the dialog was built.
    std::function<void(QWidget *)> save = [self, due, nameField, instructionDoc](QWidget *dialog) {
        if (!self || self->m_saving) {
            return;
        }
        Edited edited{nameField->text(), instructionDoc->toPlainText(), *due};
        // The dialog closes once the changes are stored; a refused name or a failed write keeps
        // it open.
        QCoro::connect(self->applyEdit(std::move(edited)), dialog, [dialog](bool ok) {
            if (ok) {
                closeDialog(dialog, true);
            }
        });
    };
    QCoro::Task<> shown = showEditDialog(this, body, frame, std::move(save));
    co_await std::move(shown);
}

// Returns true only after the change is stored and shown. The name checks come first and run only
// for a changed name, so saving a new due date under the old name is refused neither as taken nor
// as too long.
QCoro::Task<bool> FinishAssignment::applyEdit(Edited edited)
{
    if (m_saving) {
        co_return false;
    }
    const QString oldName = m_assignment.name;
    // An emptied name field means no rename: clearing "Essay 1" and saving keeps "Essay 1".
    const QString newName = edited.name.isEmpty() ? oldName : edited.name;
    if (newName != oldName && isAssignmentNameTaken(*m_service, newName, oldName)) {
        SnackBarHelper::showSnackBar(this, assignmentNameTakenText);
        co_return false;
    }
    if (newName != oldName && !fitsStoreKey(newName)) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::nameTooLong);
        co_return false;
    }
    // The edits go into a copy, so a failed write leaves m_assignment and the screen as they were.
    Assignment changed = m_assignment;
    changed.name = newName;
    // An empty instruction keeps the previous one, so the text can be replaced here but not
    // cleared. The due date is taken over as it is, even when there is none.
    if (!edited.instruction.isEmpty()) {
        changed.instruction = edited.instruction;
    }
    changed.dueDate = edited.dueDate;

    // Set only after the name checks, so a refusal cannot leave it on, and before the wait, so a
    // second save is turned away while this one runs.
    m_saving = true;
    const QPointer<FinishAssignment> self(this);
    QCoro::Task<StoreResult> written = m_service->rename(oldName, newName, changed);
    const StoreResult result = co_await std::move(written);
    // The screen may have been destroyed during the write; its members must not be touched before
    // this test.
    if (!self) {
        co_return false;
    }
    // Cleared before the result is examined, so that a failed write can be tried again.
    m_saving = false;
    if (!result.ok()) {
        qCWarning(lcFinishAssignment) << "Storing the edited assignment failed:" << result.error;
        SnackBarHelper::showSnackBar(this, QStringLiteral("Failed to save: ") + result.error);
        co_return false;
    }
    // m_dueDate follows the stored record, since the next edit dialog starts from it.
    m_assignment = std::move(changed);
    m_dueDate = m_assignment.dueDate;
    refresh();
    co_return true;
}

// At 15:05 on 6 May, a due date of 1 May opens the pickers at the present moment, while one of 9
// May, 10:00 opens them there. Choosing 10 May and dismissing the time gives 10 May, 00:00.
// Without a navigator, or when no day is chosen, the given value comes back unchanged.
QCoro::Task<std::optional<DateTime>> FinishAssignment::selectdate(std::optional<DateTime> current)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return current;
    }
    const DateTime now = RecordTime::toLocal(m_now());
    // A due date that is missing or past starts the pickers from now.
    const DateTime start = current && current->toLocal() >= now ? current->toLocal() : now;
    const QPointer<FinishAssignment> self(this);
    QCoro::Task<std::optional<QDate>> datePicked =
        showDatePicker(navigator, start.date(), now.date(), QDate(2102, 1, 1));
    const std::optional<QDate> day = co_await std::move(datePicked);
    // Tested before the time picker opens, because the screen can vanish while the date picker is
    // waiting. After the second wait only local values are read, so the test is not repeated.
    if (!self || !day) {
        co_return current;
    }
    const TimeOfDay initial = timeOfDay(start);
    QCoro::Task<std::optional<QTime>> timePicked = showTimePicker(
        navigator, QTime(initial.hour, initial.minute), false, QStringLiteral("Cancel"));
    const std::optional<QTime> time = co_await std::move(timePicked);
    // A dismissed time is the start of the day.
    co_return localAt(*day, time ? TimeOfDay{time->hour(), time->minute()} : TimeOfDay{0, 0});
}

// ---- onward ---------------------------------------------------------------------------------

void openPracticeUpload(QWidget *from, const Assignment &assignment)
{
    // A practice of nothing would be published as one: refused as an incomplete one would be.
    const Assignment practice = practiceCopy(assignment);
    // The check is made on the practice copy rather than the original, because the copy is what
    // the upload page receives.
    if (!assignmentHoldsAQuestion(practice)) {
        SnackBarHelper::showSnackBar(from,
                                     QStringLiteral("A practice needs at least one question"));
        return;
    }
    if (Navigator *navigator = Navigator::of(from)) {
        navigator->pushNamed(Routes::uploadPracticePage, QVariant::fromValue(practice));
    }
}

// The essay preview gets just the question list, the objective preview the whole assignment. An
// empty list still opens a preview; with neither list present nothing happens.
void FinishAssignment::preview()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    if (isEssay(m_assignment) && m_assignment.essayQuestions) {
        navigator->pushNamed(Routes::pPreviewAssignmentList,
                             QVariant::fromValue(*m_assignment.essayQuestions));
    } else if (m_assignment.objectiveQuestions) {
        navigator->pushNamed(Routes::previewObjAssignment, QVariant::fromValue(m_assignment));
    }
}

void FinishAssignment::uploadAsPractice()
{
    openPracticeUpload(this, m_assignment);
}

// Only this screen is replaced, so the routes below it remain, unlike in backToList.
void FinishAssignment::done()
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRoute(this, new MadeAssignments);
    }
}

void FinishAssignment::backToList()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    // With the gate, two other screens and this one open, popUntil leaves the gate, and My
    // Assignments then goes on top. The navigator is fetched beforehand because this screen is
    // itself among those closed; no member is used after that.
    navigator->popUntil(Routes::signInGate);
    navigator->push(new MadeAssignments);
}
