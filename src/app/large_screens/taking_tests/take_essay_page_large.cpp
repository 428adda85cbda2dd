#include "large_screens/taking_tests/take_essay_page_large.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/keyboard_focus.h"
#include "controls/optimized_memory_image.h"
#include "controls/see_through_scroll.h"
#include "controls/theme.h"
#include "controls/top_bar_status.h"
#include "large_screens/taking_tests/busy_layer.h"
#include "large_screens/taking_tests/countdown_display.h"
#include "large_screens/taking_tests/exam_window_lock.h"
#include "large_screens/taking_tests/focus_loss_guard.h"
#include "large_screens/taking_tests/take_unified_essay_large.h"
#include "large_screens/taking_tests/time_up_dialog.h"
#include "providers/essay_exam_provider.h"
#include "providers/finish_guard.h"
#include "providers/read_only_view.h"
#include "providers/super_sub_typing.h"
#include "services/attempt_keeper.h"

#include "richtext/controller.h"
#include "richtext/viewer.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kPreviewHeight = 30;

QPushButton *cardButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

TakeEssayPageLarge::TakeEssayPageLarge(QString examId, QWidget *parent)
    : TakeEssayPageLarge(std::move(examId), EssaySetup{}, parent)
{}

TakeEssayPageLarge::TakeEssayPageLarge(QString examId, EssaySetup setup, QWidget *parent)
    : QWidget(parent)
    , m_examId(std::move(examId))
    , m_setup(setup.resolved())
{
    m_opened = getexam();
    buildPage();
    if (!m_opened) {
        closeUnopened();
        return;
    }
    EssayExamProvider *session = m_setup.session;
    session->beginAttempt(m_examId);
    m_focusGuard = attachEssayFront(
        this, ExamPageKind::EssayOverview, m_setup,
        [this](const QString &reason) { forcesubmit(reason); }, [this] { endduetotime(); },
        [this] { warning(); });

    connect(session, &EssayExamProvider::partStarted, this, &TakeEssayPageLarge::showOverview);
    if (session->started()) {
        showOverview();
        return;
    }
    // The essay part starts once the page has been drawn.
    const auto minutesAllowed =
        std::chrono::minutes(std::max<qint64>(m_exam.essayAnswers->duration, 0));
    QPointer<TakeEssayPageLarge> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, minutesAllowed] {
            if (self) {
                self->m_setup.session->start(minutesAllowed);
            }
        },
        Qt::QueuedConnection);
}

TakeEssayPageLarge::~TakeEssayPageLarge()
{
    m_setup.session->clearFront(this);
}

bool TakeEssayPageLarge::getexam()
{
    std::optional<TakenExam> stored = AttemptKeeper::instance().attempt(m_examId);
    if (!stored || !stored->essayAnswers) {
        qCWarning(lcExamPages).noquote()
            << "🚨 The essay part of" << m_examId << "cannot be opened:"
            << (stored ? "the attempt has no essay answers" : "no attempt is in progress");
        return false;
    }
    m_exam = std::move(*stored);
    return true;
}

void TakeEssayPageLarge::closeUnopened()
{
    ExamWindowLock::release(m_setup.services.window);
    QPointer<TakeEssayPageLarge> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) {
                return;
            }
            Navigator *navigator = Navigator::of(self);
            if (!navigator) {
                return;
            }
            if (SnackBarHost *host = navigator->snackBarHost()) {
                SnackBar bar;
                bar.message = QStringLiteral("This exam attempt could not be opened.");
                host->showSnackBar(bar);
            }
            const QList<QWidget *> routes = navigator->routeWidgets();
            for (int i = routes.size() - 1; i >= 1; --i) {
                navigator->removeRoute(routes.at(i));
            }
        },
        Qt::QueuedConnection);
}

void TakeEssayPageLarge::buildPage()
{
    QVBoxLayout *layout = makePageColumn(this, true);
    // The title shows while the page waits for the session; the countdown then takes its place.
    m_bar = new AppBar(QStringLiteral("ESSAY EXAM"), this);
    m_bar->setTitleCentered(true);
    m_studentLabel = plainLabel(m_exam.studentId, m_bar);
    m_studentLabel->setObjectName(QStringLiteral("studentId"));
    m_studentLabel->setFont(appFont(20, QFont::Bold));
    QPalette palette = m_studentLabel->palette();
    palette.setColor(QPalette::WindowText, Colors::white);
    m_studentLabel->setPalette(palette);
    m_bar->setLeading(m_studentLabel);
    m_bar->addAction(new TopBarStatus(m_bar));
    layout->addWidget(m_bar);

    auto *content = new QWidget(this);
    m_stack = new QStackedLayout(content);
    m_spinner = new QWidget(content);
    m_spinner->setObjectName(QStringLiteral("waiting"));
    auto *spinnerLayout = new QVBoxLayout(m_spinner);
    auto *progress = new QProgressBar(m_spinner);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(160, 6);
    spinnerLayout->addWidget(progress, 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinner);
    layout->addWidget(content, 1);
    m_busy = new BusyLayer(this, 0.2);
    m_busy->followSend(m_examId);
}

void TakeEssayPageLarge::showOverview()
{
    if (m_running || !m_opened) {
        return;
    }
    m_running = true;
    if (const ExamDeadline *deadline = m_setup.session->deadline()) {
        m_countdown =
            new CountdownToggle(deadline, CountdownDisplay::Style::Plain,
                                QStringLiteral("Hide timer"), QStringLiteral("Show timer"));
        m_bar->setTitleWidget(m_countdown);
    }

    m_overview = new QWidget(this);
    m_overview->setObjectName(QStringLiteral("overview"));
    auto *column = new QVBoxLayout(m_overview);
    column->setContentsMargins(12, 12, 12, 12);

    auto *top = new QHBoxLayout;
    const std::optional<QString> &instruction = m_exam.essayAnswers->instruction;
    if (instruction) {
        m_instruction = plainLabel(QStringLiteral("Instruction: ") + *instruction, m_overview);
        m_instruction->setWordWrap(true);
        m_instruction->setFont(appFont(16));
        top->addWidget(m_instruction, 1);
    } else {
        top->addStretch(1);
    }
    auto *submitButton = new CustomNormalButton(
        QStringLiteral("Submit Essay"), 12, [this] { submit(); }, std::nullopt, m_overview);
    m_submitButton = submitButton->button();
    top->addWidget(submitButton);
    column->addLayout(top);

    auto *scroll = new QScrollArea(m_overview);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cards = new QWidget(scroll);
    m_cardsLayout = new QVBoxLayout(m_cards);
    setSeeThroughWidget(scroll, m_cards);
    column->addWidget(scroll, 1);

    auto *divider = new QFrame(m_overview);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    m_totals = plainLabel(QString(), m_overview);
    m_totals->setObjectName(QStringLiteral("totals"));
    m_totals->setFont(appFont(16, QFont::Bold));
    column->addWidget(m_totals, 0, Qt::AlignRight);

    m_stack->addWidget(m_overview);
    m_stack->setCurrentWidget(m_overview);
    rebuildCards();
}

QString TakeEssayPageLarge::marksText(double marks)
{
    QString text = QString::number(marks, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString TakeEssayPageLarge::calcMarks() const
{
    double total = 0;
    if (m_exam.essayAnswers) {
        for (const AnsweredEssayquestion &answer : m_exam.essayAnswers->answers) {
            total += answer.essayquestion.score;
        }
    }
    return marksText(total);
}

void TakeEssayPageLarge::rebuildCards()
{
    if (!m_cardsLayout) {
        return;
    }
    while (QLayoutItem *item = m_cardsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    m_controllers.clear();
    m_answerButtons.clear();
    m_questionButtons.clear();
    const QList<AnsweredEssayquestion> &answers = m_exam.essayAnswers->answers;
    // Made anew, the cards would come last in the window's Tab order.
    QWidget *lastStop = m_cards;
    for (int i = 0; i < answers.size(); ++i) {
        const AnsweredEssayquestion &answer = answers.at(i);
        auto *card = new QFrame(m_cards);
        card->setObjectName(QStringLiteral("questionCard"));
        setSurface(card, Surface::Card);
        auto *row = new QHBoxLayout(card);
        if (answer.essayquestion.image) {
            OptimizedMemoryImage::Fields fields;
            fields.bytes = *answer.essayquestion.image;
            fields.width = 80;
            fields.height = 80;
            fields.fit = ImageFit::Cover;
            auto *thumbnail = new OptimizedMemoryImage(fields, card);
            thumbnail->setFixedSize(80, 80);
            row->addWidget(thumbnail);
        }
        auto *texts = new QVBoxLayout;
        richtext::Controller *controller = makeViewerController(supSubStyle, card);
        controller->loadStored(answer.essayquestion.question);
        m_controllers.append(controller);
        richtext::Viewer *preview = makeReadOnlyView(controller, false, card);
        preview->setFixedHeight(kPreviewHeight);
        texts->addWidget(preview);
        auto *buttons = new QHBoxLayout;
        QPushButton *question = cardButton(QStringLiteral("View Full Question"), card);
        connect(question, &QPushButton::clicked, this, [this, i] { showdialog(true, i); });
        QPushButton *answerButton = cardButton(
            answer.isanswered ? QStringLiteral("View Answer") : QStringLiteral("Answer Question"),
            card);
        connect(answerButton, &QPushButton::clicked, this, [this, i] {
            if (m_exam.essayAnswers->answers.at(i).isanswered) {
                showdialog(false, i);
            } else {
                pickeditor(i);
            }
        });
        buttons->addWidget(question);
        buttons->addWidget(answerButton);
        buttons->addStretch(1);
        buttons->addWidget(plainLabel(
            QStringLiteral("Total Marks: ") + marksText(answer.essayquestion.score), card));
        texts->addLayout(buttons);
        row->addLayout(texts, 1);
        m_cardsLayout->addWidget(card);
        lastStop = placeTabStopsAfter(card, lastStop);
        m_questionButtons.append(question);
        m_answerButtons.append(answerButton);
    }
    m_cardsLayout->addStretch(1);
    m_totals->setText(QStringLiteral("Total Marks Available: %1    Total Essay Question Count: %2")
                          .arg(calcMarks())
                          .arg(answers.size()));
}

QPushButton *TakeEssayPageLarge::answerButton(int index) const
{
    return m_answerButtons.value(index);
}

QPushButton *TakeEssayPageLarge::questionButton(int index) const
{
    return m_questionButtons.value(index);
}

void TakeEssayPageLarge::showdialog(bool question, int index)
{
    showQuestionDialog(question, index);
}

QCoro::Task<> TakeEssayPageLarge::showQuestionDialog(bool question, int index)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || index < 0 || index >= m_exam.essayAnswers->answers.size()) {
        co_return;
    }
    const AnsweredEssayquestion &entry = m_exam.essayAnswers->answers.at(index);
    auto *dialog = new QFrame;
    dialog->setObjectName(QStringLiteral("essayDialog"));
    applyDialogFrame(dialog);
    auto *column = new QVBoxLayout(dialog);
    auto *title =
        plainLabel(question ? QStringLiteral("Question") : QStringLiteral("Answer"), dialog);
    title->setFont(appFont(20, QFont::Bold));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *divider = new QFrame(dialog);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    if (entry.essayquestion.image) {
        OptimizedMemoryImage::Fields fields;
        fields.bytes = *entry.essayquestion.image;
        fields.width = 500;
        fields.height = 150;
        fields.fit = ImageFit::Cover;
        auto *image = new OptimizedMemoryImage(fields, dialog);
        image->setFixedSize(500, 150);
        column->addWidget(image, 0, Qt::AlignHCenter);
    }
    richtext::Controller *viewer = makeViewerController(supSubStyle, dialog);
    viewer->loadStored(question ? entry.essayquestion.question : entry.answer);
    richtext::Viewer *view = makeReadOnlyView(viewer, true, dialog);
    view->setMinimumHeight(240);
    // A Tab stop (its keys scroll a long text), which shows that it holds the focus.
    markFocusRing(view);
    column->addWidget(view, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = cardButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("close"));
    auto *edit = cardButton(
        question ? QStringLiteral("Answer Question") : QStringLiteral("Edit Answer"), dialog);
    edit->setObjectName(QStringLiteral("edit"));
    connect(close, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, false); });
    connect(edit, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, true); });
    buttons->addWidget(close);
    buttons->addWidget(edit);
    column->addLayout(buttons);

    QPointer<TakeEssayPageLarge> self(this);
    DialogOptions options;
    options.widthFraction = 0.6;
    const QVariant result = co_await navigator->showDialog(dialog, options);
    if (self && result.toBool()) {
        self->pickeditor(index);
    }
}

void TakeEssayPageLarge::pickeditor(int index)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || m_setup.session->finishGuard()->isPassed()) {
        return;
    }
    // The editor watches in front; this page stays quiet beneath it.
    m_focusGuard->setQuiet(true);
    m_answering = index;
    auto *editor = new TakeUnifiedEssayLarge(index, m_examId, m_setup);
    connect(editor, &QObject::destroyed, this, &TakeEssayPageLarge::editorClosed);
    navigator->push(editor);
}

void TakeEssayPageLarge::editorClosed()
{
    if (m_setup.session->finishGuard()->isPassed()) {
        return;
    }
    m_focusGuard->setQuiet(false);
    // What the editor saved is what the cards show now.
    if (getexam()) {
        QWidget *focus = QApplication::focusWidget();
        const bool focusHere = !focus || isAncestorOf(focus);
        rebuildCards();
        // The keyboard goes on from the question just answered, not from the top.
        Navigator *navigator = Navigator::of(this);
        if (QPushButton *answered = answerButton(m_answering);
            answered && focusHere && navigator && navigator->currentWidget() == this) {
            answered->setFocus(Qt::OtherFocusReason);
        }
    }
}

void TakeEssayPageLarge::submit()
{
    if (m_setup.session->finishGuard()->isPassed()) {
        qCInfo(lcExamPages) << "⚠️ Submission already in progress, ignoring duplicate call";
        return;
    }
    confirmSubmission();
}

QCoro::Task<> TakeEssayPageLarge::confirmSubmission()
{
    QPointer<TakeEssayPageLarge> self(this);
    QCoro::Task<std::optional<bool>> asked =
        showConfirmDialog(this, QStringLiteral("Confirm Submission"),
                          QStringLiteral("Are you sure you want to submit your exam?"),
                          QStringLiteral("No"), QStringLiteral("Yes"), false);
    const bool yes = co_await std::move(asked) == true;
    // A forced submission may have begun while the question was open.
    if (!yes || !self || !self->m_setup.session->finishGuard()->pass(QStringLiteral("submit"))) {
        co_return;
    }
    submitEssayPart(self, self->m_examId, EssayFinish::Manual, self->m_setup,
                    ExamWindowLock::Release::Page, [self](bool busy) {
                        if (self) {
                            self->setLoading(busy);
                        }
                    });
}

void TakeEssayPageLarge::warning()
{
    showWarning();
}

QCoro::Task<> TakeEssayPageLarge::showWarning()
{
    if (m_setup.session->finishGuard()->isPassed() || m_warningOpen) {
        co_return; // one warning at a time (the back arrow, the desktop's close)
    }
    m_warningOpen = true;
    QPointer<TakeEssayPageLarge> self(this);
    QCoro::Task<std::optional<bool>> asked = showEssayExitWarning(this);
    const bool exit = co_await std::move(asked) == true;
    if (!self) {
        co_return;
    }
    self->m_warningOpen = false;
    if (exit) {
        self->forcesubmit(QStringLiteral("exit warning"));
    }
}

void TakeEssayPageLarge::endduetotime()
{
    if (m_setup.session->finishGuard()->isPassed()) {
        return;
    }
    QPointer<TakeEssayPageLarge> self(this);
    TimeUpDialog::open(
        this, QStringLiteral("Time is up. Your questions will be automatically submitted"),
        TimeUpDialog::Ok::ClosesDialog,
        [self] {
            if (self) {
                self->forcesubmit(QStringLiteral("time-up"));
            }
        },
        m_setup.services.timers);
}

void TakeEssayPageLarge::forcesubmit(const QString &path)
{
    EssayExamProvider *session = m_setup.session;
    if (!m_opened || !session->finishGuard()->pass(path)) {
        qCInfo(lcExamPages)
            << "⚠️ Force submission already in progress, ignoring duplicate call";
        return;
    }
    if (path == QLatin1String("time-up") || path == QLatin1String("exit warning")) {
        session->setExit();
    } else if (path == QLatin1String("blur overlay")) {
        session->setBlurTimeout();
    } // grace expiry: the session has set "blur-timeout" itself
    QPointer<TakeEssayPageLarge> self(this);
    submitEssayPart(this, m_examId, EssayFinish::Forced, m_setup, ExamWindowLock::Release::Page,
                    [self](bool busy) {
                        if (self) {
                            self->setLoading(busy);
                        }
                    });
}

void TakeEssayPageLarge::setLoading(bool loading)
{
    m_loading = loading;
    m_busy->setBusy(loading);
}

void TakeEssayPageLarge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Navigator *navigator = Navigator::of(this); navigator && m_opened) {
        // Back requests ask first: leaving submits the attempt.
        navigator->setBackHandler(this, [this] { warning(); });
    }
}
