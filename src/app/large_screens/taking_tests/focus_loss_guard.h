#pragma once

#include "providers/exam_services.h"
#include "providers/focus_loss_record.h"

#include "ui/app_lifecycle.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class BlurMonitor;
class BlurOverlay;
class FinishGuard;
class WindowLoss;
class QWidget;

// A record straight into a BlurMonitor (the runner's); recorded, after each start and end of a
// loss, calls back (the runner keeps its report so far with the attempt).
class BlurMonitorRecord final : public FocusLossRecord
{
public:
    explicit BlurMonitorRecord(BlurMonitor &monitor, std::function<void()> recorded = {})
        : m_monitor(monitor)
        , m_recorded(std::move(recorded))
    {}
    void onBlur() override;
    void onLossTakenOver() override;
    void onFocus() override;

private:
    void recorded();

    BlurMonitor &m_monitor;
    std::function<void()> m_recorded;
};

// The three exam pages.
enum class ExamPageKind { ObjectiveRunner, EssayOverview, EssayEditor };

// Watches an exam page's window for losses of focus, one guard per page, from the page's start
// until it is gone or its part's finish has started.
//
// Three channels report losses and regains: the window manager's focus and blur events, the
// application lifecycle's changes, and a poll of the lifecycle state every 50 ms. Whatever
// reports it, one loss is recorded once: while a loss is in progress further reports of a loss
// are ignored (no second start time, no restart of the grace timer, the overlay keeps its
// deadline), and the first report of a regain ends it.
//
// A loss records its start in the page's FocusLossRecord, covers the page with the BlurOverlay
// and, on the runner and the essay overview, starts the page's own grace timer. The regain ends
// the loss in the record, stops the timer and removes the overlay. When the grace timer fires,
// or the overlay's countdown reaches zero (checked once more on the next turn of the event
// loop), the page's forced submission runs; the part's FinishGuard lets only the first finish
// through. Once that guard has passed, by whichever way, the poll, the grace timer and the
// overlay stop.
//
// The loss is the window's (WindowLoss), not the page's: a page started while it goes on (the
// editor opened over the overview, the essay part after the hand-over), or back in front (the
// overview when the editor closes), is armed at once and shows the overlay, counting down to the
// same end. A part's record counts the loss once: the essay part's record takes over the
// objective part's loss at the hand-over as a loss of its own, with its own grace period. A loss
// taken over lasts until the student's click on the overlay: the window calls of the page's
// lock-down and of the release before it make the window count as focused, and may report a
// regain, while the desktop still keeps it covered; reports of a regain before the click are
// ignored, and after it any channel's report ends the loss.
//
// The desktop's close of the locked window (refused by the window) opens the exit warning of
// the exam page in front, until the part's finish has started.
//
// Monitoring arms once the page's lock-down has run (start()): at once when the window has the
// focus then, else at its first focus event. Reports before arming, and those that the lock-down
// itself causes, are ignored. The essay answer editor, which has no lock-down of its own, arms
// the same way, and its first focus also empties the clipboard.
class FocusLossGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusLossGuard)

public:
    static constexpr std::chrono::milliseconds pollInterval{50};
    static constexpr std::chrono::seconds defaultGracePeriod{7};

    struct Setup
    {
        ExamPageKind kind = ExamPageKind::ObjectiveRunner;
        // Where losses go; must outlive the guard.
        FocusLossRecord *record = nullptr;
        // The finish guard of the page's part.
        FinishGuard *finish = nullptr;
        // The page's forced submission; it passes the finish guard itself.
        std::function<void()> forceSubmit;
        // What the page opens when the desktop's close of the locked window is refused (Alt+F4,
        // the window manager's close): the exam's exit warning, as its own exit opens it.
        std::function<void()> exitWarning;
        // The grace period (the runner's own, or the essay session's).
        std::chrono::microseconds gracePeriod = defaultGracePeriod;
    };

    // Registers with the window manager and the lifecycle and starts the poll (which does
    // nothing until armed). page is the parent; the overlay covers it.
    FocusLossGuard(QWidget *page, Setup setup, ExamServices services = {});
    ~FocusLossGuard() override;

    // The runner and the essay overview lock the window down; then the guard arms.
    void start();
    // While another exam page covers this one and watches in its place (the essay answer editor
    // over the overview), reports are ignored; a loss in progress leaves this page (its overlay
    // and grace timer) and stays in the record, and comes back to it once it is in front again.
    void setQuiet(bool quiet);
    bool isQuiet() const { return m_quiet; }

    // Whether each page kind locks down at start, has a grace timer of its own, empties the
    // clipboard at its first focus.
    static bool locksDown(ExamPageKind kind);
    static bool hasOwnGraceTimer(ExamPageKind kind);
    static bool clearsClipboardOnFirstFocus(ExamPageKind kind);

    ExamPageKind kind() const { return m_setup.kind; }
    bool isArmed() const { return m_armed; }
    bool isLossInProgress() const { return m_lossInProgress; }
    // The part's finish has started: nothing is watched any more.
    bool isStopped() const { return m_stopped; }
    bool isPolling() const;
    bool isGraceTimerRunning() const;
    // The overlay while a loss is in progress, else nullptr.
    BlurOverlay *overlay() const;

Q_SIGNALS:
    // A loss began (true) or ended (false) on this page: the page is drawn again.
    void lossChanged(bool inProgress);

private:
    void onWindowFocus();
    void onWindowBlur();
    void onCloseRefused();
    void onLifecycleChanged(AppLifecycle::State state);
    void poll();
    void arm();
    void lossReported(const char *channel);
    // Takes over the window's loss in progress, if the window is still away: the page shows the
    // overlay for the rest of the loss's grace period, and the loss is counted in the page's
    // record only when another part's record holds it. Returns whether a loss goes on here.
    bool takeOverWindowLoss();
    // The loss goes on here until graceEnd (monotonic clock): the overlay, the own grace timer.
    // A loss taken over at the page's start may find the page not yet placed in its window.
    void showLoss(Duration graceEnd, bool pageMayBeUnplaced);
    // The overlay over the page's window; a page not yet placed there gets it on the next turn
    // of the event loop, unless now.
    void showOverlay(bool now);
    std::chrono::microseconds graceLeft() const;
    void regainReported(const char *channel);
    void graceExpired();
    void overlayEnded();
    void requestFocus();
    // The window has the focus and the application is in front.
    bool focusIsBack() const;
    void removeOverlay();
    void stop();

    QPointer<QWidget> m_page;
    Setup m_setup;
    ExamServices m_services;
    QPointer<FinishGuard> m_finish;
    std::unique_ptr<ScreenTimer> m_poll;
    std::unique_ptr<ScreenTimer> m_graceTimer;
    std::unique_ptr<ScreenTimer> m_focusCheck;
    QPointer<BlurOverlay> m_overlay;
    QPointer<WindowLoss> m_windowLoss;
    bool m_lockingDown = false;
    bool m_started = false;
    bool m_armed = false;
    bool m_lifecycleBlurred = false;
    bool m_lossInProgress = false;
    bool m_stopped = false;
    bool m_quiet = false;
    // The loss in progress was taken over, and the student has not clicked its overlay yet.
    bool m_untilClick = false;
    // When the grace period of the loss in progress ends, on the monotonic clock.
    Duration m_graceEnd{0};
};
