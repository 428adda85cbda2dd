#include "assignments/create_assigment/create_obj_assignment_questions.h"

#include "assignments/create_assigment/finish_assignment.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/icons.h"
#include "controls/rich_text_field.h"
#include "controls/snack_bar_helper.h"
#include "controls/square_and_circle_buttons.h"
#include "controls/symbol_palette.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/authoring_form.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "providers/keyboard_intents.h"
#include "providers/math_input_kit.h"
#include "providers/super_sub_typing.h"

#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcObjAssignmentEditor, "tundro.assignments.objective_editor")

namespace {

const QStringList kLetters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                              QStringLiteral("D")};

QString letterOf(int index)
{
    return index >= 0 && index < kLetters.size() ? kLetters.at(index) : QStringLiteral("F");
}

// A new question: every text empty, no answer, not complete, no image.
ObjAssignmentQuestion blankQuestion()
{
    ObjAssignmentQuestion item;
    item.instruction = QString();
    item.question = QString();
    item.options = Options{QString(), QString(), QString(), QString(), std::nullopt};
    item.correctAnswer = QStringLiteral("F");
    item.type = QStringLiteral("normal");
    return item;
}

bool isSection(const ObjAssignmentQuestion &item)
{
    return item.type == QLatin1String("section");
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QLabel *boldLabel(const QString &text, int size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, QFont::Bold));
    return label;
}

// "Options " or "ANSWER: " followed by an asterisk in the accent colour.
QWidget *requiredLabel(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(boldLabel(text, 16, row));
    QLabel *star = boldLabel(QStringLiteral("*"), 16, row);
    star->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::accent.name()));
    line->addWidget(star);
    line->addStretch(1);
    return row;
}

QToolButton *showQuestionsButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("showQuestions"));
    button->setToolTip(QStringLiteral("Show Questions"));
    button->setIcon(makeIcon(IconKind::GridView, Colors::secondary, 32));
    button->setIconSize(QSize(32, 32));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

CreateObjAssignmentQuestions::CreateObjAssignmentQuestions(Assignment assignment, QWidget *parent)
    : CreateObjAssignmentQuestions(std::move(assignment), OneShotTimerFactory(), parent)
{}

CreateObjAssignmentQuestions::CreateObjAssignmentQuestions(Assignment assignment,
                                                           OneShotTimerFactory timers,
                                                           QWidget *parent)
    : QWidget(parent)
    , m_assignment(std::move(assignment))
    , m_service(std::make_unique<DbAssignmentService>())
{
    // A click on the page itself takes the focus out of the fields, so that the arrow keys
    // move between items.
    setFocusPolicy(Qt::ClickFocus);
    m_openTimer = timers ? timers() : makeEventLoopTimer();

    m_questionController = new richtext::Controller(this);
    m_questionFocus = new richtext::FocusNode(this);
    for (int i = 0; i < 4; ++i) {
        m_optionControllers[i] = new richtext::Controller(this);
        m_optionFocus[i] = new richtext::FocusNode(this);
    }
    m_kit = new MathInputKit(this, std::move(timers));
    m_kit->registerQuillController(m_questionController, m_questionFocus);
    for (int i = 0; i < 4; ++i) {
        m_kit->registerQuillController(m_optionControllers[i], m_optionFocus[i]);
    }
    m_kit->setActiveField(m_questionController, m_questionFocus);

    QVBoxLayout *page = makePageColumn(this, true);
    AppBar *bar = makeStatusAppBar(QStringLiteral("CREATE OBJECTIVE QUESTIONS"), this);
    bar->setBackAction([this] { warning(); });
    page->addWidget(bar);
    page->addWidget(m_kit->buildToolbar(this, false, true));
    page->addWidget(divider(this));

    auto *body = new QHBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(12);
    body->addWidget(m_kit->buildSymbolGrid(this), 1);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *formHolder = new QWidget(scroll);
    m_formHost = new QVBoxLayout(formHolder);
    m_formHost->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(formHolder);
    body->addWidget(scroll, 5);

    auto *side = new QVBoxLayout;
    side->setSpacing(10);
    const auto addButton = [&](const QString &label, std::function<void()> action) {
        auto *button = new CustomNormalButton(label, 14, std::move(action), 16, this);
        button->setObjectName(label);
        side->addWidget(button);
    };
    addButton(QStringLiteral("BACK"), [this] { previous(); });
    addButton(QStringLiteral("NEXT"), [this] { next(); });
    addButton(QStringLiteral("SAVE"), [this] { save(); });
    addButton(QStringLiteral("DELETE"), [this] { deleteItem(m_currentIndex); });
    addButton(QStringLiteral("FINISH"), [this] { finish(); });
    side->addStretch(1);
    body->addLayout(side, 1);
    page->addLayout(body, 1);

    m_keyMap = new KeyMap(this);
    m_keyMap->bind(Intent::PreviousQuestionIntent, [this] { previous(); });
    m_keyMap->bind(Intent::NextQuestionIntent, [this] { next(); });
    m_kit->bindShortcuts(*m_keyMap);

    makelist();
    // The first item is in the fields before anything can be typed or pressed, so that no
    // action can store one item's text into another.
    showForm(hasItems() && isShownSection());
    check(m_currentIndex);
    refresh();
}

CreateObjAssignmentQuestions::~CreateObjAssignmentQuestions()
{
    // The kit goes first: a pending formatting run never reaches a field being released.
    delete m_kit;
    m_kit = nullptr;
    m_openTimer.reset();
}

void CreateObjAssignmentQuestions::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->setBackHandler(this, [this] { warning(); });
    }
    if (!m_openScheduled) {
        m_openScheduled = true;
        const QPointer<CreateObjAssignmentQuestions> self(this);
        m_openTimer->start(std::chrono::milliseconds(50), [self] {
            // Only over this screen: not over a screen opened above it meanwhile.
            Navigator *navigator = self ? Navigator::of(self) : nullptr;
            if (navigator && !self->m_leaving && navigator->currentWidget() == self) {
                self->showQuestions();
            }
        });
    }
}

// ---- the list -------------------------------------------------------------------------------

int CreateObjAssignmentQuestions::itemCount() const
{
    return m_assignment.objectiveQuestions ? int(m_assignment.objectiveQuestions->size()) : 0;
}

bool CreateObjAssignmentQuestions::isShownSection() const
{
    return m_currentIndex >= 0 && m_currentIndex < itemCount() &&
           isSection(m_assignment.objectiveQuestions->at(m_currentIndex));
}

bool CreateObjAssignmentQuestions::allComplete() const
{
    // An assignment without questions is not complete.
    return hasItems() &&
           std::all_of(m_assignment.objectiveQuestions->cbegin(),
                       m_assignment.objectiveQuestions->cend(), isObjAssignmentItemComplete);
}

void CreateObjAssignmentQuestions::makelist()
{
    m_numberofActualQuestions = 0;
    m_numberofsections = 0;
    if (!m_assignment.objectiveQuestions) {
        return;
    }
    for (const ObjAssignmentQuestion &item : *m_assignment.objectiveQuestions) {
        if (isSection(item)) {
            ++m_numberofsections;
        } else {
            ++m_numberofActualQuestions;
        }
    }
}

QString CreateObjAssignmentQuestions::headerText() const
{
    if (!hasItems()) {
        return QStringLiteral("No questions available");
    }
    // Numbers are positions among the questions: a repeated item gets its own number.
    int number = 0;
    for (int i = 0; i <= m_currentIndex && i < itemCount(); ++i) {
        number += isSection(m_assignment.objectiveQuestions->at(i)) ? 0 : 1;
    }
    return QStringLiteral("Question ") + QString::number(number) + QStringLiteral(" of ") +
           QString::number(m_numberofActualQuestions);
}

// ---- loading and saving ---------------------------------------------------------------------

void CreateObjAssignmentQuestions::check(int index)
{
    if (index < 0 || index >= itemCount()) {
        return;
    }
    const ObjAssignmentQuestion &item = m_assignment.objectiveQuestions->at(index);
    showForm(isSection(item));
    // Loading is no change: the typing modes leave the loaded text alone, and a text that cannot
    // be read is kept until the field is edited.
    m_questionController->loadStored(item.question);
    m_questionController->setCaret(m_questionController->length() - 1);
    const std::array<std::optional<QString>, 4> options = {item.options.a, item.options.b,
                                                           item.options.c, item.options.d};
    for (int i = 0; i < 4; ++i) {
        m_optionControllers[i]->loadStored(options[i].value_or(QString()));
        m_optionControllers[i]->setCaret(m_optionControllers[i]->length() - 1);
    }
    answer(item.correctAnswer);
    refresh();
}

void CreateObjAssignmentQuestions::answer(const QString &letter)
{
    const qsizetype index = kLetters.indexOf(letter);
    m_selectedAnswer = index >= 0 ? int(index) : noAnswer;
}

void CreateObjAssignmentQuestions::writeFields()
{
    if (m_currentIndex < 0 || m_currentIndex >= itemCount()) {
        return;
    }
    ObjAssignmentQuestion &shown = (*m_assignment.objectiveQuestions)[m_currentIndex];
    ObjAssignmentQuestion item;
    item.instruction = QString();
    item.question = m_questionController->storedText();
    item.options = Options{storedOptionText(*m_optionControllers[0]),
                           storedOptionText(*m_optionControllers[1]),
                           storedOptionText(*m_optionControllers[2]),
                           storedOptionText(*m_optionControllers[3]), std::nullopt};
    item.correctAnswer = letterOf(m_selectedAnswer);
    item.type = shown.type;
    // The picture that came with an imported question stays with it.
    item.image = shown.image;
    item.iscomplete = isObjAssignmentItemComplete(item);
    shown = std::move(item);
    makelist();
}

void CreateObjAssignmentQuestions::save()
{
    if (m_leaving || !hasItems()) {
        return;
    }
    writeFields();
    refresh();
    store();
}

void CreateObjAssignmentQuestions::store()
{
    QCoro::connect(storeNow(m_assignment), this, [](bool) {});
}

QCoro::Task<bool> CreateObjAssignmentQuestions::storeNow(Assignment record)
{
    const QPointer<CreateObjAssignmentQuestions> self(this);
    QCoro::Task<StoreResult> written = m_service->add(record.name, record);
    const StoreResult result = co_await std::move(written);
    if (result.ok()) {
        co_return true;
    }
    qCWarning(lcObjAssignmentEditor) << "Storing the assignment failed:" << result.error;
    if (self && Navigator::isOpen(self)) {
        SnackBarHelper::showSnackBar(self, QStringLiteral("Failed to save: ") + result.error);
    }
    co_return false;
}

// ---- adding, deleting and moving ------------------------------------------------------------

void CreateObjAssignmentQuestions::add()
{
    if (!m_assignment.objectiveQuestions) {
        m_assignment.objectiveQuestions.emplace();
    }
    m_assignment.objectiveQuestions->append(blankQuestion());
    makelist();
    store();
    refresh();
}

void CreateObjAssignmentQuestions::next()
{
    if (m_leaving) {
        return;
    }
    if (!hasItems()) {
        // Without items NEXT starts the first question.
        add();
        m_currentIndex = 0;
        check(m_currentIndex);
        return;
    }
    save();
    if (m_currentIndex >= itemCount() - 1) {
        add();
    }
    ++m_currentIndex;
    check(m_currentIndex);
}

void CreateObjAssignmentQuestions::previous()
{
    if (m_leaving || m_currentIndex <= 0 || !hasItems()) {
        return;
    }
    save();
    --m_currentIndex;
    check(m_currentIndex);
}

void CreateObjAssignmentQuestions::deleteItem(int index)
{
    if (m_leaving || !hasItems()) {
        return;
    }
    if (itemCount() < 2) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("There has to be at least one question"));
        return;
    }
    if (index < 0 || index >= itemCount()) {
        return;
    }
    // Unsaved edits of the shown item go with it.
    m_assignment.objectiveQuestions->removeAt(index);
    makelist();
    store();
    m_currentIndex = index > 0 ? index - 1 : 0;
    check(m_currentIndex);
}

void CreateObjAssignmentQuestions::tapAnswer(int index)
{
    m_selectedAnswer = m_selectedAnswer == index ? noAnswer : index;
    refreshAnswerRow();
}

// ---- the navigation dialog ------------------------------------------------------------------

QCoro::Task<> CreateObjAssignmentQuestions::showQuestions()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || m_leaving || !hasItems()) {
        co_return;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = boldLabel(QStringLiteral("NAVIGATION"), 20, body);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(divider(body));

    auto *gridHolder = new QWidget(body);
    gridHolder->setObjectName(QStringLiteral("navigationGrid"));
    auto *grid = new QGridLayout(gridHolder);
    grid->setSpacing(8);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(gridHolder);
    column->addWidget(scroll, 1);

    auto *close = new QPushButton(QStringLiteral("CLOSE"));
    close->setObjectName(QStringLiteral("CLOSE"));
    QWidget *dialog = makeDialogCard(QString(), body, {close}, QStringLiteral("navigationDialog"));
    dialog->setFixedHeight(int(navigator->height() * 0.7));
    connect(close, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, QVariant()); });

    const int tileSize = std::clamp(int(navigator->width() * 0.04), 24, 56);
    const int columns = std::max(1, int(navigator->width() * 0.6 - 48) / (tileSize + 8));
    int number = 0;
    for (int i = 0; i < itemCount(); ++i) {
        const ObjAssignmentQuestion &item = m_assignment.objectiveQuestions->at(i);
        const auto pick = [dialog, i] {
            closeDialog(dialog, i);
        };
        QAbstractButton *tile = nullptr;
        if (isSection(item)) {
            tile = new CircleButton(QStringLiteral("SE"), pick, Colors::black, gridHolder);
        } else {
            // The tile's number is its position among the questions.
            ++number;
            CustomSquareButton::Fields fields;
            fields.color = item.iscomplete ? Colors::secondary : Colors::accent;
            fields.label = QString::number(number);
            fields.onPressed = pick;
            tile = new CustomSquareButton(fields, gridHolder);
        }
        tile->setObjectName(QStringLiteral("tile%1").arg(i));
        tile->setFixedSize(tileSize, tileSize);
        grid->addWidget(tile, i / columns, i % columns);
    }

    DialogOptions options;
    options.widthFraction = 0.6;
    const QPointer<CreateObjAssignmentQuestions> self(this);
    const QVariant picked = co_await navigator->showDialog(dialog, options);
    if (!self || m_leaving || !picked.isValid()) {
        co_return;
    }
    const int index = picked.toInt();
    if (index == m_currentIndex || index < 0 || index >= itemCount()) {
        co_return;
    }
    save();
    m_currentIndex = index;
    check(index);
}

// ---- leaving --------------------------------------------------------------------------------

QCoro::Task<> CreateObjAssignmentQuestions::warning()
{
    if (m_leaving) {
        co_return;
    }
    writeFields();
    // The flag goes into what is written; the record takes it once the write succeeded, so that
    // a failed write leaves no flag for a later save to store.
    Assignment leaving = m_assignment;
    leaving.isFinished = allComplete();
    // The screen closes only once the assignment is on disk; a failed write keeps it open.
    m_leaving = true;
    const QPointer<CreateObjAssignmentQuestions> self(this);
    const bool stored = co_await storeNow(leaving);
    if (!self) {
        co_return;
    }
    if (stored) {
        m_assignment.isFinished = leaving.isFinished;
    }
    Navigator *navigator = Navigator::of(this);
    if (!stored || !navigator || !Navigator::isOpen(this)) {
        m_leaving = false;
        refresh();
        co_return;
    }
    navigator->removeRoute(this);
}

QCoro::Task<> CreateObjAssignmentQuestions::finish()
{
    if (m_leaving) {
        co_return;
    }
    save();
    if (!allComplete()) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Some questions are incomplete"));
        co_return;
    }
    Assignment finished = m_assignment;
    finished.isFinished = true;
    m_leaving = true;
    const QPointer<CreateObjAssignmentQuestions> self(this);
    const bool stored = co_await storeNow(finished);
    if (!self) {
        co_return;
    }
    if (stored) {
        m_assignment.isFinished = true;
    }
    Navigator *navigator = Navigator::of(this);
    if (!stored || !navigator || !Navigator::isOpen(this)) {
        m_leaving = false;
        co_return;
    }
    navigator->replaceRoute(this, new FinishAssignment(m_assignment));
}

// ---- the item form --------------------------------------------------------------------------

CustomQuillField *CreateObjAssignmentQuestions::makeField(
    richtext::Controller *controller, richtext::FocusNode *focus, const QString &label,
    const QString &placeholder, double heightFactor, double widthFactor, bool autoFocus)
{
    CustomQuillField::Fields fields;
    fields.controller = controller;
    fields.focusNode = focus;
    fields.label = label;
    fields.placeholder = placeholder;
    fields.heightFactor = heightFactor;
    fields.widthFactor = widthFactor;
    fields.customStyleBuilder = supSubStyle;
    fields.autoFocus = autoFocus;
    const QPointer<CreateObjAssignmentQuestions> self(this);
    // Only a rich-text field gaining the focus makes its document the kit's target.
    fields.onFocus = [self, controller, focus] {
        if (self && self->m_kit) {
            self->m_kit->setActiveField(controller, focus);
        }
    };
    return new CustomQuillField(fields);
}

void CreateObjAssignmentQuestions::showForm(bool section)
{
    if (m_form && m_formIsSection == section) {
        return;
    }
    if (m_form) {
        // A button of the old form may be the one being handled: it goes once that is done.
        m_form->hide();
        m_form->deleteLater();
        m_header = nullptr;
        m_answerRow = nullptr;
        m_shiftEnterEditors.fill(nullptr);
    }
    m_formIsSection = section;
    m_form = section ? buildSectionForm() : buildQuestionForm();
    m_formHost->addWidget(m_form);
}

QWidget *CreateObjAssignmentQuestions::buildQuestionForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("questionForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_header = boldLabel(QString(), 20, form);
    m_header->setObjectName(QStringLiteral("questionHeader"));
    column->addWidget(m_header);

    CustomQuillField *question =
        makeField(m_questionController, m_questionFocus, QStringLiteral("Question"),
                  QStringLiteral("Type Question"), 0.2, 0.5, true);
    question->setParent(form);
    question->setObjectName(QStringLiteral("questionField"));
    column->addWidget(question);
    m_shiftEnterEditors[0] = question->editor();

    column->addWidget(requiredLabel(QStringLiteral("Options "), form));
    column->addWidget(divider(form));
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    for (int i = 0; i < 4; ++i) {
        const QString letter = kLetters.at(i);
        CustomQuillField *option =
            makeField(m_optionControllers[i], m_optionFocus[i], QStringLiteral("Option ") + letter,
                      QStringLiteral("Enter choice ") + letter, 0.12, 0.22, false);
        option->setParent(form);
        option->setObjectName(QStringLiteral("option") + letter);
        m_shiftEnterEditors[i + 1] = option->editor();
        grid->addWidget(option, i / 2, i % 2);
    }
    column->addLayout(grid);
    for (const QPointer<QWidget> &editor : m_shiftEnterEditors) {
        editor->installEventFilter(this);
    }

    column->addWidget(requiredLabel(QStringLiteral("ANSWER: "), form));
    auto *answers = new QWidget(form);
    m_answerRow = new QHBoxLayout(answers);
    m_answerRow->setContentsMargins(0, 0, 0, 0);
    m_answerRow->setSpacing(10);
    m_answerRow->addStretch(1);
    column->addWidget(answers);
    column->addWidget(divider(form));
    QToolButton *show = showQuestionsButton(form);
    connect(show, &QToolButton::clicked, this, [this] {
        save();
        showQuestions();
    });
    column->addWidget(show, 0, Qt::AlignLeft);
    column->addStretch(1);
    return form;
}

QWidget *CreateObjAssignmentQuestions::buildSectionForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("sectionForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(boldLabel(QStringLiteral("Assignment Introduction"), 20, form));
    CustomQuillField *intro =
        makeField(m_questionController, m_questionFocus, QStringLiteral("Intro Section"),
                  QStringLiteral("Write assignment intro for students..."), 0.4, 0.6, false);
    intro->setParent(form);
    intro->setObjectName(QStringLiteral("sectionField"));
    column->addWidget(intro);
    QToolButton *show = showQuestionsButton(form);
    connect(show, &QToolButton::clicked, this, [this] { showQuestions(); });
    column->addWidget(show, 0, Qt::AlignLeft);
    column->addStretch(1);
    return form;
}

bool CreateObjAssignmentQuestions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & Qt::ShiftModifier)) {
            const auto found =
                std::find(m_shiftEnterEditors.cbegin(), m_shiftEnterEditors.cend(), watched);
            if (found != m_shiftEnterEditors.cend()) {
                // On to the next option; option D keeps it.
                const int next = std::min(int(found - m_shiftEnterEditors.cbegin()), 3);
                m_optionFocus[next]->requestFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CreateObjAssignmentQuestions::refresh()
{
    if (m_header) {
        m_header->setText(headerText());
    }
    refreshAnswerRow();
}

void CreateObjAssignmentQuestions::refreshAnswerRow()
{
    if (!m_answerRow) {
        return;
    }
    while (m_answerRow->count() > 0) {
        QLayoutItem *item = m_answerRow->takeAt(0);
        if (QWidget *widget = item->widget()) {
            // The tapped button may be the one being handled.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QWidget *holder = m_answerRow->parentWidget();
    for (int i = 0; i < kLetters.size(); ++i) {
        auto *button = new CircleAnswerButton(
            m_selectedAnswer == i, kLetters.at(i), [this, i] { tapAnswer(i); }, holder);
        button->setObjectName(QStringLiteral("answer") + kLetters.at(i));
        m_answerRow->addWidget(button);
    }
    m_answerRow->addStretch(1);
}
