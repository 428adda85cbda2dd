#include "assignments/create_assigment/finish_assignment.h"

#include "assignments/assignment_lists/made_assignments.h"
#include "assignments/create_assigment/create_assignment.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/custom_text_field.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/authoring_form.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "utils/string_extension.h"
#include "utils/time_of_day_x.h"

#include "core/date_format.h"
#include "core/number_format.h"
#include "ui/navigator.h"
#include "ui/pickers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcFinishAssignment, "tundro.assignments.finish")

namespace {

constexpr QStringView kDatePattern = u"EEEE, MMMM d, y";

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

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

bool isEssay(const Assignment &assignment)
{
    return assignment.type == QLatin1String("essay");
}

} // namespace

FinishAssignment::FinishAssignment(Assignment assignment, QWidget *parent)
    : FinishAssignment(std::move(assignment), localNow, parent)
{}

FinishAssignment::FinishAssignment(Assignment assignment, LocalClock now, QWidget *parent)
    : QWidget(parent)
    , m_assignment(std::move(assignment))
    , m_now(std::move(now))
    , m_service(std::make_unique<DbAssignmentService>())
    , m_dueDate(m_assignment.dueDate)
{
    QVBoxLayout *page = makePageColumn(this, true);
    AppBar *bar = makeStatusAppBar(QStringLiteral("FINISH ASSIGNMENT"), this);
    bar->setBackAction([this] { backToList(); });
    page->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    m_summaryBox = makeBorderedBox(QStringLiteral("summaryBox"), content);
    m_accessBox = makeBorderedBox(QStringLiteral("accessBox"), content);
    m_buttons = new QWidget(content);
    new QHBoxLayout(m_buttons);
    column->addWidget(m_summaryBox, 0, Qt::AlignHCenter);
    column->addWidget(m_accessBox, 0, Qt::AlignHCenter);
    column->addWidget(m_buttons, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);
    refresh();
}

FinishAssignment::~FinishAssignment() = default;

void FinishAssignment::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return; // the window came back, not this screen
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->setBackHandler(this, [this] { backToList(); });
    }
    // Checked once the navigator has settled: while routes close in a row this screen shows for
    // a moment, and a page pushed then would be closed next.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && Navigator::isOpen(this)) {
            TimeIntegrityGuard::checkAndRedirect(this);
        }
    });
}

void FinishAssignment::refresh()
{
    buildSummary();
    buildAccess();
    buildButtons();
}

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
            marks = NumberFormat::shortest(sum);
        } else {
            marks = QStringLiteral("0");
        }
    } else {
        // One mark per objective question.
        count = QString::number(
            m_assignment.objectiveQuestions ? m_assignment.objectiveQuestions->size() : 0);
        marks = count;
    }
    m_summary = {
        {QStringLiteral("Name :"), m_assignment.name},
        {QStringLiteral("Due Date :"), dayText(m_assignment.dueDate)},
        {QStringLiteral("Assignment Type :"), StringExtension::capitalize(m_assignment.type)},
        {QStringLiteral("No. of Questions :"), count},
        {QStringLiteral("Total Marks available :"), marks},
    };
    clearBoxRows(m_summaryBox);
    for (const auto &[label, value] : m_summary) {
        QLabel *shown = plainLabel(value, appFont(16, QFont::Bold), nullptr);
        shown->setObjectName(label);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_summaryBox->layout()->addWidget(makeInfoRow(label, shown, m_summaryBox));
    }
}

QString FinishAssignment::accessKeyText() const
{
    const QString key = m_assignment.accessKey.value_or(QString());
    return QStringLiteral("Access Key : ") +
           (key.isEmpty() ? QStringLiteral("No Access Key Yet") : maskedText(key, m_hideAccessKey));
}

QString FinishAssignment::accessPasswordText() const
{
    const QString password = m_assignment.accessPassword.value_or(QString());
    return QStringLiteral("Access Password : ") +
           (password.isEmpty() ? QStringLiteral("No Access Password Yet")
                               : maskedText(password, m_hideAccessPassword));
}

void FinishAssignment::buildAccess()
{
    clearBoxRows(m_accessBox);
    const auto addLine = [this](const QString &name, const QString &text, bool *hidden) {
        addAccessLine(m_accessBox, name, text, hidden, [this] { buildAccess(); });
    };
    addLine(QStringLiteral("accessKey"), accessKeyText(), &m_hideAccessKey);
    addLine(QStringLiteral("accessPassword"), accessPasswordText(), &m_hideAccessPassword);
}

void FinishAssignment::buildButtons()
{
    clearBoxRows(m_buttons);
    QList<FormAction> actions{
        {QStringLiteral("Edit"), QStringLiteral("Edit"),
         [this] {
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
    actions.append({QStringLiteral("Done"), QStringLiteral("Done"), [this] {
                        done();
                    }});
    addFormButtons(qobject_cast<QBoxLayout *>(m_buttons->layout()), m_buttons, actions);
}

// ---- edit -----------------------------------------------------------------------------------

QTextDocument *FinishAssignment::nameController()
{
    if (!m_nameDoc) {
        m_nameDoc = new QTextDocument(this);
        m_nameDoc->setPlainText(m_assignment.name);
    }
    return m_nameDoc;
}

QCoro::Task<> FinishAssignment::edit()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *nameField =
        new CustomTextField(nameController(), false, {}, QStringLiteral("Name"), body);
    nameField->setObjectName(QStringLiteral("name"));
    column->addWidget(nameField);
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
    connect(calendar, &QToolButton::clicked, dueValue, [self, due, dueValue] {
        if (!self) {
            return;
        }
        QCoro::connect(self->selectdate(*due), dueValue,
                       [due, dueValue](std::optional<DateTime> picked) {
                           *due = picked;
                           dueValue->setText(dueText(picked));
                       });
    });

    auto *close = new QPushButton(QStringLiteral("CLOSE"));
    close->setObjectName(QStringLiteral("CLOSE"));
    auto *save = new QPushButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("Save"));
    QWidget *dialog =
        makeDialogCard(QString(), body, {close, save}, QStringLiteral("editAssignmentDialog"));
    connect(close, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, false); });
    connect(save, &QPushButton::clicked, dialog, [self, dialog, due, nameField, instructionDoc] {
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
    });
    DialogOptions options;
    options.barrierDismissible = false;
    co_await navigator->showDialog(dialog, options);
}

QCoro::Task<bool> FinishAssignment::applyEdit(Edited edited)
{
    if (m_saving) {
        co_return false;
    }
    const QString oldName = m_assignment.name;
    const QString newName = edited.name.isEmpty() ? oldName : edited.name;
    if (newName != oldName && isAssignmentNameTaken(*m_service, newName, oldName)) {
        SnackBarHelper::showSnackBar(this, assignmentNameTakenText);
        co_return false;
    }
    Assignment changed = m_assignment;
    changed.name = newName;
    if (!edited.instruction.isEmpty()) {
        changed.instruction = edited.instruction;
    }
    changed.dueDate = edited.dueDate;

    m_saving = true;
    const QPointer<FinishAssignment> self(this);
    QCoro::Task<StoreResult> written = m_service->rename(oldName, newName, changed);
    const StoreResult result = co_await std::move(written);
    if (!self) {
        co_return false;
    }
    m_saving = false;
    if (!result.ok()) {
        qCWarning(lcFinishAssignment) << "Storing the edited assignment failed:" << result.error;
        SnackBarHelper::showSnackBar(this, QStringLiteral("Failed to save: ") + result.error);
        co_return false;
    }
    m_assignment = std::move(changed);
    m_dueDate = m_assignment.dueDate;
    refresh();
    co_return true;
}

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

Assignment FinishAssignment::practiceCopy() const
{
    return ::practiceCopy(m_assignment);
}

void FinishAssignment::uploadAsPractice()
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->pushNamed(Routes::uploadPracticePage, QVariant::fromValue(practiceCopy()));
    }
}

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
    navigator->popUntil(Routes::signInGate);
    navigator->push(new MadeAssignments);
}
