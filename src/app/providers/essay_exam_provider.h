#pragma once

#include "class_services/suspicion.h"
#include "providers/exam_services.h"
#include "providers/focus_loss_record.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ExamDeadline;
class FinishGuard;

// The app-wide state of the essay part of the attempt being taken: its start, duration and end
// (a deadline on the monotonic clock that ends the part whether or not a countdown shows it),
// the one focus-loss record and grace timer the essay pages share, the exit reason of the
// essay report, and the part's finish guard, which every way of finishing passes once.
//
// Each attempt gets a fresh session: beginAttempt() with another exam id, or after the previous
// essay part's finish has started, resets the times, the record, the exit reason and the finish
// guard; for the running attempt it changes nothing. The session watches the application's
// lifecycle, and empties the clipboard on a regain, only while its essay part runs (from
// start() until its finish starts).
//
// One loss is recorded once, however many channels report it (the pages' window events,
// lifecycle and poll, and the session's own lifecycle observer); the grace timer runs from the
// first report. The session's lifecycle observer ends only a loss that it began: one that a page
// records (the loss the overview takes over at the hand-over, until the student's click) is that
// page's to end. When the grace timer expires the exit reason becomes "blur-timeout" and the page
// in front is asked to submit; when the deadline ends, the page in front is told that time is up.
// The page in front is the essay page opened most recently and still open.
class EssayExamProvider final : public QObject, public FocusLossRecord
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EssayExamProvider)

public:
    static constexpr std::chrono::seconds defaultGracePeriod{7};

    explicit EssayExamProvider(QObject *parent = nullptr);
    ~EssayExamProvider() override;

    // The application-wide essay-exam state, created on first use and kept for the
    // application's life.
    static EssayExamProvider &instance();

    // The window, lifecycle, clipboard, timers and monotonic clock (empty members: the
    // application's own), and the local clock of the start time and the report. Takes effect
    // at the next fresh attempt.
    void setServices(ExamServices services, LocalClock now = {});
    // The grace period of a focus loss (7 s; tests shorten it).
    void setBlurGracePeriod(std::chrono::microseconds period) { m_blurGracePeriod = period; }

    // The essay part of examId is shown: a fresh session unless it is the running attempt's.
    void beginAttempt(const QString &examId);
    // The part begins now and lasts duration; a second start of the same attempt does nothing.
    // Emits partStarted() and changed().
    void start(std::chrono::minutes duration);

    QString examId() const { return m_examId; }
    bool started() const { return m_started; }
    // Started and its finish not yet started.
    bool isRunning() const;
    std::optional<DateTime> startTime() const { return m_startTime; }
    std::optional<std::chrono::minutes> duration() const { return m_duration; }
    // The start time plus the duration; none (logged: "Exam has not started, cannot get
    // endTime") before start().
    std::optional<DateTime> endTime() const;
    // The deadline of the running part; null before start().
    const ExamDeadline *deadline() const { return m_deadline; }
    // The finish guard of the current attempt's essay part.
    FinishGuard *finishGuard() const { return m_finish; }

    QString exitReason() const { return m_exitReason; }
    // Time-up and the exit warning: "timeout".
    void setExit();
    // The end of a page's own grace period or of its blur overlay: "blur-timeout".
    void setBlurTimeout();
    // The essay report over the recorded losses since the start, carrying the exit reason;
    // none (logged: "Cannot generate report before exam has started.") before start().
    std::optional<SuspicionReport> generateBlurReport() const;

    const BlurMonitor &blurMonitor() const { return m_blurMonitor; }
    std::chrono::microseconds blurGracePeriod() const { return m_blurGracePeriod; }
    bool isGraceTimerRunning() const;
    bool blurredByLifecycle() const { return m_lifecycleBlurred; }
    bool faceMonitoring() const { return false; }

    // FocusLossRecord: a loss began (recorded once while it lasts), a loss of the objective part
    // goes on here, the loss ended.
    void onBlur() override;
    void onLossTakenOver() override;
    void onFocus() override;

    // What the page in front does on the session's grace expiry and at the end of the time.
    struct FrontPage
    {
        std::function<void()> forceSubmit;
        std::function<void()> timeUp;
    };
    // page comes in front (until it closes or another page comes in front of it).
    void setFront(QObject *page, FrontPage callbacks);
    // page leaves; the page below it, if any, is in front again.
    void clearFront(const QObject *page);
    bool hasForceSubmit() const;
    bool isInFront(const QObject *page) const;

    // The application closes: the lifecycle is no longer watched and the timers stop.
    void dispose();

Q_SIGNALS:
    // start() has set the start time and the duration.
    void partStarted();
    void changed();

private:
    struct Front
    {
        QPointer<QObject> page;
        FrontPage callbacks;
    };

    void reset();
    void beginLoss(bool wentOn);
    void triggerForceSubmit();
    void keepReportSoFar();
    void deadlineEnded();
    void finishStarted();
    void watchLifecycle(bool on);
    void onLifecycleChanged(int state);
    const Front *front() const;

    ExamServices m_configured;
    ExamServices m_services;
    LocalClock m_now;
    QString m_examId;
    bool m_hasAttempt = false;
    bool m_started = false;
    std::optional<DateTime> m_startTime;
    std::optional<std::chrono::minutes> m_duration;
    QString m_exitReason = QStringLiteral("manual");
    BlurMonitor m_blurMonitor;
    std::chrono::microseconds m_blurGracePeriod = defaultGracePeriod;
    std::unique_ptr<ScreenTimer> m_blurTimer;
    // Keeps a loss that goes on with the attempt, at the keeper's pace.
    std::unique_ptr<ScreenTimer> m_lossKeep;
    bool m_lifecycleBlurred = false;
    // The loss in progress was begun by the session's own lifecycle observer.
    bool m_lifecycleBeganLoss = false;
    QMetaObject::Connection m_lifecycleConnection;
    ExamDeadline *m_deadline = nullptr;
    FinishGuard *m_finish = nullptr;
    std::vector<Front> m_fronts;
};
