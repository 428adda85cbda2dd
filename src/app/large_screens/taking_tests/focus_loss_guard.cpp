#include "large_screens/taking_tests/focus_loss_guard.h"

#include "class_services/suspicion.h"
#include "large_screens/taking_tests/blur_overlay.h"
#include "large_screens/taking_tests/exam_window_lock.h"
#include "providers/finish_guard.h"

#include "ui/clipboard.h"
#include "window/window_manager.h"

#include <QWidget>

using namespace std::chrono;

namespace {

// How long a focus request may take before it counts as refused.
constexpr milliseconds focusRequestWait{500};

const char *kindName(ExamPageKind kind)
{
    switch (kind) {
    case ExamPageKind::ObjectiveRunner:
        return "objective runner";
    case ExamPageKind::EssayOverview:
        return "essay overview";
    case ExamPageKind::EssayEditor:
        return "essay editor";
    }
    return "exam page";
}

} // namespace

void BlurMonitorRecord::onBlur()
{
    m_monitor.onBlur();
    recorded();
}

void BlurMonitorRecord::onLossTakenOver()
{
    m_monitor.onBlur(true);
    recorded();
}

void BlurMonitorRecord::onFocus()
{
    m_monitor.onFocus();
    recorded();
}

void BlurMonitorRecord::recorded()
{
    if (m_recorded) {
        m_recorded();
    }
}

FocusLossGuard::FocusLossGuard(QWidget *page, Setup setup, ExamServices services)
    : QObject(page)
    , m_page(page)
    , m_setup(std::move(setup))
    , m_services(services.resolved())
    , m_finish(m_setup.finish)
{
    if (WindowManager *window = m_services.window) {
        connect(window, &WindowManager::focused, this, &FocusLossGuard::onWindowFocus);
        connect(window, &WindowManager::blurred, this, &FocusLossGuard::onWindowBlur);
        connect(window, &WindowManager::closeRefused, this, &FocusLossGuard::onCloseRefused);
    }
    if (AppLifecycle *lifecycle = m_services.lifecycle) {
        connect(lifecycle, &AppLifecycle::stateChanged, this, &FocusLossGuard::onLifecycleChanged);
    }
    m_poll = m_services.timers([this] { poll(); });
    m_poll->start(pollInterval, true);
    m_graceTimer = m_services.timers([this] { graceExpired(); });
    m_focusCheck = m_services.timers([this] {
        if (!m_lossInProgress) {
            return;
        }
        if (focusIsBack()) {
            regainReported("focus request");
        } else {
            qCWarning(lcExamPages) << "Failed to request focus: the desktop did not give the"
                                   << "exam window the focus";
        }
    });
    if (WindowLoss *loss = WindowLoss::of(m_services.window)) {
        loss->pageOpened();
        m_windowLoss = loss;
    }
    if (m_finish) {
        connect(m_finish, &FinishGuard::passed, this, &FocusLossGuard::stop);
        if (m_finish->isPassed()) {
            stop();
        }
    }
}

FocusLossGuard::~FocusLossGuard()
{
    removeOverlay();
    if (m_windowLoss) {
        m_windowLoss->pageClosed();
    }
}

bool FocusLossGuard::focusIsBack() const
{
    return m_services.window && m_services.window->isFocused() &&
           (!m_services.lifecycle || m_services.lifecycle->state() == AppLifecycle::State::Resumed);
}

bool FocusLossGuard::locksDown(ExamPageKind kind)
{
    return kind != ExamPageKind::EssayEditor;
}

bool FocusLossGuard::hasOwnGraceTimer(ExamPageKind kind)
{
    return kind != ExamPageKind::EssayEditor;
}

bool FocusLossGuard::clearsClipboardOnFirstFocus(ExamPageKind kind)
{
    return kind == ExamPageKind::EssayEditor;
}

BlurOverlay *FocusLossGuard::overlay() const
{
    return m_overlay;
}

bool FocusLossGuard::isPolling() const
{
    return m_poll->isActive();
}

bool FocusLossGuard::isGraceTimerRunning() const
{
    return m_graceTimer->isActive();
}

void FocusLossGuard::start()
{
    if (m_started || m_stopped) {
        return;
    }
    m_started = true;
    if (locksDown(m_setup.kind)) {
        // The window calls may report focus changes of their own; they are no losses.
        m_lockingDown = true;
        ExamWindowLock::lockDown(m_services.window);
        m_lockingDown = false;
    }
    if (takeOverWindowLoss()) {
        return;
    }
    if (m_services.window && m_services.window->isFocused()) {
        arm();
    } else {
        qCInfo(lcExamPages) << "Focus-loss monitoring of the" << kindName(m_setup.kind)
                            << "arms at the first focus event";
    }
}

void FocusLossGuard::setQuiet(bool quiet)
{
    if (m_quiet == quiet) {
        return;
    }
    m_quiet = quiet;
    if (quiet) {
        m_lossInProgress = false;
        m_untilClick = false;
        m_lifecycleBlurred = false;
        m_graceTimer->stop();
        m_focusCheck->stop();
        removeOverlay();
    }
    qCInfo(lcExamPages) << "Focus-loss monitoring of the" << kindName(m_setup.kind)
                        << (quiet ? "paused: another exam page is in front" : "resumed");
    // A loss that began while the page was beneath another goes on here.
    if (!quiet && m_started) {
        takeOverWindowLoss();
    }
}

bool FocusLossGuard::takeOverWindowLoss()
{
    WindowLoss *loss = WindowLoss::of(m_services.window);
    if (!loss || !loss->isInProgress() || m_lossInProgress || m_stopped || m_quiet) {
        return false;
    }
    // Until the student's click: the window may count as focused again meanwhile (a release
    // forgets what the desktop took away, and the lock-down reports its own changes of focus
    // after it has run), which a click on the overlay then ends.
    m_armed = true;
    m_untilClick = true;
    m_lifecycleBlurred =
        m_services.lifecycle && m_services.lifecycle->state() != AppLifecycle::State::Resumed;
    const Duration now = m_services.clock();
    Duration graceEnd = loss->graceEnd();
    if (loss->record() != m_setup.record) {
        // Begun in the other part: from now it counts in this part's record, with this part's
        // grace period.
        if (m_setup.record) {
            m_setup.record->onLossTakenOver();
        }
        graceEnd = now + m_setup.gracePeriod;
        loss->begin(m_setup.record, graceEnd);
    }
    qCInfo(lcExamPages) << "🚨 The" << kindName(m_setup.kind)
                        << "opens while the window has lost the focus; the loss goes on";
    showLoss(graceEnd, true);
    return true;
}

void FocusLossGuard::arm()
{
    m_armed = true;
    if (clearsClipboardOnFirstFocus(m_setup.kind)) {
        if (m_services.clipboard) {
            m_services.clipboard->clear();
        }
    } else {
        qCInfo(lcExamPages) << "✅ Focus initialized - blur monitoring is now active on the"
                            << kindName(m_setup.kind);
    }
}

void FocusLossGuard::onWindowFocus()
{
    if (m_stopped) {
        return;
    }
    if (!m_armed) {
        if (!m_started || m_lockingDown) {
            qCDebug(lcExamPages) << "Focus event ignored: the lock-down has not run yet";
            return;
        }
        arm();
        return;
    }
    regainReported("window");
}

void FocusLossGuard::onWindowBlur()
{
    if (m_stopped) {
        return;
    }
    if (!m_armed) {
        qCInfo(lcExamPages) << "Blur ignored - focus not initialized yet";
        return;
    }
    lossReported("window");
}

void FocusLossGuard::onCloseRefused()
{
    if (m_stopped || m_quiet || !m_page) {
        return;
    }
    qCInfo(lcExamPages) << "The desktop asked to close the locked window: the exit warning of the"
                        << kindName(m_setup.kind) << "opens";
    if (const auto warn = m_setup.exitWarning) {
        warn();
    }
}

void FocusLossGuard::onLifecycleChanged(AppLifecycle::State state)
{
    if (m_stopped || m_quiet) {
        return;
    }
    if (!m_armed) {
        qCInfo(lcExamPages) << "Lifecycle change ignored - focus not initialized yet:" << state;
        return;
    }
    switch (state) {
    case AppLifecycle::State::Hidden:
    case AppLifecycle::State::Inactive:
    case AppLifecycle::State::Paused:
        if (!m_lifecycleBlurred) {
            m_lifecycleBlurred = true;
            lossReported("lifecycle");
        }
        break;
    case AppLifecycle::State::Resumed:
        if (m_lifecycleBlurred) {
            m_lifecycleBlurred = false;
            regainReported("lifecycle");
        }
        break;
    case AppLifecycle::State::Detached:
        break;
    }
}

void FocusLossGuard::poll()
{
    if (m_stopped || m_quiet || !m_armed || !m_services.lifecycle) {
        return;
    }
    const bool resumed = m_services.lifecycle->state() == AppLifecycle::State::Resumed;
    if (!resumed && !m_lifecycleBlurred) {
        m_lifecycleBlurred = true;
        lossReported("poll");
    } else if (resumed && m_lifecycleBlurred) {
        m_lifecycleBlurred = false;
        regainReported("poll");
    }
}

void FocusLossGuard::lossReported(const char *channel)
{
    if (m_quiet) {
        return;
    }
    if (m_lossInProgress) {
        qCDebug(lcExamPages) << "Loss already in progress; report of the" << channel << "ignored";
        return;
    }
    qCInfo(lcExamPages) << "🚨 Window lost the focus (" << channel << ") on the"
                        << kindName(m_setup.kind);
    if (takeOverWindowLoss()) {
        return;
    }
    if (m_setup.record) {
        m_setup.record->onBlur();
    }
    const Duration graceEnd = m_services.clock() + m_setup.gracePeriod;
    if (WindowLoss *loss = WindowLoss::of(m_services.window)) {
        loss->begin(m_setup.record, graceEnd);
    }
    showLoss(graceEnd, false);
}

microseconds FocusLossGuard::graceLeft() const
{
    return std::max(m_graceEnd - m_services.clock(), microseconds(0));
}

void FocusLossGuard::showLoss(Duration graceEnd, bool pageMayBeUnplaced)
{
    m_lossInProgress = true;
    m_graceEnd = graceEnd;
    if (hasOwnGraceTimer(m_setup.kind)) {
        m_graceTimer->start(ceil<milliseconds>(graceLeft()), false);
    }
    showOverlay(!pageMayBeUnplaced);
    Q_EMIT lossChanged(true);
}

void FocusLossGuard::showOverlay(bool now)
{
    if (!m_lossInProgress || m_overlay || m_stopped || m_quiet || !m_page) {
        return;
    }
    if (!m_page->parentWidget() && !now) {
        // A page still being made (its guard starts in its constructor) covers its window once
        // the navigator has placed it there.
        QMetaObject::invokeMethod(
            this, [this] { showOverlay(true); }, Qt::QueuedConnection);
        return;
    }
    m_overlay = new BlurOverlay(m_page, graceLeft(), m_services);
    connect(m_overlay, &BlurOverlay::focusRequested, this, &FocusLossGuard::requestFocus);
    connect(m_overlay, &BlurOverlay::countdownEnded, this, &FocusLossGuard::overlayEnded);
}

void FocusLossGuard::regainReported(const char *channel)
{
    if (m_quiet || !m_lossInProgress) {
        return;
    }
    if (m_untilClick) {
        qCInfo(lcExamPages) << "Regain reported by the" << channel
                            << "ignored: the loss taken over ends at the student's click";
        return;
    }
    m_lossInProgress = false;
    qCInfo(lcExamPages) << "Window regained the focus (" << channel << ")";
    if (WindowLoss *loss = WindowLoss::of(m_services.window)) {
        loss->end();
    }
    if (m_setup.record) {
        m_setup.record->onFocus();
    }
    m_graceTimer->stop();
    m_focusCheck->stop();
    removeOverlay();
    Q_EMIT lossChanged(false);
}

void FocusLossGuard::graceExpired()
{
    if (m_stopped || m_quiet || !m_lossInProgress) {
        return;
    }
    qCInfo(lcExamPages) << "⏰ Blur grace period over on the" << kindName(m_setup.kind);
    if (const auto submit = m_setup.forceSubmit) {
        submit();
    }
}

void FocusLossGuard::overlayEnded()
{
    if (m_stopped || !m_overlay) {
        return;
    }
    // Once more after the current pass of the event loop: a regain handled in the same pass
    // still saves the attempt.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_stopped || !m_overlay) {
                return;
            }
            qCInfo(lcExamPages) << "⏰ Blur overlay countdown over on the" << kindName(m_setup.kind);
            if (const auto submit = m_setup.forceSubmit) {
                submit();
            }
        },
        Qt::QueuedConnection);
}

void FocusLossGuard::requestFocus()
{
    if (!m_services.window) {
        qCWarning(lcExamPages) << "Failed to request focus: no window manager";
        return;
    }
    // The student is back: from now on the focus's return ends the loss, however reported.
    m_untilClick = false;
    m_services.window->focus();
    // A window the desktop counts as focused already gets no focus event: once the request has
    // been followed, the click ends the loss.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_lossInProgress && focusIsBack()) {
                regainReported("focus request");
            }
        },
        Qt::QueuedConnection);
    m_focusCheck->start(focusRequestWait, false);
}

void FocusLossGuard::removeOverlay()
{
    if (m_overlay) {
        // A countdown that ends before the deletion must not reach a later loss.
        m_overlay->disconnect(this);
        m_overlay->hide();
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
}

void FocusLossGuard::stop()
{
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    m_poll->stop();
    m_graceTimer->stop();
    m_focusCheck->stop();
    removeOverlay();
    qCInfo(lcExamPages) << "Focus-loss monitoring of the" << kindName(m_setup.kind)
                        << "stopped: the finish has started";
}
