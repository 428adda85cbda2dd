#include "large_screens/taking_tests/take_unified_essay_large.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/theme.h"
#include "controls/top_bar_status.h"
#include "large_screens/taking_tests/busy_layer.h"
#include "large_screens/taking_tests/countdown_display.h"
#include "large_screens/taking_tests/focus_loss_guard.h"
#include "large_screens/taking_tests/time_up_dialog.h"
#include "providers/answer_draft.h"
#include "providers/embed_builders.h"
#include "providers/essay_exam_provider.h"
#include "providers/finish_guard.h"
#include "providers/math_input_kit.h"
#include "providers/paste_refusal.h"
#include "providers/question_panel.h"
#include "providers/super_sub_typing.h"
#include "providers/symbol_palette.h"
#include "services/attempt_keeper.h"
#include "utils/string_extension.h"

#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"
#include "ui/clipboard.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kRailWidth = 40;
constexpr int kSymbolPanelWidth = 300;

} // namespace

TakeUnifiedEssayLarge::TakeUnifiedEssayLarge(int questionIndex, QString examId, QWidget *parent)
    : TakeUnifiedEssayLarge(questionIndex, std::move(examId), EssaySetup{}, parent)
{}

TakeUnifiedEssayLarge::TakeUnifiedEssayLarge(int questionIndex, QString examId, EssaySetup setup,
                                             QWidget *parent)
    : QWidget(parent)
    , m_index(questionIndex)
    , m_examId(std::move(examId))
    , m_setup(setup.resolved())
{
    m_opened = open();
    buildPage();
    if (!m_opened) {
        closeSelf();
        return;
    }
    check();
}

TakeUnifiedEssayLarge::~TakeUnifiedEssayLarge()
{
    // Closed other than by Save or "Leave" (the window, a forced submission): what was typed is
    // kept, unless the attempt is being sent (the keeper refuses it then).
    if (m_draft) {
        m_draft->keepNow();
    }
    // The session's forced submission and time-up no longer reach this page.
    m_setup.session->clearFront(this);
}

bool TakeUnifiedEssayLarge::open()
{
    std::optional<TakenExam> stored = AttemptKeeper::instance().attempt(m_examId);
    if (!stored || !stored->essayAnswers || m_index < 0 ||
        m_index >= stored->essayAnswers->answers.size()) {
        qCWarning(lcExamPages).noquote()
            << "🚨 The answer editor cannot open question" << m_index << "of" << m_examId;
        return false;
    }
    m_exam = std::move(*stored);
    m_focusGuard = attachEssayFront(
        this, ExamPageKind::EssayEditor, m_setup,
        [this](const QString &reason) { forcesubmit(reason); }, [this] { endduetotime(); },
        [this] { exitWarning(); });
    return true;
}

void TakeUnifiedEssayLarge::buildPage()
{
    QVBoxLayout *layout = makePageColumn(this, true);
    m_bar = new AppBar(QString(), this);
    m_bar->setBackAction([this] { warning(); });
    m_bar->setTitleCentered(true);
    m_bar->addAction(new TopBarStatus(m_bar));
    layout->addWidget(m_bar);
    if (!m_opened) {
        layout->addStretch(1);
        return;
    }
    if (const ExamDeadline *deadline = m_setup.session->deadline()) {
        m_countdown =
            new CountdownToggle(deadline, CountdownDisplay::Style::Labelled,
                                QStringLiteral("Hide timer"), QStringLiteral("Show timer"));
        m_bar->setTitleWidget(m_countdown);
    }

    m_controller = new richtext::Controller(this);
    m_editorFocus = new richtext::FocusNode(this);
    // One field: it formats and takes the typing modes' marks whatever holds the focus.
    LiveFormatRules rules;
    rules.bonds = examAnswerBonds();
    rules.needsFocus = false;
    m_kit = new MathInputKit(this, m_setup.formatTimers, std::move(rules));
    m_kit->registerQuillController(m_controller, m_editorFocus);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    auto *rail = new QWidget(this);
    rail->setFixedWidth(kRailWidth);
    auto *railLayout = new QVBoxLayout(rail);
    railLayout->setContentsMargins(0, 0, 0, 0);
    m_symbolsButton = new QToolButton(rail);
    m_symbolsButton->setObjectName(QStringLiteral("symbolsButton"));
    m_symbolsButton->setAutoRaise(true);
    connect(m_symbolsButton, &QToolButton::clicked, this, &TakeUnifiedEssayLarge::toggleSymbols);
    railLayout->addStretch(1);
    railLayout->addWidget(m_symbolsButton, 0, Qt::AlignCenter);
    railLayout->addStretch(1);
    body->addWidget(rail);

    m_symbolPanel = new QWidget(this);
    m_symbolPanel->setObjectName(QStringLiteral("symbolPanel"));
    m_symbolPanel->setFixedWidth(kSymbolPanelWidth);
    auto *panelLayout = new QVBoxLayout(m_symbolPanel);
    auto *header = new QLabel(QStringLiteral("ƒ  Symbols"), m_symbolPanel);
    header->setFont(appFont(16, QFont::Bold));
    panelLayout->addWidget(header);
    panelLayout->addWidget(m_kit->buildSymbolGrid(m_symbolPanel), 1);
    m_symbolPanel->hide();
    body->addWidget(m_symbolPanel);

    auto *main = new QVBoxLayout;
    main->setContentsMargins(8, 8, 8, 8);
    main->addWidget(m_kit->buildToolbar(this, false, false));
    m_saveButton = new QPushButton(this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setCursor(Qt::PointingHandCursor);
    connect(m_saveButton, &QPushButton::clicked, this, &TakeUnifiedEssayLarge::saveDocument);
    main->addWidget(m_saveButton, 0, Qt::AlignLeft);
    m_recovered = new QLabel(recoveredDraftText(), this);
    m_recovered->setObjectName(QStringLiteral("recoveredNote"));
    m_recovered->setWordWrap(true);
    m_recovered->hide();
    main->addWidget(m_recovered);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    main->addWidget(divider);

    const AnsweredEssayquestion &question = m_exam.essayAnswers->answers.at(m_index);
    QuestionPanel::Content content;
    content.instruction = question.essayquestion.instruction;
    content.question = question.essayquestion.question;
    content.image = question.essayquestion.image;
    content.score = question.essayquestion.score;
    QuestionPanel::Look look;
    look.background = Colors::secondary;
    look.background.setAlphaF(0.1);
    m_questionPanel = new QuestionPanel(content, look, this);
    main->addWidget(m_questionPanel);

    m_editor = new richtext::Editor(this);
    m_editor->setObjectName(QStringLiteral("answerEditor"));
    m_editor->setController(m_controller);
    registerEmbedBuilders(m_controller);
    sayWhenPasteRefused(m_editor, false);
    m_controller->setStyleHook(supSubStyle);
    m_editor->setPlaceholderText(QStringLiteral("Your Answer....."));
    m_editor->setStyleSheet(QStringLiteral("QTextEdit#answerEditor { border: 1px solid gray; "
                                           "border-radius: %1px; background: white; }")
                                .arg(Radius::small));
    m_editorFocus->attach(m_editor);
    // Tab leaves the answer for the page's next control rather than typing a tab, so that the
    // keyboard alone reaches every control of the page.
    m_editor->setTabChangesFocus(true);
    main->addWidget(m_editor, 1);
    m_draft = new DraftSchedule(
        m_controller, m_editor, m_setup.formatTimers, [this] { keepDraft(); }, this);

    m_words = new QLabel(this);
    m_words->setObjectName(QStringLiteral("wordCount"));
    m_words->setTextFormat(Qt::PlainText);
    main->addWidget(m_words, 0, Qt::AlignRight);
    body->addLayout(main, 1);
    layout->addLayout(body, 1);

    m_busy = new BusyLayer(this, 0.5);
    m_busy->followSend(m_examId);
    // The page is drawn again when a focus loss begins and ends; the count follows then.
    connect(m_focusGuard, &FocusLossGuard::lossChanged, this,
            &TakeUnifiedEssayLarge::refreshWordCount);
    // A focus loss may end the attempt (grace expiry), and any finish sends what is kept.
    connect(m_focusGuard, &FocusLossGuard::lossChanged, m_draft, [this](bool inProgress) {
        if (inProgress) {
            m_draft->keepNow();
        }
    });
    connect(m_setup.session->finishGuard(), &FinishGuard::passed, m_draft, &DraftSchedule::keepNow);
    // The saved indicator and the word count follow every edit and caret move from now on.
    connect(m_controller, &richtext::Controller::changed, this,
            &TakeUnifiedEssayLarge::checkForChanges);
    toggleSymbols();
    toggleSymbols(); // the rail's arrow and tooltip for the hidden panel
}

void TakeUnifiedEssayLarge::toggleSymbols()
{
    m_showSymbols = !m_showSymbols;
    m_symbolPanel->setVisible(m_showSymbols);
    m_symbolsButton->setArrowType(m_showSymbols ? Qt::LeftArrow : Qt::RightArrow);
    m_symbolsButton->setToolTip(m_showSymbols ? QStringLiteral("Hide symbols")
                                              : QStringLiteral("Show symbols"));
}

void TakeUnifiedEssayLarge::check()
{
    const AnsweredEssayquestion &stored = m_exam.essayAnswers->answers.at(m_index);
    m_savedDelta = loadAnswerAndDraft(*m_controller, stored.answer, stored.draft);
    m_hasSavedDelta = true;
    m_isSaved = m_controller->document() == m_savedDelta;
    m_recovered->setVisible(!m_isSaved);
    refreshSaved();
}

void TakeUnifiedEssayLarge::checkForChanges()
{
    const bool same = m_hasSavedDelta && m_controller->document() == m_savedDelta;
    if (same != m_isSaved) {
        m_isSaved = same;
        refreshSaved(); // draws the count too
        return;
    }
    // The count shown is the answer's count after every edit, not the one of the last save.
    refreshWordCount();
}

void TakeUnifiedEssayLarge::refreshSaved()
{
    m_saveButton->setText(m_isSaved ? QStringLiteral("✔  Saved") : QStringLiteral("💾  Save*"));
    setActionLook(m_saveButton, m_isSaved ? ActionFill::Secondary : ActionFill::Accent);
    refreshWordCount();
}

void TakeUnifiedEssayLarge::refreshWordCount()
{
    m_words->setText(QStringLiteral("Words: %1").arg(wordCount()));
}

int TakeUnifiedEssayLarge::wordCount() const
{
    if (!m_controller) {
        return 0;
    }
    return StringExtension::countWords(m_controller->plainText());
}

void TakeUnifiedEssayLarge::saveDocument()
{
    if (!m_opened) {
        return;
    }
    m_savedDelta = m_controller->document();
    m_hasSavedDelta = true;
    m_isSaved = true;
    refreshSaved();
    save();
    if (m_setup.services.clipboard) {
        m_setup.services.clipboard->clear();
    }
}

void TakeUnifiedEssayLarge::save()
{
    m_draft->settled();
    m_recovered->hide();
    // Kept in the record as stored: the overview or an earlier save may have changed it.
    const QString answer = m_controller->storedText();
    AttemptKeeper &keeper = AttemptKeeper::instance();
    keeper.keepEssayAnswer(m_examId, m_index, answer);
    if (std::optional<TakenExam> latest = keeper.attempt(m_examId);
        latest && latest->essayAnswers && m_index < latest->essayAnswers->answers.size()) {
        m_exam = std::move(*latest);
    } else {
        AnsweredEssayquestion &held = m_exam.essayAnswers->answers[m_index];
        held.answer = answer;
        held.isanswered = true;
    }
}

void TakeUnifiedEssayLarge::keepDraft()
{
    const bool saved = m_controller->document() == m_savedDelta;
    AttemptKeeper::instance().keepEssayDraft(
        m_examId, m_index, saved ? std::nullopt : std::optional(m_controller->storedText()));
}

void TakeUnifiedEssayLarge::warning()
{
    if (m_submitting) {
        return;
    }
    if (m_isSaved) {
        closeSelf();
        return;
    }
    askBeforeLeaving();
}

QCoro::Task<> TakeUnifiedEssayLarge::askBeforeLeaving()
{
    QPointer<TakeUnifiedEssayLarge> self(this);
    QCoro::Task<std::optional<bool>> asked = showConfirmDialog(
        this, QStringLiteral("Leave Without Saving?"),
        QStringLiteral("If you leave  without saving, all your progress will be lost"),
        QStringLiteral("Leave"), QStringLiteral("Save & Leave"), false, SafeChoice::Confirm);
    const std::optional<bool> choice = co_await std::move(asked);
    if (!self || !choice || self->m_submitting) {
        co_return;
    }
    if (*choice) {
        self->save();
    } else {
        // "Leave": the answer stays as last saved, and what was typed since goes.
        self->m_draft->settled();
        AttemptKeeper::instance().keepEssayDraft(self->m_examId, self->m_index, std::nullopt);
    }
    self->closeSelf();
}

void TakeUnifiedEssayLarge::exitWarning()
{
    showExitWarning();
}

QCoro::Task<> TakeUnifiedEssayLarge::showExitWarning()
{
    if (m_submitting || m_setup.session->finishGuard()->isPassed() || m_exitWarningOpen) {
        co_return;
    }
    // Leaving the window leaves the exam, not only this answer: the essay part's exit warning,
    // whose "Yes" submits with the answer as it stands.
    m_exitWarningOpen = true;
    QPointer<TakeUnifiedEssayLarge> self(this);
    QCoro::Task<std::optional<bool>> asked = showEssayExitWarning(this);
    const bool exit = co_await std::move(asked) == true;
    if (!self) {
        co_return;
    }
    self->m_exitWarningOpen = false;
    if (exit) {
        self->forcesubmit(QStringLiteral("exit warning"));
    } else if (self->m_editor) {
        self->m_editor->setFocus(Qt::OtherFocusReason);
    }
}

void TakeUnifiedEssayLarge::endduetotime()
{
    if (m_setup.session->finishGuard()->isPassed()) {
        return;
    }
    QPointer<TakeUnifiedEssayLarge> self(this);
    TimeUpDialog::open(
        this, QStringLiteral("Sorry, Time is up. Your questions will be automatically submitted"),
        TimeUpDialog::Ok::ClosesDialog,
        [self] {
            if (self) {
                self->forcesubmit(QStringLiteral("time-up"));
            }
        },
        m_setup.services.timers);
}

void TakeUnifiedEssayLarge::forcesubmit(const QString &path)
{
    EssayExamProvider *session = m_setup.session;
    if (!m_opened || m_submitting || !session->finishGuard()->pass(path)) {
        qCInfo(lcExamPages)
            << "⚠️ Force submission already in progress, ignoring duplicate call";
        return;
    }
    m_submitting = true;
    // The open answer goes with the attempt, saved or not.
    save();
    if (path == QLatin1String("time-up") || path == QLatin1String("exit warning")) {
        session->setExit();
    } else if (path == QLatin1String("blur overlay")) {
        session->setBlurTimeout();
    } // grace expiry: the session has set "blur-timeout" itself
    QPointer<TakeUnifiedEssayLarge> self(this);
    submitEssayPart(this, m_examId, EssayFinish::Forced, m_setup, ExamWindowLock::Release::Editor,
                    [self](bool busy) {
                        if (self) {
                            self->setBusy(busy);
                        }
                    });
}

void TakeUnifiedEssayLarge::setBusy(bool busy)
{
    if (m_busy) {
        m_busy->setBusy(busy);
    }
}

void TakeUnifiedEssayLarge::closeSelf()
{
    // The page below is in front again at once; the route closes after the current turn (the
    // page may still be being built or shown).
    m_setup.session->clearFront(this);
    QPointer<TakeUnifiedEssayLarge> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) {
                return;
            }
            if (Navigator *navigator = Navigator::of(self)) {
                navigator->removeRoute(self);
            }
        },
        Qt::QueuedConnection);
}

void TakeUnifiedEssayLarge::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_draft) {
        m_draft->keepNow(); // another page or a dialog route in front
    }
}

void TakeUnifiedEssayLarge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The answer holds the keyboard when the page opens, so that typing goes into it at once
    // (the navigator keeps the focus a page gave itself).
    if (m_editor && !m_shownOnce) {
        m_editor->setFocus(Qt::OtherFocusReason);
    }
    m_shownOnce = true;
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->setBackHandler(this, [this] { warning(); });
    }
}
