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
    if (m_recorded) {
        m_recorded();
    }
}

void BlurMonitorRecord::onFocus()
{
    m_monitor.onFocus();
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
    }
    if (AppLifecycle *lifecycle = m_services.lifecycle) {
        connect(lifecycle, &AppLifecycle::stateChanged, this, &FocusLossGuard::onLifecycleChanged);
    }
    m_poll = m_services.timers([this] { poll(); });
    m_poll->start(pollInterval, true);
    m_graceTimer = m_services.timers([this] { graceExpired(); });
    m_focusCheck = m_services.timers([this] {
        if (m_lossInProgress && m_services.window && !m_services.window->isFocused()) {
            qCWarning(lcExamPages) << "Failed to request focus: the desktop did not give the"
                                   << "exam window the focus";
        }
    });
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
        m_lifecycleBlurred = false;
        m_graceTimer->stop();
        m_focusCheck->stop();
        removeOverlay();
    }
    qCInfo(lcExamPages) << "Focus-loss monitoring of the" << kindName(m_setup.kind)
                        << (quiet ? "paused: another exam page is in front" : "resumed");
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
    m_lossInProgress = true;
    qCInfo(lcExamPages) << "🚨 Window lost the focus (" << channel << ") on the"
                        << kindName(m_setup.kind);
    if (m_setup.record) {
        m_setup.record->onBlur();
    }
    m_overlay = new BlurOverlay(m_page, m_setup.gracePeriod, m_services);
    connect(m_overlay, &BlurOverlay::focusRequested, this, &FocusLossGuard::requestFocus);
    connect(m_overlay, &BlurOverlay::countdownEnded, this, &FocusLossGuard::overlayEnded);
    if (hasOwnGraceTimer(m_setup.kind)) {
        m_graceTimer->start(ceil<milliseconds>(m_setup.gracePeriod), false);
    }
    Q_EMIT lossChanged(true);
}

void FocusLossGuard::regainReported(const char *channel)
{
    if (m_quiet || !m_lossInProgress) {
        return;
    }
    m_lossInProgress = false;
    qCInfo(lcExamPages) << "Window regained the focus (" << channel << ")";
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
    m_services.window->focus();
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
