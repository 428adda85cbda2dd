#include "large_screens/taking_tests/taketest.h"

#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "constants/user_stats.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "controls/top_bar_status.h"
#include "db_services/unawaited_write.h"
#include "large_screens/taking_tests/busy_layer.h"
#include "large_screens/taking_tests/countdown_display.h"
#include "large_screens/taking_tests/exam_window_lock.h"
#include "large_screens/taking_tests/submit_large.h"
#include "large_screens/taking_tests/time_up_dialog.h"
#include "providers/exam_deadline.h"
#include "providers/finish_guard.h"
#include "providers/objective_walk_view.h"
#include "routes.h"
#include "services/attempt_keeper.h"
#include "supabase_service/exam_operations.h"
#include "utils/objective_score.h"

#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "window/window_manager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace std::chrono;

namespace {

const QStringList kLetters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                              QStringLiteral("D"), QStringLiteral("E"), noAnswerLetter};
constexpr int kNoOption = 5;

bool isNormal(const Answer &answer)
{
    return isNormalEntry(answer.question.type);
}

// What the walking view shows of one entry: a question with its options and picture, a
// section's text, or nothing for an entry of another type.
WalkEntry entryOf(const Question &question)
{
    WalkEntry entry;
    entry.type = question.type;
    if (isNormalEntry(question.type)) {
        entry.question = question.question;
        if (question.options) {
            const Options &options = *question.options;
            entry.options = {options.a, options.b, options.c, options.d, options.e};
        }
        entry.image = question.image;
    } else if (isSection(question.type)) {
        entry.question = question.question;
    }
    return entry;
}

TaketestSetup resolved(TaketestSetup setup)
{
    setup.services = setup.services.resolved();
    if (!setup.now) {
        setup.now = localNow;
    }
    if (!setup.submit) {
        setup.submit = submitTakenExam;
    }
    if (!setup.shuffleSeed) {
        setup.shuffleSeed = systemShuffleSeed;
    }
    return setup;
}

} // namespace

bool hasOptionContent(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty()) {
        return false;
    }
    // Wrapped in a list, any single JSON value parses (a bare number or text as well).
    QJsonParseError error;
    const QJsonDocument wrapped =
        QJsonDocument::fromJson(QByteArray("[") + text->toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1) {
        return true; // not JSON
    }
    const QJsonValue value = wrapped.array().at(0);
    if (!value.isArray()) {
        return false;
    }
    const QJsonArray list = value.toArray();
    if (list.isEmpty()) {
        return false;
    }
    if (list.size() == 1 && list.at(0).isObject()) {
        const QJsonValue insert = list.at(0).toObject().value(QStringLiteral("insert"));
        if (insert.isNull() || insert.isUndefined() ||
            (insert.isString() && insert.toString().trimmed().isEmpty())) {
            return false;
        }
    }
    return true;
}

bool isEveryAnswered(const QList<Answer> &answers)
{
    return std::all_of(answers.cbegin(), answers.cend(),
                       [](const Answer &answer) { return !isNormal(answer) || answer.isanswered; });
}

Taketest::Taketest(Exam exam, QString studentId, QWidget *parent)
    : Taketest(std::move(exam), std::move(studentId), TaketestSetup{}, parent)
{}

Taketest::Taketest(Exam exam, QString studentId, TaketestSetup setup, QWidget *parent)
    : QWidget(parent)
    , m_exam(std::move(exam))
    , m_studentId(std::move(studentId))
    , m_setup(resolved(std::move(setup)))
    , m_blurMonitor(m_setup.now, m_setup.services.clock)
    , m_blurRecord(m_blurMonitor, [this] { keepSuspicionSoFar(); })
{
    m_finish = new FinishGuard(QStringLiteral("objective"), this);
    m_opened = open();
    buildPage();
    if (!m_opened) {
        closeUnopened();
        return;
    }
    m_view->setEntries([this] {
        QList<WalkEntry> entries;
        entries.reserve(m_exam.questions.size());
        for (const Question &question : std::as_const(m_exam.questions)) {
            entries.append(entryOf(question));
        }
        return entries;
    }());
    // The lock-down, then monitoring arms.
    m_focusGuard->start();
}

Taketest::~Taketest() = default;

bool Taketest::open()
{
    if (!m_exam.id || m_exam.id->isEmpty() || m_exam.questions.isEmpty()) {
        qCWarning(lcExamPages).noquote()
            << "🚨 The exam" << m_exam.name << "cannot be taken:"
            << (m_exam.questions.isEmpty() ? "it has no questions" : "it has no server id");
        return false;
    }
    // Watching for focus losses from the start; it arms after the lock-down.
    FocusLossGuard::Setup guard;
    guard.kind = ExamPageKind::ObjectiveRunner;
    guard.record = &m_blurRecord;
    guard.finish = m_finish;
    guard.forceSubmit = [this] {
        forcesubmit(QStringLiteral("focus loss"));
    };
    guard.exitWarning = [this] {
        warning();
    };
    guard.gracePeriod = blurGracePeriod;
    m_focusGuard = new FocusLossGuard(this, guard, m_setup.services);
    m_lossKeep = m_setup.services.timers([this] { keepSuspicionSoFar(); });

    m_sessionStart = m_setup.now();
    if (m_exam.shuffle) {
        m_exam.questions = shuffleQuestions(m_exam.questions, m_setup.shuffleSeed);
    }
    // The time allowed counts from now, whatever the exam's start window.
    m_deadline =
        new ExamDeadline(minutes(std::max<qint64>(m_exam.duration, 0)), m_setup.services, this);
    connect(m_deadline, &ExamDeadline::ended, this, &Taketest::endduetotime);

    for (const Question &question : std::as_const(m_exam.questions)) {
        if (isNormalEntry(question.type)) {
            ++m_normalCount;
        } else if (isSection(question.type)) {
            ++m_sectionCount;
        }
    }

    const QString examId = *m_exam.id;
    m_takenExam = convertAttempt(m_exam, m_studentId, currentUserStats().userName, m_setup.now());
    AttemptKeeper &keeper = AttemptKeeper::instance();
    // In progress at once; the keeper lets the downloaded copy go once that is on disk (one
    // attempt per download) and logs what fails.
    writeUnawaited(keeper.start(m_takenExam, false), QStringLiteral("the start of ") + examId,
                   "the keeper holds the attempt at once, and every answer writes it again");
    if (std::optional<TakenExam> stored = keeper.attempt(examId)) {
        m_takenExam = std::move(*stored);
    } else {
        qCWarning(lcExamPages).noquote() << "🚨 The in-progress store is not open: the attempt of"
                                         << examId << "is not saved while it is taken";
    }
    qCInfo(lcExamPages).noquote() << "Exam" << examId << "opened:" << m_exam.questions.size()
                                  << "entries," << m_exam.duration << "minutes";
    return true;
}

void Taketest::buildPage()
{
    QVBoxLayout *layout = makePageColumn(this, true);
    m_bar = new AppBar(QStringLiteral("TAKE EXAM"), this);
    m_studentLabel = new QLabel(this);
    m_studentLabel->setObjectName(QStringLiteral("studentId"));
    m_studentLabel->setTextFormat(Qt::PlainText);
    m_studentLabel->setText(m_studentId);
    QPalette studentPalette = m_studentLabel->palette();
    studentPalette.setColor(QPalette::WindowText, Colors::white);
    m_studentLabel->setPalette(studentPalette);
    m_bar->setLeading(m_studentLabel);
    m_bar->setTitleCentered(true);
    m_bar->addAction(new TopBarStatus(m_bar));
    layout->addWidget(m_bar);
    if (!m_opened) {
        layout->addStretch(1);
        return;
    }

    m_countdown = new CountdownToggle(m_deadline, CountdownDisplay::Style::Plain,
                                      QStringLiteral("Hide Timer"), QStringLiteral("Show Timer"));
    m_bar->setTitleWidget(m_countdown);

    WalkSetup setup;
    setup.instructionPlace = WalkSetup::InstructionPlace::Nowhere;
    setup.sectionView = true;
    setup.optionViewerHeight = 0.07; // five options fit beside the question
    setup.imageDecodeWidth = 1024;
    setup.zoomDecodeWidth = 1600;
    setup.zoomShare = QSizeF(0.6, 0.6);
    setup.gridTitle = QStringLiteral("QUESTION NAVIGATION");
    setup.answerHeading = QStringLiteral("Select an Answer");
    setup.firstMessage = QStringLiteral("This is the first question");
    setup.lastMessage = QString(); // "Next" on the last entry stays there
    setup.sectionPreviousLabel = QStringLiteral("Back");
    setup.sectionDoneOnLast = false;
    setup.headerLeft = [this](int i) {
        return headerLeft(i);
    };
    setup.headerRight = [this](int i) {
        return headerRight(i);
    };
    setup.badgeText = [this](int i) {
        return QStringLiteral("Question %1").arg(visibleCountUpToIndex(m_view->entries(), i));
    };
    setup.sectionTitle = [this](int i) {
        if (!m_view->entries().at(i).isSection()) {
            return QString();
        }
        return QStringLiteral("Section %1 of %2")
            .arg(sectionCountUpToIndex(m_view->entries(), i))
            .arg(m_sectionCount);
    };
    setup.optionCount = [this](int i) {
        const Question &question = m_takenExam.answers.at(i).question;
        return question.options && hasOptionContent(question.options->e) ? 5 : 4;
    };
    setup.optionLook = [this](int i, int option) {
        OptionLook look;
        if (option == m_selected) {
            look.border = Colors::accent;
            look.borderWidth = 2;
            look.badgeFill = Colors::accent;
            look.letterColor = Colors::white;
        } else {
            look.border = Qt::gray;
            look.badgeFill = Colors::white;
            look.letterColor = Colors::black;
        }
        look.struck = m_takenExam.answers.at(i).boolsforstrikethrough.value(option, false);
        return look;
    };
    setup.optionPressed = [this](int, int option) {
        pressOption(option);
    };
    setup.strikePressed = [this](int, int option) {
        strikeOption(option);
    };
    setup.gridCell = [this](int i) {
        const Answer &answer = m_takenExam.answers.at(i);
        GridCell cell;
        if (isNormal(answer)) {
            cell.shape = GridCell::Shape::Square;
            cell.label = QString::number(visibleCountUpToIndex(m_view->entries(), i));
            cell.fill = answer.isanswered ? Colors::secondary : Colors::white;
            cell.text = Colors::black;
        } else {
            cell.shape = GridCell::Shape::Circle;
            cell.circleColor = Colors::black;
            cell.label =
                isSection(answer.question.type) ? QStringLiteral("SE") : QStringLiteral("BR");
        }
        return cell;
    };
    setup.keyPressed = [this](int key, Qt::KeyboardModifiers modifiers) {
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            return false;
        }
        return keyPressed(key);
    };
    setup.beforeMove = [this](int) {
        if (acceptsInput()) {
            saveShown();
        }
    };
    setup.done = [this] {
        submit();
    };
    m_view = new ObjectiveWalkView(std::move(setup), this);
    connect(m_view, &ObjectiveWalkView::entryShown, this, &Taketest::check);
    layout->addWidget(m_view, 1);

    m_busy = new BusyLayer(this, 0.5);
}

void Taketest::closeUnopened()
{
    // After the navigator has shown the page: say why, and close it.
    QPointer<Taketest> self(this);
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
            SnackBarHelper::showSnackBar(self, QStringLiteral("This exam cannot be opened."));
            if (!navigator->removeRoute(self)) {
                navigator->pushReplacementNamed(Routes::signInGate);
            }
        },
        Qt::QueuedConnection);
}

int Taketest::currentIndex() const
{
    return m_view ? m_view->currentIndex() : 0;
}

bool Taketest::isSubmitting() const
{
    return m_finish->isPassed();
}

QString Taketest::letterAt(int option) const
{
    return kLetters.value(option, noAnswerLetter);
}

QString Taketest::selectedLetter() const
{
    return letterAt(m_selected);
}

bool Taketest::acceptsInput() const
{
    return m_opened && !m_finish->isPassed();
}

QString Taketest::headerLeft(int index) const
{
    if (!m_view->entries().at(index).isNormal()) {
        return {};
    }
    return QStringLiteral("Question %1 of %2")
        .arg(visibleCountUpToIndex(m_view->entries(), index))
        .arg(m_normalCount);
}

QString Taketest::headerRight(int index) const
{
    if (!m_view->entries().at(index).isNormal()) {
        return {};
    }
    // Questions only: a letter typed on a section header is no answer to a question.
    const auto answered = std::count_if(
        m_takenExam.answers.cbegin(), m_takenExam.answers.cend(), [](const Answer &answer) {
            return isNormalEntry(answer.question.type) && !isNoAnswer(answer.useranswer);
        });
    return QStringLiteral("Answered: %1/%2").arg(answered).arg(m_normalCount);
}

void Taketest::check(int index)
{
    answerchoser(m_takenExam.answers.value(index).useranswer);
}

void Taketest::answerchoser(const QString &letter)
{
    const qsizetype option = kLetters.indexOf(letter);
    m_selected = option >= 0 && option < kNoOption ? int(option) : kNoOption;
}

void Taketest::pressOption(int option)
{
    if (!acceptsInput()) {
        return;
    }
    // A click selects, or deselects the selected option, and is kept at once as a key is.
    m_selected = m_selected == option ? kNoOption : option;
    saveShown();
    m_view->refresh();
}

void Taketest::strikeOption(int option)
{
    if (!acceptsInput() || option < 0 || option >= kNoOption) {
        return;
    }
    Answer &answer = m_takenExam.answers[currentIndex()];
    while (answer.boolsforstrikethrough.size() < kNoOption) {
        answer.boolsforstrikethrough.append(false);
    }
    answer.boolsforstrikethrough[option] = !answer.boolsforstrikethrough.at(option);
    // The strike-out clears the selection, and is kept at once with it.
    m_selected = kNoOption;
    saveShown();
    m_view->refresh();
}

bool Taketest::keyPressed(int key)
{
    if (key < Qt::Key_A || key > Qt::Key_E) {
        return false;
    }
    if (!acceptsInput()) {
        return true;
    }
    const int option = key - Qt::Key_A;
    const int index = currentIndex();
    if (option == 4 && !m_takenExam.answers.at(index).question.iseanoption) {
        return true; // E without option E does nothing
    }
    m_selected = option;
    save(index, letterAt(option));
    m_view->refresh();
    return true;
}

void Taketest::save(int index, const QString &letter)
{
    if (index < 0 || index >= m_takenExam.answers.size() || !m_takenExam.examId) {
        return;
    }
    Answer &answer = m_takenExam.answers[index];
    answer.useranswer = letter;
    answer.isanswered = !isNoAnswer(letter);
    AttemptKeeper::instance().keep(m_takenExam);
}

void Taketest::saveShown()
{
    save(currentIndex(), selectedLetter());
}

void Taketest::submit()
{
    if (!acceptsInput()) {
        qCInfo(lcExamPages) << "⚠️ Done ignored: the finish has already started";
        return;
    }
    saveShown();
    if (!isEveryAnswered(m_takenExam.answers)) {
        promptIncompleteSubmission();
        return;
    }
    if (!m_finish->pass(QStringLiteral("done"))) {
        return;
    }
    finish(false);
}

QCoro::Task<> Taketest::promptIncompleteSubmission()
{
    QPointer<Taketest> self(this);
    QCoro::Task<std::optional<bool>> asked = showConfirmDialog(
        this, QString(), QStringLiteral("Some questions are not answered. Proceed anyway?"),
        QStringLiteral("No"), QStringLiteral("Yes"));
    const bool proceed = co_await std::move(asked) == true;
    if (!self) {
        co_return;
    }
    if (proceed) {
        self->forcesubmit(QStringLiteral("incomplete prompt"));
    } else if (self->m_view) {
        self->m_view->setFocus(Qt::OtherFocusReason);
    }
}

void Taketest::warning()
{
    showWarning();
}

QCoro::Task<> Taketest::showWarning()
{
    if (!acceptsInput() || m_warningOpen) {
        co_return; // one warning at a time (the back arrow, the desktop's close)
    }
    m_warningOpen = true;
    QPointer<Taketest> self(this);
    QCoro::Task<std::optional<bool>> asked = showConfirmDialog(
        this, QString(), QStringLiteral("Exiting will submit this test immediately "),
        QStringLiteral("Cancel"), QStringLiteral("Yes"));
    const bool exit = co_await std::move(asked) == true;
    if (!self) {
        co_return;
    }
    self->m_warningOpen = false;
    if (exit) {
        self->forcesubmit(QStringLiteral("exit warning"));
    } else if (self->m_view) {
        self->m_view->setFocus(Qt::OtherFocusReason);
    }
}

void Taketest::endduetotime()
{
    if (!acceptsInput()) {
        return; // a finish has started: the time no longer matters
    }
    qCInfo(lcExamPages) << "⏰ Time is up on the objective part";
    QPointer<Taketest> self(this);
    TimeUpDialog::open(
        this, QStringLiteral("Sorry, Time is up. Your questions will be automatically submitted"),
        TimeUpDialog::Ok::KeepsDialog,
        [self] {
            if (self) {
                self->forcesubmit(QStringLiteral("time-up"));
            }
        },
        m_setup.services.timers);
}

void Taketest::forcesubmit(const QString &path)
{
    if (!m_opened || !m_finish->pass(path)) {
        return;
    }
    // Why the part ended, as the essay part records it: the time limit (and leaving, which
    // ends it before its time), or a focus loss that outlasted its grace.
    if (path == QLatin1String("time-up") || path == QLatin1String("exit warning")) {
        m_exitReason = QStringLiteral("timeout");
    } else if (path == QLatin1String("focus loss")) {
        m_exitReason = QStringLiteral("blur-timeout");
    }
    saveShown();
    finish(true);
}

void Taketest::addSuspicionReports()
{
    // A loss still in progress ends with the part: it counts with its length up to now.
    m_takenExam.objSuspicion =
        AttemptKeeper::endingReport(m_blurMonitor, m_sessionStart, m_setup.now, m_exitReason);
    m_takenExam.objFaceSuspicion.reset();
}

void Taketest::keepSuspicionSoFar()
{
    // The losses so far travel with the stored attempt, so that an attempt recovered after a
    // crash still carries them, a loss in progress with its length so far, kept again while it
    // goes on; the finish writes the final report.
    const bool going = m_opened && !m_finish->isPassed() && m_takenExam.examId;
    if (m_lossKeep) {
        if (!going || !m_blurMonitor.hasLossInProgress()) {
            m_lossKeep->stop();
        } else if (!m_lossKeep->isActive()) {
            m_lossKeep->start(AttemptKeeper::runningLossPace, true);
        }
    }
    if (!going) {
        return;
    }
    m_takenExam.objSuspicion =
        AttemptKeeper::reportSoFar(m_blurMonitor, m_sessionStart, m_setup.now, m_exitReason);
    AttemptKeeper::instance().keep(m_takenExam);
}

void Taketest::release()
{
    ExamWindowLock::release(m_setup.services.window);
}

QCoro::Task<> Taketest::finish(bool forced)
{
    QPointer<Taketest> self(this);
    const QString examId = m_takenExam.examId.value_or(QString());
    if (m_exam.type != ExamOrigin::downloaded) {
        qCInfo(lcExamPages).noquote() << "Exam" << examId << "is not a downloaded exam: nothing is"
                                      << "submitted, the page closes";
        release();
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->removeRoute(this);
        }
        co_return;
    }
    setLoading(true);
    addSuspicionReports();
    m_takenExam.submittedAt = m_setup.now();
    m_takenExam.score = objectiveScore(m_takenExam.answers);
    qCInfo(lcExamPages).noquote() << "Objective part of" << examId << "finished; score"
                                  << m_takenExam.score;

    if (hasEssayPart(m_exam)) {
        // The essay overview page continues this record from the in-progress store.
        AttemptKeeper::instance().keep(m_takenExam);
        if (forced) {
            release();
        }
        qCInfo(lcExamPages).noquote() << "Handing" << examId << "over to the essay part";
        if (Navigator *navigator = Navigator::of(this)) {
            setLoading(false);
            navigator->pushReplacementNamed(Routes::takeEssayPage, QVariant::fromValue(examId));
        }
        co_return;
    }

    // Sent and filed by the keeper, in this student's stores, whatever becomes of this page; the
    // busy layer tells how far the send has gone.
    if (m_busy) {
        m_busy->followSend(examId);
    }
    auto sending = AttemptKeeper::instance().send(m_takenExam, m_setup.submit, m_setup.now);
    const OperationResult<> result = co_await std::move(sending);
    if (!self || !Navigator::isOpen(self)) {
        qCInfo(lcExamPages).noquote() << "Submission of" << examId << "ended after the page closed";
        co_return;
    }
    if (!result.success) {
        qCWarning(lcExamPages).noquote()
            << "🚨 Submission of" << examId << "failed:" << result.message;
        setLoading(false);
        showSubmissionError(result.message);
        co_return;
    }
    qCInfo(lcExamPages).noquote() << "✅ Submission of" << examId << "succeeded";
    release();
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        setLoading(false);
        co_return;
    }
    // The result page becomes the only route.
    const TakenExam attempt = m_takenExam;
    while (navigator->depth() > 1) {
        navigator->pop();
    }
    navigator->pushReplacement(new SubmitLarge(attempt));
}

void Taketest::showSubmissionError(const QString &message)
{
    Navigator *navigator = Navigator::of(this);
    release();
    if (!navigator) {
        return;
    }
    const TakenExam attempt = m_takenExam;
    const SubmitLarge::Delivery delivery = attemptIsOnServer(OperationResult<>::failure(message))
                                               ? SubmitLarge::Delivery::Sent
                                               : SubmitLarge::Delivery::NotSent;
    auto *result = new SubmitLarge(attempt, delivery);
    if (SnackBarHost *host = navigator->snackBarHost()) {
        SnackBar bar;
        bar.message = message;
        bar.background = Colors::secondary;
        bar.textColor = Colors::white;
        bar.actionLabel = QStringLiteral("OK");
        bar.actionColor = Colors::white;
        bar.duration = errorSnackBarTime;
        QPointer<Navigator> nav(navigator);
        QPointer<SubmitLarge> shown(result);
        QPointer<WindowManager> window(m_setup.services.window);
        bar.onAction = [nav, shown, attempt, delivery, window] {
            // The bar hides itself; the window is released again and the result page shown
            // afresh, unless the student has left it meanwhile.
            ExamWindowLock::release(window);
            if (nav && shown && nav->currentWidget() == shown) {
                nav->pushReplacement(new SubmitLarge(attempt, delivery));
            }
        };
        host->showSnackBar(bar);
    }
    navigator->pushReplacement(result);
}

void Taketest::setLoading(bool loading)
{
    m_loading = loading;
    if (m_busy) {
        m_busy->setBusy(loading);
    }
}

void Taketest::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The student id: bold, white, letter spacing 2, in a fifth of the width, smaller when it
    // does not fit.
    const int width = std::max(40, this->width() / 5);
    m_studentLabel->setFixedWidth(width);
    QFont font;
    for (double size = 20; size >= 6; size -= 1) {
        font = appFont(size, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        if (QFontMetrics(font).horizontalAdvance(m_studentId) <= width) {
            break;
        }
    }
    m_studentLabel->setFont(font);
}

void Taketest::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Navigator *navigator = Navigator::of(this)) {
        // Back requests ask first: leaving submits the attempt.
        navigator->setBackHandler(this, [this] { warning(); });
    }
}
