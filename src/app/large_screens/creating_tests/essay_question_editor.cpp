#include "large_screens/creating_tests/essay_question_editor.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/editor_toolbar.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "controls/square_and_circle_buttons.h"
#include "controls/top_bar_status.h"
#include "large_screens/creating_tests/authoring_dialogs.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "large_screens/creating_tests/question_picture.h"
#include "providers/keyboard_intents.h"
#include "providers/math_input_kit.h"
#include "providers/rich_text_field.h"
#include "providers/super_sub_typing.h"
#include "providers/symbol_palette.h"
#include "utils/score_input.h"

#include "core/number_format.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcEssayEditor, "tundro.authoring.essay_editor")

namespace {

QPushButton *columnButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(text);
    button->setMinimumHeight(48);
    button->setFont(appFont(16, QFont::Bold));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

bool isComplete(const EditedEssayQuestion &question)
{
    return isEssayQuestionComplete(question.question, question.score);
}

} // namespace

EssayQuestionEditor::EssayQuestionEditor(EssayEditorRules rules,
                                         std::optional<QList<EditedEssayQuestion>> questions,
                                         OneShotTimerFactory timers, QWidget *parent)
    : QWidget(parent)
    , m_rules(std::move(rules))
    , m_questions(std::move(questions))
{
    // A click on the page itself takes the focus out of the fields, so that the arrow keys
    // move between questions.
    setFocusPolicy(Qt::ClickFocus);

    m_controller = new richtext::Controller(this);
    m_questionFocus = new richtext::FocusNode(this);
    m_kit = new MathInputKit(this, std::move(timers));
    m_kit->registerQuillController(m_controller, m_questionFocus);
    // The one field is marked by the typing modes even while a palette tap has the focus.
    m_kit->markWithoutFocus(m_controller);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new AppBar(m_rules.title, this);
    bar->setTitleCentered(m_rules.centredTitle);
    bar->setTitleFont(appFont(16, QFont::Bold));
    bar->setBackAction([this] { warning(); });
    bar->addAction(new TopBarStatus(bar));
    layout->addWidget(bar);
    layout->addWidget(m_kit->buildToolbar(this, false, true));

    auto *panes = new QHBoxLayout;
    panes->setContentsMargins(12, 12, 12, 12);
    panes->setSpacing(12);
    panes->addWidget(m_kit->buildSymbolGrid(this), 1);

    auto *column = new QWidget(this);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setSpacing(12);
    m_header = new QLabel(column);
    m_header->setObjectName(QStringLiteral("questionHeader"));
    m_header->setTextFormat(Qt::PlainText);
    m_header->setFont(appFont(20, QFont::Bold));
    columnLayout->addWidget(m_header);

    CustomQuillField::Fields fields;
    fields.controller = m_controller;
    fields.focusNode = m_questionFocus;
    fields.label = m_rules.questionLabel;
    fields.placeholder = QStringLiteral("Type Question");
    fields.customStyleBuilder = supSubStyle;
    fields.heightFactor = 0.35;
    fields.widthFactor = 0.5;
    fields.autoFocus = true;
    auto *questionField = new CustomQuillField(fields, column);
    // Shift+Enter moves on to the score instead of breaking the line.
    questionField->editor()->installEventFilter(this);
    m_questionEditor = questionField->editor();
    columnLayout->addWidget(questionField);
    m_picture = new QuestionPicture([this] { removePicture(); }, column);
    columnLayout->addWidget(m_picture);

    auto *scoreRow = new QHBoxLayout;
    auto *scoreLabel = new QLabel(m_rules.scoreLabel, column);
    scoreLabel->setFont(appFont(16, QFont::Bold));
    scoreRow->addWidget(scoreLabel);
    m_scoreField = new QLineEdit(column);
    m_scoreField->setObjectName(QStringLiteral("score"));
    m_scoreField->setMaximumWidth(120);
    m_scoreField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A key or a paste that could not be part of a mark (a letter, a sign, a second separator)
    // is refused as typed.
    m_scoreField->setValidator(new MarkValidator(MarkSign::Unsigned, m_scoreField));
    scoreRow->addWidget(m_scoreField);
    scoreRow->addStretch(1);
    columnLayout->addLayout(scoreRow);

    auto *divider = new QFrame(column);
    divider->setFrameShape(QFrame::HLine);
    columnLayout->addWidget(divider);
    auto *grid = new QToolButton(column);
    grid->setObjectName(QStringLiteral("showQuestions"));
    grid->setIcon(makeIcon(IconKind::GridView, Colors::secondary, 32));
    grid->setIconSize(QSize(32, 32));
    grid->setToolTip(QStringLiteral("Show Questions"));
    grid->setCursor(Qt::PointingHandCursor);
    connect(grid, &QToolButton::clicked, this, [this] {
        if (save(SaveFor::Move)) {
            showquestions();
        }
    });
    columnLayout->addWidget(grid, 0, Qt::AlignLeft);
    columnLayout->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(column);
    panes->addWidget(scroll, 5);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(16);
    QPushButton *back = columnButton(QStringLiteral("BACK"), this);
    QPushButton *forward = columnButton(QStringLiteral("NEXT"), this);
    QPushButton *store = columnButton(QStringLiteral("SAVE"), this);
    QPushButton *remove = columnButton(QStringLiteral("DELETE"), this);
    m_copyButton = columnButton(QStringLiteral("COPY"), this);
    m_copyButton->setObjectName(QStringLiteral("copyPaste"));
    QPushButton *done = columnButton(QStringLiteral("FINISH"), this);
    done->setObjectName(QStringLiteral("finish"));
    connect(back, &QPushButton::clicked, this, &EssayQuestionEditor::previous);
    connect(forward, &QPushButton::clicked, this, &EssayQuestionEditor::next);
    connect(store, &QPushButton::clicked, this, [this] { save(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteQuestion(m_currentIndex); });
    connect(m_copyButton, &QPushButton::clicked, this, &EssayQuestionEditor::copyOrPaste);
    connect(done, &QPushButton::clicked, this, &EssayQuestionEditor::finish);
    for (QPushButton *button : {back, forward, store, remove, m_copyButton, done}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto *buttonColumn = new QWidget(this);
    buttonColumn->setLayout(buttons);
    panes->addWidget(buttonColumn, 1);
    layout->addLayout(panes, 1);

    m_keyMap = new KeyMap(this);
    m_keyMap->bind(Intent::PreviousQuestionIntent, [this] { previous(); });
    m_keyMap->bind(Intent::NextQuestionIntent, [this] { next(); });
    m_kit->bindShortcuts(*m_keyMap);

    // The first question is in the fields before anything can be typed or pressed, so that no
    // action can store one question's text into another.
    if (isEssayValid() || m_rules.reportUnknownIndex) {
        check(m_currentIndex);
    }
    refresh();
}

EssayQuestionEditor::~EssayQuestionEditor() = default;

void EssayQuestionEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    leaveThrough(this, [this] { return warning(); });
    if (!m_shownOnce) {
        m_shownOnce = true;
        // The navigation dialog opens once the page has been drawn.
        QTimer::singleShot(0, this, [this] { showquestions(); });
    }
}

bool EssayQuestionEditor::isEssayValid() const
{
    return m_questions && !m_questions->isEmpty();
}

int EssayQuestionEditor::questionCount() const
{
    return m_questions ? int(m_questions->size()) : 0;
}

QString EssayQuestionEditor::headerText() const
{
    if (!isEssayValid()) {
        return QStringLiteral("No questions available");
    }
    // Numbers are positions: a pasted copy of another question gets its own number.
    return QStringLiteral("Question ") + QString::number(m_currentIndex + 1) +
           QStringLiteral(" of ") + QString::number(questionCount());
}

void EssayQuestionEditor::refresh()
{
    m_header->setText(headerText());
    m_copyButton->setText(m_copied ? QStringLiteral("PASTE") : QStringLiteral("COPY"));
}

QPushButton *EssayQuestionEditor::button(const QString &label) const
{
    for (QPushButton *candidate : findChildren<QPushButton *>()) {
        if (candidate->text() == label) {
            return candidate;
        }
    }
    return nullptr;
}

void EssayQuestionEditor::check(int index)
{
    if (index < 0 || index >= questionCount()) {
        if (m_rules.reportUnknownIndex) {
            SnackBarHelper::showSnackBar(this, QStringLiteral("Unknown error occurred"));
        }
        return;
    }
    const EditedEssayQuestion &question = m_questions->at(index);
    // Loading is no change: the typing modes leave the loaded text alone, and an unreadable
    // stored text is kept until the question is edited.
    m_controller->loadStored(question.question);
    m_controller->setCaret(m_controller->length() - 1);
    m_instruction = question.instruction;
    m_scoreField->setText(NumberFormat::shortest(question.score));
    m_picture->setImage(question.image);
}

void EssayQuestionEditor::removePicture()
{
    if (m_leaving || !isEssayValid() || m_currentIndex >= questionCount()) {
        return;
    }
    // What was typed into the question stays in its field, as it was.
    (*m_questions)[m_currentIndex].image.reset();
    m_picture->setImage(std::nullopt);
    update();
}

bool EssayQuestionEditor::save(SaveFor reason)
{
    if (!isEssayValid() || m_currentIndex >= questionCount()) {
        return true;
    }
    EditedEssayQuestion &question = (*m_questions)[m_currentIndex];
    double score = question.score;
    // What the field holds and is still no mark (a separator alone) is refused here, never
    // turned into another number.
    if (const std::optional<double> typed = readMark(m_scoreField->text())) {
        score = *typed;
    } else {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Please enter a valid score"));
        if (reason == SaveFor::Button || m_rules.invalidScoreBlocksMoves) {
            return false;
        }
        // Moving on: the typed text is kept with the score it had.
    }
    // The instruction and picture that came with the question stay with it.
    question.instruction = m_instruction;
    question.question = m_controller->storedText();
    question.score = score;
    question.iscomplete = isComplete(question);
    update();
    refresh();
    return true;
}

void EssayQuestionEditor::update()
{
    // The outcome is told by storeNow itself.
    QCoro::connect(storeNow(StoreFor::Change), this, [](bool) {});
}

QCoro::Task<bool> EssayQuestionEditor::storeNow(StoreFor reason)
{
    QPointer<EssayQuestionEditor> self(this);
    QCoro::Task<StoreResult> written = storeRecord(m_questions, reason);
    const StoreResult result = co_await std::move(written);
    if (result.ok()) {
        co_return true;
    }
    qCWarning(lcEssayEditor) << "Storing the questions failed:" << result.error;
    if (self && Navigator::isOpen(self)) {
        SnackBarHelper::showSnackBar(self, QStringLiteral("Failed to save: ") + result.error);
    }
    co_return false;
}

void EssayQuestionEditor::add()
{
    if (!m_questions) {
        m_questions.emplace();
    }
    m_questions->append(EditedEssayQuestion{QString(), QString(), std::nullopt, false, 0});
    update();
}

void EssayQuestionEditor::next()
{
    if (m_leaving) {
        return;
    }
    if (!isEssayValid()) {
        // Without questions NEXT starts the first one.
        add();
        m_currentIndex = 0;
        check(m_currentIndex);
        refresh();
        return;
    }
    if (!save(SaveFor::Move)) {
        return;
    }
    if (m_currentIndex >= questionCount() - 1) {
        add();
    }
    ++m_currentIndex;
    check(m_currentIndex);
    refresh();
}

void EssayQuestionEditor::previous()
{
    if (m_leaving) {
        return;
    }
    if (isEssayValid() && m_currentIndex > 0) {
        if (!save(SaveFor::Move)) {
            return;
        }
        --m_currentIndex;
        check(m_currentIndex);
        refresh();
        return;
    }
    warning();
}

void EssayQuestionEditor::deleteQuestion(int index)
{
    if (m_leaving || !isEssayValid()) {
        return;
    }
    if (questionCount() == 1) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("There has to be atleast one question"));
        return;
    }
    if (index < 0 || index >= questionCount()) {
        return;
    }
    m_questions->removeAt(index);
    update();
    m_currentIndex = std::clamp(index - 1, 0, questionCount() - 1);
    check(m_currentIndex);
    refresh();
}

void EssayQuestionEditor::copyOrPaste()
{
    if (m_copied) {
        paste(m_currentIndex);
    } else {
        copy();
    }
}

void EssayQuestionEditor::copy()
{
    if (m_leaving || !isEssayValid() || m_currentIndex >= questionCount()) {
        return;
    }
    // The question as last saved: edits not saved yet are not part of the copy.
    m_copied = m_questions->at(m_currentIndex);
    SnackBarHelper::showSnackBar(this, QStringLiteral("Copied Successfully"));
    refresh();
}

QCoro::Task<> EssayQuestionEditor::paste(int index)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_copied) {
        co_return;
    }
    auto *text = new QLabel(QStringLiteral("What do you want to do"));
    text->setTextFormat(Qt::PlainText);
    text->setFont(appFont(14));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    auto *discard = new QPushButton(QStringLiteral("Delete"));
    auto *confirm = new QPushButton(QStringLiteral("Paste"));
    for (QPushButton *button : {cancel, discard, confirm}) {
        button->setFlat(true);
        button->setObjectName(button->text());
    }
    QWidget *dialog = makeDialogCard(QStringLiteral("Paste Options"), text,
                                     {cancel, discard, confirm}, QStringLiteral("pasteOptions"));
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, {}); });
    connect(discard, &QPushButton::clicked, dialog,
            [dialog] { closeDialog(dialog, QStringLiteral("delete")); });
    connect(confirm, &QPushButton::clicked, dialog,
            [dialog] { closeDialog(dialog, QStringLiteral("paste")); });
    DialogOptions options;
    options.barrierDismissible = false;
    QPointer<EssayQuestionEditor> self(this);
    const QVariant choice = co_await navigator->showDialog(dialog, options);
    if (!self || !Navigator::isOpen(self) || m_leaving) {
        co_return;
    }
    if (choice == QStringLiteral("delete")) {
        m_copied.reset();
        refresh();
    } else if (choice == QStringLiteral("paste") && m_copied && index >= 0 &&
               index < questionCount()) {
        // The slot keeps the question, so that it can be pasted again.
        (*m_questions)[index] = *m_copied;
        update();
        check(index);
        refresh();
    }
}

QCoro::Task<> EssayQuestionEditor::showquestions()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !isEssayValid() || m_leaving) {
        co_return;
    }
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    bodyLayout->addWidget(divider);
    auto *tiles = new QWidget;
    auto *tileGrid = new QGridLayout(tiles);
    tileGrid->setSpacing(8);
    tileGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int dialogWidth = int(navigator->width() * 0.6);
    const int tileSize = std::max(24, std::min(56, int(navigator->width() * 0.04)));
    const int columns = std::max(1, (dialogWidth - 48) / (tileSize + 8));

    // The tiles close the dialog with their index once it exists.
    auto dialogHolder = std::make_shared<QPointer<QWidget>>();
    for (int i = 0; i < questionCount(); ++i) {
        CustomSquareButton::Fields tile;
        tile.color = m_questions->at(i).iscomplete ? Colors::secondary : Colors::accent;
        tile.label = QString::number(i + 1);
        tile.onPressed = [dialogHolder, i] {
            if (*dialogHolder) {
                closeDialog(*dialogHolder, i);
            }
        };
        auto *button = new CustomSquareButton(tile, tiles);
        button->setObjectName(QStringLiteral("tile%1").arg(i + 1));
        button->setFixedSize(tileSize, tileSize);
        tileGrid->addWidget(button, i / columns, i % columns);
    }
    auto *scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab stops at the tiles, which the area scrolls to, not at the area.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(tiles);
    bodyLayout->addWidget(scroll, 1);

    auto *close = new QPushButton(QStringLiteral("CLOSE"));
    close->setObjectName(QStringLiteral("CLOSE"));
    QWidget *dialog = makeDialogCard(QStringLiteral("NAVIGATION"), body, {close},
                                     QStringLiteral("navigationDialog"));
    *dialogHolder = dialog;
    dialog->setFixedHeight(int(navigator->height() * 0.7));
    connect(close, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, {}); });
    DialogOptions options;
    options.widthFraction = 0.6;
    QPointer<EssayQuestionEditor> self(this);
    const QVariant tapped = co_await navigator->showDialog(dialog, options);
    if (!self || !Navigator::isOpen(self) || m_leaving || !tapped.isValid()) {
        co_return;
    }
    const int index = tapped.toInt();
    if (index == m_currentIndex || index < 0 || index >= questionCount()) {
        co_return;
    }
    if (!save(SaveFor::Move)) {
        co_return;
    }
    m_currentIndex = index;
    check(m_currentIndex);
    refresh();
}

QCoro::Task<> EssayQuestionEditor::finish()
{
    if (m_leaving || !save(SaveFor::Move)) {
        co_return;
    }
    const bool complete =
        isEssayValid() && std::all_of(m_questions->cbegin(), m_questions->cend(), isComplete);
    if (!complete) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Some questions are incomplete"));
        co_return;
    }
    // Nothing else starts while the finished record is written; the finish screen opens only
    // once it is on disk.
    m_leaving = true;
    QPointer<EssayQuestionEditor> self(this);
    const bool stored = co_await storeNow(StoreFor::Finish);
    if (!self) {
        co_return;
    }
    if (!stored || !Navigator::of(this)) {
        m_leaving = false;
        co_return;
    }
    openFinishScreen();
}

QCoro::Task<> EssayQuestionEditor::warning()
{
    if (m_leaving || !save(SaveFor::Move)) {
        co_return;
    }
    // The page closes only once the record is on disk; a failed write keeps it open.
    m_leaving = true;
    QPointer<EssayQuestionEditor> self(this);
    const bool stored = co_await storeNow(StoreFor::Leave);
    if (!self) {
        co_return;
    }
    Navigator *navigator = Navigator::of(this);
    if (!stored || !navigator) {
        m_leaving = false;
        co_return;
    }
    navigator->removeRoute(this);
}

bool EssayQuestionEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_questionEditor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & Qt::ShiftModifier)) {
            m_scoreField->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
