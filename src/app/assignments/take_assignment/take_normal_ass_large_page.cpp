#include "assignments/take_assignment/take_normal_ass_large_page.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/editor_toolbar.h"
#include "controls/empty_state_page.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "db_services/unawaited_write.h"
#include "providers/answer_draft.h"
#include "providers/embed_builders.h"
#include "providers/keyboard_intents.h"
#include "providers/math_input_kit.h"
#include "providers/paste_refusal.h"
#include "providers/question_panel.h"
#include "providers/super_sub_typing.h"
#include "providers/symbol_palette.h"
#include "utils/string_extension.h"

#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAnswerEditor, "tundro.take_assignment.essay")

namespace {

const QString kTitle = QStringLiteral("EDITOR");

LiveFormatRules answerFormatRules()
{
    LiveFormatRules rules;
    rules.stages = 2;
    rules.rootPattern = &singleDigitRootPattern();
    rules.bonds = answerBonds();
    rules.needsFocus = false;
    return rules;
}

} // namespace

int answerWordCount(const richtext::Delta &document)
{
    return StringExtension::countWords(document.plainText());
}

TakeNormalAssLargePage::TakeNormalAssLargePage(int questionIndex, QString assignmentId,
                                               QWidget *parent)
    : TakeNormalAssLargePage(questionIndex, std::move(assignmentId), OneShotTimerFactory(), parent)
{}

TakeNormalAssLargePage::TakeNormalAssLargePage(int questionIndex, QString assignmentId,
                                               OneShotTimerFactory timers, QWidget *parent)
    : QWidget(parent)
    , m_questionIndex(questionIndex)
    , m_assignmentId(std::move(assignmentId))
{
    QVBoxLayout *layout = makePageColumn(this);
    if (!load()) {
        m_empty = new EmptyStatePage(kTitle, this);
        layout->addWidget(m_empty);
        return;
    }
    const AssignmentQuestion &question =
        m_assignment.essayAnswers->at(m_questionIndex).assignmentQuestion;

    AppBar *bar = makeStatusAppBar(kTitle, this);
    bar->setBackAction([this] { warning(); });
    layout->addWidget(bar);

    m_controller = new richtext::Controller(this);
    m_focus = new richtext::FocusNode(this);
    m_kit = new MathInputKit(this, timers, answerFormatRules());
    // Formatting and the typing modes follow the answer whether or not it has the focus.
    m_kit->registerQuillController(m_controller, m_focus);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("symbolStrip"));
    strip->setFixedWidth(40);
    strip->setAutoFillBackground(true);
    QPalette stripPalette = strip->palette();
    stripPalette.setColor(QPalette::Window, Colors::secondary);
    strip->setPalette(stripPalette);
    auto *stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(4, 8, 4, 8);
    m_paletteButton = new QToolButton(strip);
    m_paletteButton->setAutoRaise(true);
    setTone(m_paletteButton, Tone::OnFill);
    connect(m_paletteButton, &QToolButton::clicked, this, &TakeNormalAssLargePage::toggleSymbols);
    stripLayout->addWidget(m_paletteButton, 0, Qt::AlignHCenter);
    stripLayout->addStretch(1);
    body->addWidget(strip);

    m_palette = m_kit->buildSymbolGrid(this);
    m_palette->hide();
    body->addWidget(m_palette, 1);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);
    column->addWidget(m_kit->buildToolbar(this, false, true));
    column->addWidget(buildSaveButton(), 0, Qt::AlignLeft);
    m_recovered = new QLabel(recoveredDraftText(), this);
    m_recovered->setObjectName(QStringLiteral("recoveredNote"));
    m_recovered->setWordWrap(true);
    m_recovered->hide();
    column->addWidget(m_recovered);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    QuestionPanel::Look look;
    look.background = Colors::secondary;
    look.cornerRadius = 10;
    m_panel = new QuestionPanel(
        {question.instruction, question.question, question.image, question.marksAvailable}, look,
        this);
    column->addWidget(m_panel);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("answerFrame"));
    frame->setStyleSheet(
        QStringLiteral("#answerFrame { border: 2px solid %1; }").arg(Colors::secondary.name()));
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    m_editor = new richtext::Editor(frame);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPlaceholderText(QStringLiteral("Your Answer....."));
    // Tab leaves the answer for the page's next control rather than typing a tab.
    m_editor->setTabChangesFocus(true);
    m_editor->setController(m_controller);
    registerEmbedBuilders(m_controller);
    sayWhenPasteRefused(m_editor, true);
    m_controller->setStyleHook(supSubStyle);
    m_editor->document()->setDocumentMargin(8);
    m_focus->attach(m_editor);
    frameLayout->addWidget(m_editor);
    column->addWidget(frame, 1);

    m_wordCount = new QLabel(this);
    m_wordCount->setFont(appFont(16, QFont::Normal));
    auto *faded = new QGraphicsOpacityEffect(m_wordCount);
    faded->setOpacity(0.7);
    m_wordCount->setGraphicsEffect(faded);
    column->addWidget(m_wordCount, 0, Qt::AlignRight);
    body->addLayout(column, 5);
    layout->addLayout(body, 1);

    m_keyMap = new KeyMap(this);
    m_kit->bindTypingModeShortcuts(*m_keyMap);
    connect(m_kit, &MathInputKit::stateChanged, this, &TakeNormalAssLargePage::rebuild);

    connect(m_controller, &richtext::Controller::changed, this,
            &TakeNormalAssLargePage::checkForChanges);
    // The baseline is the answer as stored, so that an answer that was saved opens "Saved"; text
    // kept as typed after it opens over it, not saved.
    m_baseline = check();
    m_saved = m_controller->document() == m_baseline;
    m_recovered->setVisible(!m_saved);
    m_draft = new DraftSchedule(
        m_controller, m_editor, std::move(timers), [this] { keepDraft(); }, this);
    // Loading is no change: the first stage starts here, so that shorthand in the loaded
    // answer near its end is formatted without any input.
    m_kit->formatter().formatIfEnabled(m_controller, m_focus);
    rebuild();
}

TakeNormalAssLargePage::~TakeNormalAssLargePage()
{
    if (m_kit) {
        m_kit->formatter().cancel();
    }
    // Closed other than by Save or "Leave Anyway" (the window): what was typed is kept.
    if (m_draft) {
        m_draft->keepNow();
    }
}

bool TakeNormalAssLargePage::load()
{
    std::optional<AnsweredAssignment> stored = m_keeper.answeringCopy(m_assignmentId);
    if (!stored) {
        qCWarning(lcAnswerEditor) << "No downloaded assignment" << m_assignmentId;
        return false;
    }
    m_assignment = std::move(*stored);
    if (!m_assignment.essayAnswers || m_questionIndex < 0 ||
        m_questionIndex >= m_assignment.essayAnswers->size()) {
        qCWarning(lcAnswerEditor) << "Assignment" << m_assignmentId << "has no essay question"
                                  << m_questionIndex;
        return false;
    }
    return true;
}

richtext::Delta TakeNormalAssLargePage::check()
{
    const AnsweredAssignmentQuestion &stored = m_assignment.essayAnswers->at(m_questionIndex);
    return loadAnswerAndDraft(*m_controller, stored.answer, stored.draft);
}

void TakeNormalAssLargePage::keepDraft()
{
    const bool saved = m_controller->document() == m_baseline;
    writeUnawaited(
        m_keeper.keepEssayDraft(m_assignmentId, m_questionIndex,
                                saved ? std::nullopt : std::optional(m_controller->storedText())),
        QStringLiteral("the typed text of ") + m_assignmentId,
        "the store keeps writes in order: a later keep or Save replaces it");
}

void TakeNormalAssLargePage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_draft) {
        m_draft->keepNow(); // another page or a dialog route in front
    }
}

void TakeNormalAssLargePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_controller) {
        return;
    }
    // The back arrow, every back request and a window about to close leave the same way.
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->setLeaveHandler(this, [this] { return warning(); });
    }
    m_editor->setFocus();
}

void TakeNormalAssLargePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_wordCount) {
        rebuild();
    }
}

QWidget *TakeNormalAssLargePage::buildSaveButton()
{
    m_saveButton = new QPushButton(this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setCursor(Qt::PointingHandCursor);
    m_saveButton->setMinimumSize(120, 40);
    m_saveButton->setFont(appFont(14, QFont::Bold));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveDocument(); });
    return m_saveButton;
}

QString TakeNormalAssLargePage::wordCountText() const
{
    return m_wordCount ? m_wordCount->text() : QString();
}

void TakeNormalAssLargePage::rebuild()
{
    if (!m_saveButton) {
        return;
    }
    m_saveButton->setText(m_saved ? QStringLiteral("Saved") : QStringLiteral("Save*"));
    m_saveButton->setIcon(m_saved ? makeIcon(IconKind::CheckCircle, Colors::white, 20) : QIcon());
    setActionLook(m_saveButton, m_saved ? ActionFill::Secondary : ActionFill::Accent);
    m_paletteButton->setText(m_symbolsShown ? QStringLiteral("\u25C0") : QStringLiteral("\u25B6"));
    m_paletteButton->setToolTip(m_symbolsShown ? QStringLiteral("Hide symbols")
                                               : QStringLiteral("Show symbols"));
    m_palette->setVisible(m_symbolsShown);
    refreshWordCount();
}

void TakeNormalAssLargePage::refreshWordCount()
{
    m_wordCount->setText(QStringLiteral("Word count: ") +
                         QString::number(answerWordCount(m_controller->document())));
}

void TakeNormalAssLargePage::toggleSymbols()
{
    m_symbolsShown = !m_symbolsShown;
    rebuild();
}

void TakeNormalAssLargePage::checkForChanges()
{
    const bool equal = m_controller->document() == m_baseline;
    if (equal != m_saved) {
        m_saved = equal;
        rebuild(); // draws the count too
        return;
    }
    // The count shown is the answer's count after every edit, not the one of the last save.
    refreshWordCount();
}

QCoro::Task<> TakeNormalAssLargePage::saveDocument()
{
    if (m_saved || m_saving || !m_controller) {
        co_return;
    }
    m_saving = true;
    QPointer<TakeNormalAssLargePage> self(this);
    const richtext::Delta written = m_controller->document();
    AnsweredAssignment record = m_assignment;
    AnsweredAssignmentQuestion &answer = (*record.essayAnswers)[m_questionIndex];
    answer.answer = m_controller->storedText();
    answer.isanswered = true; // an emptied answer too
    const QString key = m_assignmentId;
    QCoro::Task<StoreResult> write = m_keeper.keepEssayAnswer(key, m_questionIndex, answer.answer);
    const StoreResult result = co_await std::move(write);
    if (!self) {
        co_return;
    }
    m_saving = false;
    if (!result.ok()) {
        qCWarning(lcAnswerEditor) << "Failed to save assignment" << key << ":" << result.error;
        SnackBarHelper::showSnackBar(this, QStringLiteral("Failed to save: ") + result.error);
        co_return;
    }
    m_assignment = std::move(record);
    m_baseline = written;
    m_saved = m_controller->document() == m_baseline;
    m_recovered->hide();
    if (m_saved) {
        m_draft->settled(); // the Save took the draft's place
    }
    rebuild();
    SnackBarHelper::showSnackBar(this, QStringLiteral("Saved"), std::nullopt,
                                 std::chrono::seconds(1));
}

QCoro::Task<bool> TakeNormalAssLargePage::confirmLeaving()
{
    if (m_saved) {
        co_return true;
    }
    if (m_askingToLeave) {
        co_return false; // asked already
    }
    m_askingToLeave = true;
    QPointer<TakeNormalAssLargePage> self(this);
    QCoro::Task<std::optional<bool>> ask = showConfirmDialog(
        this, QStringLiteral("Leave Without Saving?"),
        QStringLiteral(
            "If you leave  without saving, all your progress will be lost, please ensure "
            "you have pressed the save button. or just use the submit button to leave.\n\n"
            "If you don\u2019t want to answer the questions, or you did not change anything "
            "that\u2019s okay \u2014 you can safely exit. Just be sure you\u2019re not "
            "leaving by mistake."),
        QStringLiteral("Leave Anyway"), QStringLiteral("Stay"), true, SafeChoice::Confirm);
    const std::optional<bool> stay = co_await std::move(ask);
    if (!self) {
        co_return false;
    }
    m_askingToLeave = false;
    // "Stay" and a dismissed dialog keep the page.
    if (stay != false) {
        co_return false;
    }
    // "Leave Anyway": the answer stays as last saved, and what was typed since goes.
    m_draft->settled();
    writeUnawaited(m_keeper.keepEssayDraft(m_assignmentId, m_questionIndex, std::nullopt),
                   QStringLiteral("the dropped typed text of ") + m_assignmentId,
                   "the page closes; the store keeps writes in order");
    co_return true;
}

QCoro::Task<> TakeNormalAssLargePage::warning()
{
    QPointer<TakeNormalAssLargePage> self(this);
    QCoro::Task<bool> asked = confirmLeaving();
    const bool leave = co_await std::move(asked);
    if (!self || !leave) {
        co_return;
    }
    if (Navigator *navigator = Navigator::of(self)) {
        navigator->removeRoute(self);
    }
}
