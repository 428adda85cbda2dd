#include "large_screens/creating_tests/create_questions_large.h"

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
#include "large_screens/creating_tests/authoring_form.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "providers/copy_slots.h"
#include "providers/keyboard_intents.h"
#include "providers/math_input_kit.h"
#include "providers/super_sub_typing.h"
#include "routes.h"

#include "richtext/controller.h"
#include "richtext/delta.h"
#include "richtext/focus_node.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QStringList kLetters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                              QStringLiteral("D"), QStringLiteral("E")};

// The sizes the font-size chooser of this screen offers.
const QStringList kFontSizes = {QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"),
                                QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"),
                                QStringLiteral("24"), QStringLiteral("28"), QStringLiteral("32")};

// The letter of an answer index; "F" for none.
QString letterOf(int index)
{
    return index >= 0 && index < kLetters.size() ? kLetters.at(index) : QStringLiteral("F");
}

// The document of a single line break: a switched-off option E.
QString singleLineBreak()
{
    return richtext::Delta().insert(QStringLiteral("\n")).toJson();
}

// An item as this screen makes it: every text empty, no answer.
Question blankItem(const QString &type)
{
    Question item = emptyItem(type);
    item.options->e = QString();
    return item;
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

CreateQuestionsLarge::CreateQuestionsLarge(Exam exam, QWidget *parent)
    : CreateQuestionsLarge(std::move(exam), OneShotTimerFactory(), parent)
{}

CreateQuestionsLarge::CreateQuestionsLarge(Exam exam, OneShotTimerFactory timers, QWidget *parent)
    : QWidget(parent)
    , m_exam(std::move(exam))
    , m_optionLetters(kLetters.mid(0, 4))
{
    // A click on the page itself takes the focus out of the fields, so that the arrow keys
    // move between items.
    setFocusPolicy(Qt::ClickFocus);
    m_openTimer = timers ? timers() : makeEventLoopTimer();

    m_questionController = new richtext::Controller(this);
    m_questionFocus = new richtext::FocusNode(this);
    for (int i = 0; i < 5; ++i) {
        m_optionControllers[i] = new richtext::Controller(this);
        m_optionFocus[i] = new richtext::FocusNode(this);
    }
    m_kit = new MathInputKit(this, std::move(timers));
    m_kit->setFontSizeChoices(kFontSizes);
    m_kit->registerQuillController(m_questionController, m_questionFocus);
    for (int i = 0; i < 5; ++i) {
        m_kit->registerQuillController(m_optionControllers[i], m_optionFocus[i]);
    }
    m_kit->setActiveField(m_questionController, m_questionFocus);

    QVBoxLayout *page = makePageColumn(this, true);
    AppBar *bar = makeStatusAppBar(QStringLiteral("CREATE OBJECTIVE QUESTIONS"), this);
    bar->setBackAction([this] { warning(); });
    page->addWidget(bar);
    page->addWidget(m_kit->buildToolbar(this, true, true));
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
    const auto addButton = [&](const QString &label, const QString &name,
                               std::function<void()> action) {
        auto *button = new CustomNormalButton(label, 14, std::move(action), 16, this);
        button->setObjectName(name);
        side->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("BACK"), QStringLiteral("back"), [this] { previous(); });
    addButton(QStringLiteral("NEXT"), QStringLiteral("next"), [this] { next(); });
    addButton(QStringLiteral("SAVE"), QStringLiteral("save"), [this] { save(); });
    addButton(QStringLiteral("DELETE"), QStringLiteral("delete"),
              [this] { deleteItem(m_currentIndex); });
    m_copyButton = addButton(QStringLiteral("COPY"), QStringLiteral("copy"), [this] { copy(); });
    m_pasteButton = addButton(QStringLiteral("PASTE"), QStringLiteral("paste"),
                              [this] { paste(m_currentIndex); });
    addButton(QStringLiteral("SECTION"), QStringLiteral("section"),
              [this] { insertSectionBelow(); });
    addButton(QStringLiteral("FINISH"), QStringLiteral("finish"), [this] { finish(); });
    side->addStretch(1);
    body->addLayout(side, 1);
    page->addLayout(body, 1);

    m_keyMap = new KeyMap(this);
    m_keyMap->bind(Intent::PreviousQuestionIntent, [this] { previous(); });
    m_keyMap->bind(Intent::NextQuestionIntent, [this] { next(); });
    m_keyMap->bind(Intent::UndoIntent, [this] { m_kit->undo(); });
    m_keyMap->bind(Intent::RedoIntent, [this] { m_kit->redo(); });
    m_keyMap->bind(Intent::ToggleBoldIntent,
                   [this] { m_kit->toggleInlineAttribute(QStringLiteral("bold")); });
    m_keyMap->bind(Intent::ToggleItalicIntent,
                   [this] { m_kit->toggleInlineAttribute(QStringLiteral("italic")); });
    m_keyMap->bind(Intent::ToggleUnderlineIntent,
                   [this] { m_kit->toggleInlineAttribute(QStringLiteral("underline")); });
    // The list keys are taken and do nothing here.
    m_keyMap->bind(Intent::ToggleBulletListIntent, [] {});
    m_keyMap->bind(Intent::ToggleNumberedListIntent, [] {});
    m_kit->bindShortcuts(*m_keyMap);

    // An exam without items starts with one empty question, so that there is always one to
    // show.
    if (m_exam.questions.isEmpty()) {
        m_exam.questions.append(blankItem(QStringLiteral("normal")));
        update();
    }
    makelist();
    check(m_currentIndex);
}

CreateQuestionsLarge::~CreateQuestionsLarge()
{
    // The kit goes first: a pending formatting run never reaches a field being released.
    delete m_kit;
    m_kit = nullptr;
    m_openTimer.reset();
}

void CreateQuestionsLarge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->setBackHandler(this, [this] { warning(); });
    }
    if (!m_openScheduled) {
        m_openScheduled = true;
        const QPointer<CreateQuestionsLarge> self(this);
        m_openTimer->start(std::chrono::milliseconds(50), [self] {
            // Only over this screen: not over a screen opened above it meanwhile.
            Navigator *navigator = self ? Navigator::of(self) : nullptr;
            if (navigator && !self->m_leaving && navigator->currentWidget() == self) {
                self->showquestions();
            }
        });
    }
}

// ---- counting -------------------------------------------------------------------------------

void CreateQuestionsLarge::makelist()
{
    m_actualCount = 0;
    m_sectionCount = 0;
    for (const Question &item : std::as_const(m_exam.questions)) {
        if (item.type == QLatin1String("normal")) {
            ++m_actualCount;
        } else if (item.type == QLatin1String("section")) {
            ++m_sectionCount;
        }
    }
}

QString CreateQuestionsLarge::header() const
{
    if (isShownSection()) {
        return QString();
    }
    int number = 0;
    for (int i = 0; i <= m_currentIndex && i < m_exam.questions.size(); ++i) {
        number += m_exam.questions.at(i).type == QLatin1String("normal") ? 1 : 0;
    }
    number = std::clamp(number, 0, m_actualCount);
    return QStringLiteral("Question %1 of %2").arg(number).arg(m_actualCount);
}

bool CreateQuestionsLarge::isShownSection() const
{
    return m_currentIndex >= 0 && m_currentIndex < m_exam.questions.size() &&
           m_exam.questions.at(m_currentIndex).type == QLatin1String("section");
}

void CreateQuestionsLarge::update()
{
    makelist();
    m_examService.add(m_exam.name, m_exam);
}

// ---- showing and saving ---------------------------------------------------------------------

void CreateQuestionsLarge::check(int index)
{
    if (index < 0 || index >= m_exam.questions.size()) {
        return;
    }
    const Question &item = m_exam.questions.at(index);
    // The form first: a field set up on a controller redraws its document, which would
    // otherwise leave an undo step behind the load.
    showForm(item.type == QLatin1String("section"));
    m_questionController->loadStored(item.question);
    m_questionController->setCaret(m_questionController->length() - 1);
    const std::optional<Options> &options = item.options;
    const std::array<QString, 5> texts = {
        options && options->a ? *options->a : QString(),
        options && options->b ? *options->b : QString(),
        options && options->c ? *options->c : QString(),
        options && options->d ? *options->d : QString(),
        options && options->e ? *options->e : QStringLiteral("[]"),
    };
    for (int i = 0; i < 5; ++i) {
        m_optionControllers[i]->loadStored(texts[i]);
        m_optionControllers[i]->setCaret(m_optionControllers[i]->length() - 1);
    }
    if (item.iseanoption && m_optionLetters.size() < 5) {
        m_optionLetters.append(QStringLiteral("E"));
    } else if (!item.iseanoption && m_optionLetters.size() == 5) {
        m_optionLetters.removeLast();
    }
    answer(item.correctanswer);
    refresh();
}

void CreateQuestionsLarge::answer(const QString &letter)
{
    const qsizetype index = kLetters.indexOf(letter);
    m_selectedAnswer = index >= 0 ? int(index) : noAnswer;
}

void CreateQuestionsLarge::save()
{
    if (m_currentIndex < 0 || m_currentIndex >= m_exam.questions.size()) {
        return;
    }
    const Question &shown = m_exam.questions.at(m_currentIndex);
    const int count = shown.iseanoption ? 5 : 4;
    std::array<QString, 5> texts;
    for (int i = 0; i < count; ++i) {
        // A text that could not be read stays as it was until it is edited.
        texts[i] = storedOptionText(*m_optionControllers[i]);
    }
    if (!shown.iseanoption) {
        texts[4] = singleLineBreak();
    }

    Question item;
    item.instruction = QString();
    item.question = m_questionController->storedText();
    item.type = shown.type;
    item.options = Options{texts[0], texts[1], texts[2], texts[3], texts[4]};
    item.iseanoption = shown.iseanoption;
    item.correctanswer = letterOf(m_selectedAnswer);
    // The picture that came with an imported question stays with it.
    item.image = shown.image;
    item.iscomplete = isobjCompleted(item);
    m_exam.questions[m_currentIndex] = std::move(item);
    update();
    refresh();
}

// ---- moving ---------------------------------------------------------------------------------

void CreateQuestionsLarge::next()
{
    if (m_leaving) {
        return;
    }
    save();
    if (m_currentIndex == m_exam.questions.size() - 1) {
        m_exam.questions.append(blankItem(QStringLiteral("normal")));
        update();
    }
    ++m_currentIndex;
    check(m_currentIndex);
}

void CreateQuestionsLarge::previous()
{
    if (m_leaving) {
        return;
    }
    if (m_currentIndex <= 0) {
        warning();
        return;
    }
    save();
    --m_currentIndex;
    check(m_currentIndex);
}

void CreateQuestionsLarge::insertSectionBelow()
{
    if (m_leaving) {
        return;
    }
    // What was typed into the shown item is kept before the section takes the screen.
    save();
    const int position = m_currentIndex < 0 ? 0 : m_currentIndex + 1;
    m_exam.questions.insert(position, blankItem(QStringLiteral("section")));
    m_currentIndex = position;
    update();
    check(position);
    SnackBarHelper::showSnackBar(this, QStringLiteral("Section inserted"));
}

void CreateQuestionsLarge::deleteItem(int index)
{
    if (m_leaving) {
        return;
    }
    if (m_exam.questions.size() < 2) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("There has to be atleast one question"));
        return;
    }
    if (index < 0 || index >= m_exam.questions.size()) {
        return;
    }
    m_exam.questions.removeAt(index);
    update();
    m_currentIndex = index > 0 ? index - 1 : 0;
    check(m_currentIndex);
}

void CreateQuestionsLarge::tapAnswer(int index)
{
    m_selectedAnswer = m_selectedAnswer == index ? noAnswer : index;
    refreshAnswerRow();
}

void CreateQuestionsLarge::toggleOptionE()
{
    if (m_currentIndex < 0 || m_currentIndex >= m_exam.questions.size()) {
        return;
    }
    Question &item = m_exam.questions[m_currentIndex];
    if (item.iseanoption) {
        if (m_optionLetters.size() == 5) {
            m_optionLetters.removeLast();
        }
        item.iseanoption = false;
        // An answer E without option E would be a letter the students cannot choose.
        if (m_selectedAnswer == 4) {
            m_selectedAnswer = noAnswer;
        }
    } else {
        m_optionLetters.append(QStringLiteral("E"));
        item.iseanoption = true;
    }
    refresh();
}

// ---- copy and paste -------------------------------------------------------------------------

void CreateQuestionsLarge::copy()
{
    if (m_currentIndex < 0 || m_currentIndex >= m_exam.questions.size()) {
        return;
    }
    copiedQuestion() = m_exam.questions.at(m_currentIndex);
    update();
    refresh();
    SnackBarHelper::showSnackBar(this, QStringLiteral("Copied Successfully"));
}

QCoro::Task<> CreateQuestionsLarge::paste(int index)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !copiedQuestion()) {
        co_return;
    }
    auto *text = new QLabel(QStringLiteral("What do you want to do"));
    text->setTextFormat(Qt::PlainText);
    text->setFont(appFont(14));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("pasteCancel"));
    auto *remove = new QPushButton(QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("pasteDelete"));
    auto *paste = new QPushButton(QStringLiteral("Paste"));
    paste->setObjectName(QStringLiteral("pastePaste"));
    QWidget *dialog = makeDialogCard(QStringLiteral("Paste Options"), text, {cancel, remove, paste},
                                     QStringLiteral("pasteDialog"));
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, QVariant()); });
    connect(remove, &QPushButton::clicked, dialog,
            [dialog] { closeDialog(dialog, QStringLiteral("delete")); });
    connect(paste, &QPushButton::clicked, dialog,
            [dialog] { closeDialog(dialog, QStringLiteral("paste")); });

    const QPointer<CreateQuestionsLarge> self(this);
    const QVariant choice = co_await navigator->showDialog(dialog);
    if (!self || m_leaving) {
        co_return;
    }
    if (choice.toString() == QLatin1String("delete")) {
        copiedQuestion().reset();
        refresh();
    } else if (choice.toString() == QLatin1String("paste") && copiedQuestion() && index >= 0 &&
               index < m_exam.questions.size()) {
        // The exam gets its own copy; the slot keeps the item for further pastes.
        m_exam.questions[index] = *copiedQuestion();
        update();
        check(index);
    }
}

// ---- the navigation dialog ------------------------------------------------------------------

QCoro::Task<> CreateQuestionsLarge::showquestions()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || m_leaving) {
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
    auto *scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(gridHolder);
    column->addWidget(scroll, 1);

    auto *close = new QPushButton(QStringLiteral("CLOSE"));
    close->setObjectName(QStringLiteral("navigationClose"));
    QWidget *dialog = makeDialogCard(QString(), body, {close}, QStringLiteral("navigationDialog"));
    dialog->setFixedHeight(int(navigator->height() * 0.7));
    connect(close, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, QVariant()); });

    const int cellWidth = std::max(36, int(navigator->width() * 0.04));
    const int columns = std::max(1, int(navigator->width() * 0.6 - 48) / (cellWidth + 8));
    int number = 0;
    for (int i = 0; i < m_exam.questions.size(); ++i) {
        const Question &item = m_exam.questions.at(i);
        const auto pick = [dialog, i] {
            closeDialog(dialog, i);
        };
        QAbstractButton *cell = nullptr;
        if (item.type == QLatin1String("section")) {
            cell = new CircleButton(QStringLiteral("SE"), pick, Colors::black, gridHolder);
        } else {
            ++number;
            CustomSquareButton::Fields fields;
            fields.color = item.iscomplete ? Colors::secondary : Colors::accent;
            fields.label = QString::number(number);
            fields.onPressed = pick;
            cell = new CustomSquareButton(fields, gridHolder);
        }
        cell->setObjectName(QStringLiteral("cell%1").arg(i));
        grid->addWidget(cell, i / columns, i % columns);
    }
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(columns, 1);

    DialogOptions options;
    options.widthFraction = 0.6;
    const QPointer<CreateQuestionsLarge> self(this);
    const QVariant picked = co_await navigator->showDialog(dialog, options);
    if (!self || m_leaving || !picked.isValid()) {
        co_return;
    }
    const int index = picked.toInt();
    if (index == m_currentIndex || index < 0 || index >= m_exam.questions.size()) {
        co_return;
    }
    save();
    m_currentIndex = index;
    check(index);
}

// ---- leaving --------------------------------------------------------------------------------

void CreateQuestionsLarge::warning()
{
    if (m_leaving) {
        return;
    }
    save();
    m_exam.isComplete =
        areObjectiveItemsComplete(m_exam.questions) && isEssayCompleted(m_exam.essay);
    m_leaving = true;
    update();
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->removeRoute(this);
    }
}

void CreateQuestionsLarge::finish()
{
    if (m_leaving) {
        return;
    }
    save();
    if (!areObjectiveItemsComplete(m_exam.questions)) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Some questions are incomplete"));
        return;
    }
    m_exam.isComplete =
        !(m_exam.hasEssay && (!isEssayValid(m_exam) || !isEssayCompleted(m_exam.essay)));
    m_leaving = true;
    update();
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::finish, QVariant::fromValue(m_exam));
    }
}

// ---- the item form --------------------------------------------------------------------------

CustomQuillField *CreateQuestionsLarge::makeField(richtext::Controller *controller,
                                                  richtext::FocusNode *focus, const QString &label,
                                                  const QString &placeholder, double heightFactor,
                                                  double widthFactor, bool autoFocus,
                                                  int fieldIndex)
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
    const QPointer<CreateQuestionsLarge> self(this);
    fields.onFocus = [self, controller, focus] {
        if (self && self->m_kit) {
            self->m_kit->setActiveField(controller, focus);
        }
    };
    if (fieldIndex >= 0) {
        // Shift+Enter moves on to the next field shown; the editor gets the key as well.
        fields.onKeyPressed = [self, fieldIndex](QKeyEvent *event) {
            const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
            if (self && enter && (event->modifiers() & Qt::ShiftModifier)) {
                self->moveFocusOn(fieldIndex);
            }
        };
    }
    return new CustomQuillField(fields);
}

void CreateQuestionsLarge::showForm(bool section)
{
    if (m_form && m_formIsSection == section) {
        return;
    }
    if (m_form) {
        // A button of the old form may be the one being handled: it goes once that is done.
        m_form->hide();
        m_form->deleteLater();
        m_header = nullptr;
        m_optionEButton = nullptr;
        m_answerRow = nullptr;
        m_optionFields.fill(nullptr);
    }
    m_formIsSection = section;
    m_form = section ? buildSectionForm() : buildQuestionForm();
    m_formHost->addWidget(m_form);
    if (!section) {
        m_kit->setActiveField(m_questionController, m_questionFocus);
    }
}

QWidget *CreateQuestionsLarge::buildQuestionForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("questionForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_header = boldLabel(QString(), 20, form);
    m_header->setObjectName(QStringLiteral("header"));
    column->addWidget(m_header);

    // The question field takes the focus the first time it is shown.
    const bool autoFocus = !m_questionFocusedOnce;
    m_questionFocusedOnce = true;
    CustomQuillField *question =
        makeField(m_questionController, m_questionFocus, QStringLiteral("Question"),
                  QStringLiteral("Type Question"), 0.2, 0.5, autoFocus, 0);
    question->setParent(form);
    question->setObjectName(QStringLiteral("questionField"));
    column->addWidget(question);

    auto *optionsRow = new QHBoxLayout;
    optionsRow->addWidget(boldLabel(QStringLiteral("Options "), 16, form));
    m_optionEButton = new QToolButton(form);
    m_optionEButton->setObjectName(QStringLiteral("optionE"));
    m_optionEButton->setAutoRaise(true);
    m_optionEButton->setCursor(Qt::PointingHandCursor);
    m_optionEButton->setFont(appFont(20, QFont::Bold));
    connect(m_optionEButton, &QToolButton::clicked, this, &CreateQuestionsLarge::toggleOptionE);
    optionsRow->addWidget(m_optionEButton);
    optionsRow->addStretch(1);
    column->addLayout(optionsRow);
    column->addWidget(divider(form));

    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    for (int i = 0; i < 5; ++i) {
        const QString letter = kLetters.at(i);
        CustomQuillField *option =
            makeField(m_optionControllers[i], m_optionFocus[i], QStringLiteral("Option ") + letter,
                      QStringLiteral("Enter choice ") + letter, 0.12, 0.25, false, i + 1);
        option->setParent(form);
        option->setObjectName(QStringLiteral("option") + letter);
        m_optionFields[i] = option;
        grid->addWidget(option, i / 2, i % 2);
    }
    column->addLayout(grid);

    auto *answerLine = new QHBoxLayout;
    answerLine->addWidget(boldLabel(QStringLiteral("ANSWER : "), 16, form));
    auto *answers = new QWidget(form);
    m_answerRow = new QHBoxLayout(answers);
    m_answerRow->setContentsMargins(0, 0, 0, 0);
    m_answerRow->setSpacing(10);
    answerLine->addWidget(answers);
    answerLine->addStretch(1);
    column->addLayout(answerLine);
    column->addWidget(divider(form));
    QToolButton *show = showQuestionsButton(form);
    connect(show, &QToolButton::clicked, this, [this] {
        save();
        showquestions();
    });
    column->addWidget(show, 0, Qt::AlignLeft);
    column->addStretch(1);
    return form;
}

QWidget *CreateQuestionsLarge::buildSectionForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("sectionForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(boldLabel(QStringLiteral("Section"), 20, form));
    CustomQuillField *instructions =
        makeField(m_questionController, m_questionFocus, QStringLiteral("Section Instructions"),
                  QStringLiteral("Write exam intro for students..."), 0.4, 0.6, false, -1);
    instructions->setParent(form);
    instructions->setObjectName(QStringLiteral("sectionField"));
    column->addWidget(instructions);
    QToolButton *show = showQuestionsButton(form);
    connect(show, &QToolButton::clicked, this, [this] {
        save();
        showquestions();
    });
    column->addWidget(show, 0, Qt::AlignLeft);
    column->addStretch(1);
    return form;
}

void CreateQuestionsLarge::moveFocusOn(int fromField)
{
    // 0 is the question field, 1 to 5 the options A to E; the last option shown keeps it.
    if (fromField < m_optionLetters.size()) {
        m_optionFocus[fromField]->requestFocus();
    }
}

void CreateQuestionsLarge::refresh()
{
    const bool hasCopy = copiedQuestion().has_value();
    m_copyButton->setVisible(!hasCopy);
    m_pasteButton->setVisible(hasCopy);
    if (m_formIsSection || !m_header) {
        return;
    }
    m_header->setText(header());
    const bool hasE = m_optionLetters.size() == 5;
    m_optionEButton->setText(hasE ? QStringLiteral("−") : QStringLiteral("+"));
    m_optionEButton->setToolTip(hasE ? QStringLiteral("Remove option E")
                                     : QStringLiteral("Add option E"));
    if (m_optionFields[4]) {
        m_optionFields[4]->setVisible(hasE);
    }
    refreshAnswerRow();
}

void CreateQuestionsLarge::refreshAnswerRow()
{
    if (!m_answerRow) {
        return;
    }
    while (QLayoutItem *item = m_answerRow->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The tapped button may be the one being handled.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QWidget *holder = m_answerRow->parentWidget();
    for (int i = 0; i < m_optionLetters.size(); ++i) {
        auto *button = new CircleAnswerButton(
            m_selectedAnswer == i, m_optionLetters.at(i), [this, i] { tapAnswer(i); }, holder);
        button->setObjectName(QStringLiteral("answer") + m_optionLetters.at(i));
        m_answerRow->addWidget(button);
    }
}
