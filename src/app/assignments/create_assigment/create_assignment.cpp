/*
 * Builds the page on which a teacher sets up a new assignment, and carries it from the typed
 * fields to its question editor. Create, Save in the preview and both Word imports end in
 * storeAndOpen(), which writes the record, reads it back and swaps in the editor matching its
 * type. The long steps are coroutines on the window's thread, so after an await the page may be
 * gone; they watch it through a QPointer and stop when it is. m_busy is set while the store is
 * being written and keeps a second save or import from starting. The name is validated before each
 * store, since it also serves as the store key.
 */
#include "assignments/create_assigment/create_assignment.h"

#include "assignments/create_assigment/create_assignment_questions.h"
#include "assignments/create_assigment/create_obj_assignment_questions.h"
#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/busy_overlay.h"
#include "controls/custom_normal_button.h"
#include "controls/custom_text_field.h"
#include "controls/dialog_card.h"
#include "controls/form_rows.h"
#include "controls/see_through_scroll.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "controls/top_bar_status.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/authoring_dialogs.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/authoring_texts.h"
#include "large_screens/creating_tests/word_import_dialogs.h"

#include "core/date_format.h"
#include "ui/navigator.h"
#include "ui/pickers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include <chrono>
#include <exception>

Q_LOGGING_CATEGORY(lcCreateAssignment, "tundro.assignments.create")

namespace {

const QString kNameEmpty = QStringLiteral("Name cannot be empty");
const QString kCreateError = QStringLiteral("Error creating assignment: ");
const QString kImportError = QStringLiteral("Error importing assignment: ");
const QString kNoIssues = QStringLiteral("No issues found. Ready to import!");
const QString kUnsupportedOptionE = QStringLiteral("unsupported_option_e");
const QColor kReady(0x2e, 0x7d, 0x32);

// Six hours, 21600 seconds: a page opened at 9:00 proposes 15:00 the same day, one opened at 20:00
// proposes 2:00 the next day.
constexpr qint64 kDueAfterSecs = 6 * 60 * 60;

// A missing text and one made of spaces alone both count as blank.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// Plain text format is set because QLabel otherwise detects rich text by itself: a name typed as
// "<b>Test</b>" must show its tags and not turn bold.
QLabel *plainLabel(const QString &text, QWidget *parent, int size = 14, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(appFont(size, bold ? QFont::Bold : QFont::Normal));
    return label;
}

// The button has no parent yet; preview() passes it on to makeDialogCard(). Its object name is its
// text, so renaming the button also changes the name it is found by.
QPushButton *dialogButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(text);
    button->setFlat(true);
    return button;
}

// The A to D limit and the unset answer described here are what convertObjectiveImport() applies,
// so a change to either belongs in both places.
QList<GuideLine> assignmentDocxGuide()
{
    return {
        {QStringLiteral("Formatting guide for Assignments:"), true},
        {QStringLiteral("Objective (A–D only):")},
        {QStringLiteral("• Start each question with Q1) or 1) or 1.")},
        {QStringLiteral("• Options labeled A) B) C) D) only (no E)")},
        {QStringLiteral("• (Optional) Indicate the correct answer by bolding the correct option "
                        "OR adding a line like: Answer: B")},
        {QStringLiteral(
            "• If no answer is specified, it will be left unset (teacher reviews later).")},
        {QStringLiteral(
            "• Only one image per question (place it in the question text area, not in options).")},
        {QStringLiteral(
            "• If still encountering issues, consider making the layout 2 columns in Word.")},
        {QStringLiteral("Essay:")},
        {QStringLiteral("• Use headers like Q1), Q1., Q1:, Q 1, Question 1) as question headers")},
        {QStringLiteral(
            "• The paragraph(s) after the header form the essay prompt until the next header")},
        {QStringLiteral("• Only one image per question")},
        {QStringLiteral("Limitations:"), true},
        {QStringLiteral("• Equations/LaTeX are imported as plain text (no TeX rendering).")},
        {QStringLiteral("• Tables are not imported (ignored).")},
        {QStringLiteral("• Only one image per question is supported.")},
    };
}

QPushButton *chip(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(label);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(appFont(14));
    button->setMinimumHeight(36);
    // The radius of 18 is half the minimum height of 36, which rounds the ends of the chip fully
    // at that height.
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 18px; padding: 4px 16px;"
                       " background: white; color: black; }"
                       " QPushButton:checked { background: %1; color: white; }")
            .arg(Colors::secondary.name()));
    return button;
}

// Parses bytes (on a worker thread): the outcome, or none when the parser throws (logged; nothing
// is shown then, as for any import that ends before its preview).
template<typename Result>
std::optional<DocxOutcome<Result>>
parseCaught(const std::function<DocxOutcome<Result>(const QByteArray &)> &parser,
            const QByteArray &bytes)
{
    // An empty return differs from a DocxOutcome that is not ok: chooseAndParse() shows the
    // message of the second and stays silent on the first.
    try {
        return parser(bytes);
    } catch (const std::exception &error) {
        qCWarning(lcCreateAssignment) << "Word import failed:" << error.what();
        return std::nullopt;
    }
}

} // namespace

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this source file.
const QString assignmentNameTakenText =
    QStringLiteral("This name already exists for an Assignment");

bool isAssignmentNameTaken(const DbAssignmentService &service, const QString &name,
                           const QString &ownKey)
{
    const QString wanted = name.trimmed();
    // Both the names in the records and the keys they are stored under: an assignment never
    // takes the place of another stored one.
    for (const auto &[key, stored] : service.entries()) {
        // The default ownKey is null, so no entry is skipped for a new assignment. The own key is
        // matched exactly, with letter case, unlike the names below.
        if (!ownKey.isNull() && key == ownKey) {
            continue;
        }
        // An entry stored under "Essay 1" whose record is now named "Essay 2" blocks both names,
        // and typing " essay 2 " is refused as well because of the trim and the case-insensitive
        // comparison.
        if (stored.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0 ||
            key.compare(wanted, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Converts question by question in document order, so the result has as many questions as the
// parse, including those that raise an issue. Problems are collected in extraIssues and do not
// stop the loop, which lets the preview list them all at once.
ObjectiveImport convertObjectiveImport(const ParsedExamResult &parsed)
{
    ObjectiveImport converted;
    // The index is kept because issues carry question numbers counted from 1: the third question
    // has i = 2 and is reported as 3.
    for (qsizetype i = 0; i < parsed.questions.size(); ++i) {
        const Question &source = parsed.questions.at(i);
        const Options options = source.options.value_or(Options{});
        if (!isBlank(options.e)) {
            converted.extraIssues.append(
                {int(i + 1),
                 QStringLiteral(
                     "Option E is not supported for assignments (Objective is limited to A–D)."),
                 kUnsupportedOptionE});
        }
        QString answer = source.correctanswer.toUpper().trimmed();
        static const QStringList letters = {QStringLiteral("A"), QStringLiteral("B"),
                                            QStringLiteral("C"), QStringLiteral("D")};
        // " b " has become "B" by now and is kept; "E", "AB" or an empty answer is replaced by
        // noAnswerLetter.
        if (!letters.contains(answer)) {
            answer = noAnswerLetter;
        }
        ObjAssignmentQuestion question;
        question.instruction = QString();
        question.question = source.question;
        question.image = source.image;
        question.correctAnswer = answer;
        // Options A to D as they are (a missing one as an empty text); E is dropped.
        question.options.a = options.a.value_or(QString());
        question.options.b = options.b.value_or(QString());
        question.options.c = options.c.value_or(QString());
        question.options.d = options.d.value_or(QString());
        // Completeness is judged on the source options, so one holding just spaces leaves the
        // question incomplete although its text is copied as it is. Neither the question text nor
        // the image is considered.
        question.iscomplete = !isNoAnswer(answer) && !isBlank(options.a) && !isBlank(options.b) &&
                              !isBlank(options.c) && !isBlank(options.d);
        question.type = EntryType::normal;
        converted.questions.append(question);
    }
    // One question with text in option E is enough to block the whole import, even when the parser
    // itself found nothing blocking.
    converted.blocked = parsed.hasBlockingIssues || !converted.extraIssues.isEmpty();
    return converted;
}

AssignmentParsers AssignmentParsers::wordImporters()
{
    // A fresh importer is made for each parse, so the worker thread that runs it shares no
    // importer object with the page or with an earlier parse.
    return {[](const QByteArray &bytes) { return WordEssayImporter().parseDocx(bytes); },
            [](const QByteArray &bytes) {
                return WordExamImporter().parseDocx(bytes);
            }};
}

CreateAssignment::CreateAssignment(QWidget *parent)
    : CreateAssignment(localNow, AssignmentParsers::wordImporters(), parent)
{}

// Members are initialised in the order the class declares them, and m_dueDate calls m_now, so
// m_now must stay declared before it. The parameter now has been moved from by then and must not
// be called in its place.
CreateAssignment::CreateAssignment(LocalClock now, AssignmentParsers parsers, QWidget *parent)
    : QWidget(parent)
    , m_now(std::move(now))
    , m_parsers(std::move(parsers))
    , m_service(std::make_unique<DbAssignmentService>())
    , m_nameController(new QTextDocument(this))
    , m_instructionController(new QTextDocument(this))
    , m_dueDate(RecordTime::toLocal(m_now()).addSecs(kDueAfterSecs))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("CREATE ASSIGNMENT"), this);
    bar->setTitleCentered(true);
    bar->setTitleFont(appFont(16, QFont::Bold));
    // The returned task is dropped on purpose of the callback's form: a QCoro task starts at once
    // and runs on to its end without its handle.
    bar->setBackAction([this] { warning(); });
    bar->addAction(new TopBarStatus(bar));
    layout->addWidget(bar);

    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 24, 24, 24);
    pageLayout->setSpacing(24);

    auto *panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("assignmentPanel"));
    panel->setMaximumWidth(900);
    setSurface(panel, Surface::FramedPanel);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 20, 24, 20);
    panelLayout->setSpacing(18);

    // 1. The kind of work.
    panelLayout->addWidget(
        plainLabel(QStringLiteral("Assignment Type (Required):"), panel, 16, true));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(12);
    m_essayChip = chip(QStringLiteral("Essay Only"), panel);
    m_objectiveChip = chip(QStringLiteral("Objective Only"), panel);
    connect(m_essayChip, &QPushButton::clicked, this, [this] { setType(essayType); });
    connect(m_objectiveChip, &QPushButton::clicked, this, [this] { setType(objectiveType); });
    chips->addWidget(m_essayChip);
    chips->addWidget(m_objectiveChip);
    chips->addStretch(1);
    panelLayout->addLayout(chips);

    // 2. The name, the one validated field; 3. the instruction.
    m_nameField = new CustomTextField(m_nameController, true,
                                      [this](const QString &text) { return nameProblem(text); });
    m_nameField->setObjectName(QStringLiteral("assignmentName"));
    m_nameField->setSingleLine(true);
    panelLayout->addWidget(makeInfoRow(QStringLiteral("Assignment Name: "), m_nameField, panel));
    m_instructionField = new CustomTextField(m_instructionController);
    m_instructionField->setObjectName(QStringLiteral("assignmentInstruction"));
    panelLayout->addWidget(makeInfoRow(QStringLiteral("Instruction: "), m_instructionField, panel));

    // 4. The due date.
    m_dueDateRow = new PickerRow(
        QStringLiteral("Due Date"), IconKind::Calendar, QStringLiteral("Select due date"),
        [this] { selectDate(); }, panel);
    panelLayout->addWidget(m_dueDateRow);
    pageLayout->addWidget(panel, 0, Qt::AlignHCenter);

    // The buttons under the panel.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch(1);
    const auto boxed = [page](CustomNormalButton *button) {
        button->setParent(page);
        button->setFixedSize(250, 90);
        return button;
    };
    // Both import buttons run the same handler. refresh() shows one of them at a time, and
    // importFromWord() picks the importer from m_type, not from the button pressed.
    m_importEssay = boxed(new CustomNormalButton(QStringLiteral("Import Essay (.docx)"), 10,
                                                 [this] { importFromWord(); }));
    m_importObjective = boxed(new CustomNormalButton(QStringLiteral("Import Objective (.docx)"), 10,
                                                     [this] { importFromWord(); }));
    buttons->addWidget(m_importEssay);
    buttons->addWidget(m_importObjective);
    buttons->addWidget(
        boxed(new CustomNormalButton(QStringLiteral("Preview"), 10, [this] { preview(); })));
    buttons->addWidget(boxed(
        new CustomNormalButton(QStringLiteral("Create Assignment"), 10, [this] { create(); })));
    buttons->addStretch(1);
    pageLayout->addLayout(buttons);
    pageLayout->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    setSeeThroughWidget(scroll, page);
    layout->addWidget(scroll, 1);
    // Must come after the chips, the import buttons and the date row exist, because refresh() uses
    // all of them without a null check.
    refresh();
}

// Defined here because the header just forward-declares DbAssignmentService, and the unique_ptr
// needs the complete type to delete it.
CreateAssignment::~CreateAssignment() = default;

void CreateAssignment::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Leaving by this way asks the same question as the back button of the bar. A page can be
    // shown more than once, and the handler is then handed over again.
    leaveThrough(this, [this] { return warning(); });
}

QString CreateAssignment::dueDateText(const DateTime &due)
{
    // Hours and minutes, in 12 or 24 hours as the system writes its times.
    const bool twelveHours =
        QLocale::system().timeFormat(QLocale::ShortFormat).contains(u'a', Qt::CaseInsensitive);
    return DateFormat::format(due, twelveHours ? u"h:mm a" : u"HH:mm") + QStringLiteral(", ") +
           DateFormat::format(due, u"EEEE, MMMM d, y");
}

QString CreateAssignment::shownDueDate() const
{
    return m_dueDateRow->value();
}

// The checks run on the trimmed text, which is also what newAssignment() stores and storeAndOpen()
// uses as the key. Emptiness comes first, so a name of spaces gets its own message; the key limit
// comes last. No own key is passed, as a new assignment has no entry yet.
std::optional<QString> CreateAssignment::nameProblem(const QString &typed) const
{
    const QString name = typed.trimmed();
    if (name.isEmpty()) {
        return kNameEmpty;
    }
    if (isAssignmentNameTaken(*m_service, name)) {
        return assignmentNameTakenText;
    }
    // Assignments are stored under their names.
    if (!fitsStoreKey(name)) {
        return AuthoringTexts::nameTooLong;
    }
    return std::nullopt;
}

// Pass essayType or objectiveType: refresh() and newAssignment() test for the first,
// importFromWord() tests for the second.
void CreateAssignment::setType(const QString &type)
{
    m_type = type;
    refresh();
}

void CreateAssignment::refresh()
{
    const bool essay = m_type == essayType;
    // A checkable button toggles itself on a click, so pressing the chip already chosen would
    // uncheck it. Setting both states from m_type restores it, and setChecked() does not emit
    // clicked, so this cannot call setType() again.
    m_essayChip->setChecked(essay);
    m_objectiveChip->setChecked(!essay);
    m_importEssay->setVisible(essay);
    m_importObjective->setVisible(!essay);
    m_dueDateRow->setValue(dueDateText(m_dueDate));
}

// Takes the fields as they stand at the moment of the call, so callers validate the name
// immediately before, with no await in between.
Assignment CreateAssignment::newAssignment() const
{
    Assignment assignment;
    assignment.name = m_nameController->toPlainText().trimmed();
    assignment.instruction = m_instructionController->toPlainText().trimmed();
    assignment.totalPossibleScore = 0;
    assignment.dueDate = m_dueDate;
    assignment.accessKey = QString();
    assignment.accessPassword = QString();
    assignment.isFinished = false;
    assignment.type = m_type;
    // Just the question list of the chosen type is filled; the other optional stays unset. The
    // imports later replace the single blank question with the parsed ones.
    if (m_type == essayType) {
        // No instruction, an empty text, no image, not complete, no marks.
        assignment.essayQuestions = QList<AssignmentQuestion>{AssignmentQuestion{}};
    } else {
        // Options are empty texts here, the same form convertObjectiveImport() gives to options a
        // document lacks.
        ObjAssignmentQuestion blank;
        blank.question = QString();
        blank.correctAnswer = noAnswerLetter;
        blank.options.a = QString();
        blank.options.b = QString();
        blank.options.c = QString();
        blank.options.d = QString();
        blank.type = EntryType::normal;
        assignment.objectiveQuestions = QList<ObjAssignmentQuestion>{blank};
    }
    return assignment;
}

void CreateAssignment::showError(const QString &message)
{
    // Every error is shown, however often it comes.
    SnackBarHelper::showSnackBar(this, message, Colors::accent, std::chrono::milliseconds(0));
}

QCoro::Task<bool> CreateAssignment::storeAndOpen(Assignment assignment, const QWidget *place,
                                                 QString errorPrefix)
{
    // Assignment and prefix are taken by value and so live in the coroutine across the await. The
    // page and place are widgets that may be deleted meanwhile, hence the two guarded pointers.
    QPointer<CreateAssignment> self(this);
    QPointer<const QWidget> target(place);
    const QString key = assignment.name;
    // Set before the first suspension, so a second click during the write finds it and is ignored.
    m_busy = true;
    // The editor opens on what the store holds, and only once it is on disk.
    QCoro::Task<StoreResult> written = m_service->add(key, assignment);
    const StoreResult result = co_await std::move(written);
    // With the page gone its members are gone too, so m_busy must not be touched on this path.
    if (!self) {
        co_return false;
    }
    m_busy = false;
    // A successful write can still be followed by an empty read. Both cases end in the same error
    // branch, which uses the store's own message when the write failed.
    const std::optional<Assignment> stored = result.ok() ? m_service->get(key) : std::nullopt;
    if (!stored) {
        const QString error =
            result.ok() ? QStringLiteral("the assignment could not be read back") : result.error;
        qCWarning(lcCreateAssignment) << "Storing the new assignment failed:" << error;
        showError(errorPrefix + error);
        co_return false;
    }
    Navigator *navigator = Navigator::of(this);
    // The assignment is already stored here. If the page was left or the dialog closed during the
    // write, no editor opens, no error is shown, and the result is false as well.
    if (!navigator || !Navigator::isOpen(this) || !target) {
        co_return false;
    }
    QWidget *editor = nullptr;
    // The type comes from the record read back, not from m_type, so the editor always fits the
    // questions it is given.
    if (stored->type == objectiveType) {
        editor = new CreateObjAssignmentQuestions(*stored);
    } else {
        editor = new CreateAssignmentQuestions(*stored);
    }
    navigator->replaceRoute(target, editor);
    co_return true;
}

QCoro::Task<> CreateAssignment::create()
{
    // Being busy is tested first, so a click during a write does not run the name check against a
    // store that may already hold the new assignment.
    if (m_busy || !m_nameField->validate()) {
        co_return;
    }
    co_await storeAndOpen(newAssignment(), this, kCreateError);
}

// Shows the current values without validating them, so an unnamed assignment can be previewed; the
// name is checked when Save is pressed.
QCoro::Task<> CreateAssignment::preview()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || m_busy) {
        co_return;
    }
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const auto addRow = [body, layout](const QString &label, const QString &value) {
        auto *row = new QHBoxLayout;
        QLabel *caption = plainLabel(label, body, 14);
        // The caption stays on one line while the value wraps and takes the remaining width. The
        // value label carries the caption as its object name, for example "Type:".
        caption->setWordWrap(false);
        row->addWidget(caption, 0, Qt::AlignTop);
        QLabel *shown = plainLabel(value, body, 14, true);
        shown->setObjectName(label);
        row->addWidget(shown, 1);
        layout->addLayout(row);
    };
    // The name exactly as typed.
    addRow(QStringLiteral("Name:"), m_nameController->toPlainText());
    addRow(QStringLiteral("Type:"), m_type.toUpper());
    addRow(QStringLiteral("Due Date:"), DateFormat::format(m_dueDate, u"EEEE, MMMM d, y"));
    // An instruction of spaces alone still gets its row, since the document is not empty, although
    // newAssignment() trims it to nothing.
    if (!m_instructionController->isEmpty()) {
        addRow(QStringLiteral("Instructions:"), m_instructionController->toPlainText());
    }
    QPushButton *save = dialogButton(QStringLiteral("Save"));
    QPushButton *close = dialogButton(QStringLiteral("Close"));
    QWidget *dialog = makeDialogCard(QStringLiteral("Preview Assignment"), body, {save, close},
                                     QStringLiteral("previewAssignment"));
    connect(close, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, {}); });
    // Save does not close the dialog itself: on success storeAndOpen() replaces the dialog's route
    // with the editor.
    connect(save, &QPushButton::clicked, this, [this, dialog] { saveFromPreview(dialog); });
    // Nothing after this await touches the page or the dialog, so no guard is needed when it
    // resumes.
    co_await navigator->showDialog(dialog);
}

QCoro::Task<> CreateAssignment::saveFromPreview(QWidget *dialog)
{
    // A refused name shows under the field behind the dialog, which stays open.
    if (m_busy || !m_nameField->validate()) {
        co_return;
    }
    // Passing the dialog as place makes the editor take its route, where create() passes the page
    // itself.
    co_await storeAndOpen(newAssignment(), dialog, kCreateError);
}

QCoro::Task<> CreateAssignment::selectDate()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    QPointer<CreateAssignment> self(this);
    const DateTime now = RecordTime::toLocal(m_now());
    // The first day offered is the date 24 hours from now: at 10:00 on May 6 it is May 7.
    const QDate first = now.addSecs(24 * 60 * 60).date();
    const QDate last(2102, 1, 1);
    const QDateTime current = m_dueDate.toQDateTime();
    // A due date before the first day (the one the screen starts with, later today) stays
    // unless the teacher picks another day.
    QCoro::Task<std::optional<QDate>> datePicked =
        showDatePicker(navigator, current.date(), first, last);
    const std::optional<QDate> day = co_await std::move(datePicked);
    // Cancelling the day leaves the due date untouched. Cancelling the time further down does not:
    // the chosen day is then taken with 0:00.
    if (!self || !day) {
        co_return;
    }
    // Rebuilt from hour and minute to drop the seconds that the starting due date carries over
    // from the clock.
    const QTime initial(current.time().hour(), current.time().minute());
    QCoro::Task<std::optional<QTime>> timePicked =
        showTimePicker(navigator, initial, false, QStringLiteral("Cancel"));
    const std::optional<QTime> time = co_await std::move(timePicked);
    if (!self) {
        co_return;
    }
    // A cancelled time is midnight.
    const int hour = time ? time->hour() : 0;
    const int minute = time ? time->minute() : 0;
    const std::optional<DateTime> midnight =
        DateTime::fromLocal(day->year(), day->month(), day->day());
    // Without a start of the day there is nothing to count from, so the due date stays as it was.
    // The check also has to precede value_or() below, which evaluates its argument even when exact
    // is set.
    if (!midnight) {
        co_return;
    }
    const std::optional<DateTime> exact =
        DateTime::fromLocal(day->year(), day->month(), day->day(), hour, minute);
    // A time the clocks skip that day lies as far past the start of the day.
    m_dueDate = exact.value_or(midnight->addSecs(hour * 3600 + minute * 60));
    refresh();
}

QCoro::Task<> CreateAssignment::importFromWord()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || m_busy) {
        co_return;
    }
    QPointer<CreateAssignment> self(this);
    QCoro::Task<bool> tips =
        showDocxTips(this, QStringLiteral("Document Formatting Tips"), assignmentDocxGuide());
    const bool chosen = co_await std::move(tips);
    // The page can still exist after its route has been closed, so being alive and being open are
    // tested separately.
    if (!self || !chosen || !Navigator::isOpen(this)) {
        co_return;
    }
    // The kind chosen now, when Import is pressed.
    if (m_type == objectiveType) {
        co_await importObjective();
    } else {
        co_await importEssay();
    }
}

// Each way of stopping gives an empty optional, and whatever message is due has been shown by
// then, so callers simply return.
template<typename Result>
QCoro::Task<std::optional<Result>>
CreateAssignment::chooseAndParse(std::function<DocxOutcome<Result>(const QByteArray &)> parser)
{
    // validate() would refuse an empty name too, but this tells the teacher in a snack bar why
    // pressing Import led nowhere.
    if (m_nameController->toPlainText().trimmed().isEmpty()) {
        showError(QStringLiteral("Enter the assignment name first"));
        co_return std::nullopt;
    }
    // The import stores under the name: a taken one is refused before any file is chosen.
    if (!m_nameField->validate()) {
        co_return std::nullopt;
    }
    QPointer<CreateAssignment> self(this);
    QCoro::Task<std::optional<QByteArray>> chosen = chooseDocx(this);
    const std::optional<QByteArray> bytes = co_await std::move(chosen);
    // An empty parser function ends the import here; calling it on the worker thread would throw.
    if (!self || !bytes || !parser) {
        co_return std::nullopt;
    }
    // Read away from the window's thread: a large document leaves the window drawing and
    // answering, with a busy card over this page.
    QCoro::Task<std::optional<DocxOutcome<Result>>> reading =
        runWhileBusy(this, AuthoringTexts::readingDocument,
                     [parser, document = *bytes] { return parseCaught(parser, document); });
    const std::optional<DocxOutcome<Result>> outcome = co_await std::move(reading);
    if (!self || !outcome) {
        co_return std::nullopt;
    }
    // The detail goes to the log and the message to the teacher.
    if (!outcome->ok()) {
        qCWarning(lcCreateAssignment) << "Word import failed:" << outcome->error().detail;
        showError(outcome->error().message);
        co_return std::nullopt;
    }
    co_return outcome->result();
}

// Callers make sure the page still exists before calling this. The plain conditions come before
// the name check, so cancelling the preview does not mark the name field with an error.
bool CreateAssignment::mayStoreImport(bool import)
{
    if (!import || m_busy || !Navigator::isOpen(this)) {
        return false;
    }
    // The name may have been taken while the dialogs were open.
    return m_nameField->validate();
}

QCoro::Task<> CreateAssignment::importEssay()
{
    QPointer<CreateAssignment> self(this);
    QCoro::Task<std::optional<ParsedEssayResult>> chosen = chooseAndParse(m_parsers.essay);
    const std::optional<ParsedEssayResult> parsed = co_await std::move(chosen);
    if (!self || !parsed) {
        co_return;
    }

    QCoro::Task<bool> previewed =
        showEssayImportPreview(this, *parsed, QStringLiteral("Import Preview — Essay Assignment"));
    const bool import = co_await std::move(previewed);
    if (!self || !mayStoreImport(import)) {
        co_return;
    }
    // Built after the preview and right after the name check, so name, instruction and due date
    // are those on the page now, not those from when the import began.
    Assignment assignment = newAssignment();
    QList<AssignmentQuestion> questions;
    for (const EssayParsedItem &item : parsed->items) {
        // The values go in by position: instruction, question, image, completeness and marks. A
        // field inserted into AssignmentQuestion would shift them.
        questions.append(AssignmentQuestion{QString(), item.questionJson, item.image, false, 0});
    }
    // newAssignment() filled its lists by m_type, which may have changed since the parse. Type and
    // lists are therefore set to match what was actually parsed.
    assignment.type = essayType;
    assignment.essayQuestions = questions;
    assignment.objectiveQuestions.reset();
    co_await storeAndOpen(std::move(assignment), this, kImportError);
}

QCoro::Task<> CreateAssignment::importObjective()
{
    QPointer<CreateAssignment> self(this);
    QCoro::Task<std::optional<ParsedExamResult>> chosen = chooseAndParse(m_parsers.objective);
    const std::optional<ParsedExamResult> parsed = co_await std::move(chosen);
    if (!self || !parsed) {
        co_return;
    }
    // Converted before the preview, so option E problems show up beside the parser's own issues;
    // the same result is stored afterwards without a second conversion.
    const ObjectiveImport converted = convertObjectiveImport(*parsed);

    auto *content = new QWidget;
    QVBoxLayout *column = importPreviewColumn(content, parsed->questions.size());
    if (parsed->issues.isEmpty() && converted.extraIssues.isEmpty()) {
        column->addWidget(makeIssueBox(kNoIssues, {}, kReady, content));
    } else {
        // For example, with text in option E of question 2 and no answer for question 3, this box
        // lists question 2 and the warnings box below lists question 3.
        if (converted.blocked) {
            QStringList blocking;
            for (const ParsedQuestionIssue &issue : parsed->issues) {
                if (issue.isBlocking()) {
                    blocking.append(issueLine(issue));
                }
            }
            // These are listed without asking isBlocking(), because a single one of them already
            // sets converted.blocked.
            for (const ParsedQuestionIssue &issue : converted.extraIssues) {
                blocking.append(issueLine(issue));
            }
            column->addWidget(
                makeIssueBox(QStringLiteral("Please fix the following blocking issues:"), blocking,
                             Colors::accent, content));
        }
        QStringList warnings;
        // Every issue of the parser that does not block: a missing or doubled answer, or a
        // document without any question.
        for (const ParsedQuestionIssue &issue : parsed->issues) {
            if (!issue.isBlocking()) {
                warnings.append(issueLine(issue));
            }
        }
        if (!warnings.isEmpty()) {
            column->addWidget(makeIssueBox(QStringLiteral("Warnings (import will proceed):"),
                                           warnings, Qt::blue, content));
        }
    }
    column->addStretch(1);
    QCoro::Task<bool> previewed = showImportPreview(
        this, QStringLiteral("Import Preview — Objective Assignment"), content, converted.blocked);
    const bool import = co_await std::move(previewed);
    if (!self || !mayStoreImport(import)) {
        co_return;
    }
    Assignment assignment = newAssignment();
    // As in importEssay(), the type follows the parsed document and the list of the other kind is
    // cleared.
    assignment.type = objectiveType;
    assignment.objectiveQuestions = converted.questions;
    assignment.essayQuestions.reset();
    co_await storeAndOpen(std::move(assignment), this, kImportError);
}

// Does not look at m_busy, so the page can be left during a write; storeAndOpen() then finds it
// gone or closed and opens no editor.
QCoro::Task<> CreateAssignment::warning()
{
    QPointer<CreateAssignment> self(this);
    QCoro::Task<bool> asked =
        confirmLeave(this, QStringLiteral("Leaving will discard all changes"));
    const bool leave = co_await std::move(asked);
    if (!self || !leave) {
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        // Comes last because removing the route may end the page; no member is used after it.
        navigator->removeRoute(this);
    }
}
