#include "providers/essay_exam_provider.h"

#include "providers/answer_draft.h"
#include "providers/exam_deadline.h"
#include "providers/finish_guard.h"

#include "services/attempt_keeper.h"

#include "ui/app_lifecycle.h"
#include "ui/clipboard.h"

#include <QCoreApplication>

using namespace std::chrono;

static_assert(AttemptKeeper::runningLossPace == DraftSchedule::quietPeriod,
              "a loss that goes on is kept as often as typed text once the typing pauses");

EssayExamProvider::EssayExamProvider(QObject *parent)
    : QObject(parent)
    , m_now(localNow)
{
    m_finish = new FinishGuard(QStringLiteral("essay"), this);
    connect(m_finish, &FinishGuard::passed, this, &EssayExamProvider::finishStarted);
}

EssayExamProvider::~EssayExamProvider()
{
    watchLifecycle(false);
}

EssayExamProvider &EssayExamProvider::instance()
{
    static EssayExamProvider *provider = new EssayExamProvider(qApp);
    return *provider;
}

void EssayExamProvider::setServices(ExamServices services, LocalClock now)
{
    m_configured = std::move(services);
    m_now = now ? std::move(now) : LocalClock(localNow);
}

void EssayExamProvider::beginAttempt(const QString &examId)
{
    if (m_hasAttempt && examId == m_examId && !m_finish->isPassed()) {
        return; // the running attempt
    }
    reset();
    m_hasAttempt = true;
    m_examId = examId;
    qCInfo(lcExamPages).noquote() << "Essay session for" << examId;
}

void EssayExamProvider::reset()
{
    watchLifecycle(false);
    m_services = m_configured.resolved();
    m_blurTimer = m_services.timers([this] { triggerForceSubmit(); });
    m_lossKeep = m_services.timers([this] { keepReportSoFar(); });
    m_blurMonitor = BlurMonitor(m_now, m_services.clock);
    m_started = false;
    m_startTime.reset();
    m_duration.reset();
    m_exitReason = QStringLiteral("manual");
    m_lifecycleBlurred = false;
    m_lifecycleBeganLoss = false;
    delete m_deadline;
    m_deadline = nullptr;
    // Pages of an earlier attempt may still hold the old guard until they close.
    m_finish->disconnect(this);
    m_finish->deleteLater();
    m_finish = new FinishGuard(QStringLiteral("essay"), this);
    connect(m_finish, &FinishGuard::passed, this, &EssayExamProvider::finishStarted);
}

void EssayExamProvider::start(minutes duration)
{
    if (!m_hasAttempt) {
        beginAttempt(QString());
    }
    if (m_started) {
        return;
    }
    m_started = true;
    m_startTime = m_now();
    m_duration = duration;
    m_deadline = new ExamDeadline(duration, m_services, this);
    connect(m_deadline, &ExamDeadline::ended, this, &EssayExamProvider::deadlineEnded);
    watchLifecycle(true);
    qCInfo(lcExamPages).noquote() << "Essay part of" << m_examId << "started at"
                                  << m_startTime->toIso8601() << "for" << duration.count()
                                  << "minutes";
    if (m_blurMonitor.hasLossInProgress()) {
        // Taken over from the objective part as the overview opened, a moment before this
        // start: it travels with the stored attempt from now, not only from its end.
        keepReportSoFar();
    }
    Q_EMIT partStarted();
    Q_EMIT changed();
}

bool EssayExamProvider::isRunning() const
{
    return m_started && !m_finish->isPassed();
}

std::optional<DateTime> EssayExamProvider::endTime() const
{
    if (!m_startTime || !m_duration) {
        qCWarning(lcExamPages) << "Exam has not started, cannot get endTime";
        return std::nullopt;
    }
    return m_startTime->addSecs(duration_cast<seconds>(*m_duration).count());
}

void EssayExamProvider::setExit()
{
    m_exitReason = QStringLiteral("timeout");
}

void EssayExamProvider::setBlurTimeout()
{
    m_exitReason = QStringLiteral("blur-timeout");
}

std::optional<SuspicionReport> EssayExamProvider::generateBlurReport() const
{
    if (!m_startTime) {
        qCWarning(lcExamPages) << "Cannot generate report before exam has started.";
        return std::nullopt;
    }
    // A loss still in progress ends with the part: it counts with its length up to now.
    return AttemptKeeper::endingReport(m_blurMonitor, *m_startTime, m_now, m_exitReason);
}

bool EssayExamProvider::isGraceTimerRunning() const
{
    return m_blurTimer && m_blurTimer->isActive();
}

void EssayExamProvider::onBlur()
{
    beginLoss(false);
}

void EssayExamProvider::onLossTakenOver()
{
    beginLoss(true);
}

void EssayExamProvider::beginLoss(bool wentOn)
{
    if (!m_blurTimer) {
        reset(); // a loss before any attempt: recorded all the same
    }
    if (m_finish->isPassed()) {
        return;
    }
    if (m_blurMonitor.hasLossInProgress()) {
        qCDebug(lcExamPages) << "Essay session: the loss in progress is already recorded";
        return;
    }
    m_blurMonitor.onBlur(wentOn);
    keepReportSoFar();
    m_blurTimer->start(ceil<milliseconds>(m_blurGracePeriod), false);
    qCInfo(lcExamPages) << "Essay session: focus lost; grace timer started";
}

void EssayExamProvider::onFocus()
{
    m_lifecycleBeganLoss = false;
    const bool ended = m_blurMonitor.hasLossInProgress();
    m_blurMonitor.onFocus();
    if (ended) {
        keepReportSoFar();
    }
    if (m_blurTimer) {
        m_blurTimer->stop();
    }
    if (isRunning() && m_services.clipboard) {
        m_services.clipboard->clear();
    }
}

void EssayExamProvider::keepReportSoFar()
{
    // The losses so far travel with the stored attempt, so that an attempt recovered after a
    // crash still carries them, a loss in progress with its length so far, kept again while it
    // goes on; the finish writes the final report.
    if (m_lossKeep) {
        if (!isRunning() || !m_blurMonitor.hasLossInProgress()) {
            m_lossKeep->stop();
        } else if (!m_lossKeep->isActive()) {
            m_lossKeep->start(AttemptKeeper::runningLossPace, true);
        }
    }
    if (!isRunning() || !m_startTime) {
        return;
    }
    AttemptKeeper::instance().keepEssayReport(
        m_examId, AttemptKeeper::reportSoFar(m_blurMonitor, *m_startTime, m_now, m_exitReason));
}

void EssayExamProvider::triggerForceSubmit()
{
    if (m_finish->isPassed()) {
        return;
    }
    qCInfo(lcExamPages) << "⏰ Essay session: blur grace period over";
    m_exitReason = QStringLiteral("blur-timeout");
    if (const Front *page = front(); page && page->callbacks.forceSubmit) {
        page->callbacks.forceSubmit();
    }
}

void EssayExamProvider::deadlineEnded()
{
    if (m_finish->isPassed()) {
        return;
    }
    qCInfo(lcExamPages) << "⏰ Essay session: time is up";
    if (const Front *page = front(); page && page->callbacks.timeUp) {
        page->callbacks.timeUp();
    }
}

void EssayExamProvider::finishStarted()
{
    watchLifecycle(false);
    if (m_blurTimer) {
        m_blurTimer->stop();
    }
    if (m_lossKeep) {
        m_lossKeep->stop();
    }
    qCInfo(lcExamPages).noquote() << "Essay part of" << m_examId << "is finishing by"
                                  << m_finish->passedBy();
}

void EssayExamProvider::watchLifecycle(bool on)
{
    QObject::disconnect(m_lifecycleConnection);
    m_lifecycleConnection = {};
    if (on && m_services.lifecycle) {
        m_lifecycleConnection =
            connect(m_services.lifecycle, &AppLifecycle::stateChanged, this,
                    [this](AppLifecycle::State state) { onLifecycleChanged(int(state)); });
    }
}

void EssayExamProvider::onLifecycleChanged(int value)
{
    const auto state = AppLifecycle::State(value);
    qCInfo(lcExamPages) << "Essay session: lifecycle" << state;
    switch (state) {
    case AppLifecycle::State::Hidden:
    case AppLifecycle::State::Inactive:
    case AppLifecycle::State::Paused:
        if (!m_lifecycleBlurred) {
            m_lifecycleBlurred = true;
            const bool recorded = m_blurMonitor.hasLossInProgress();
            onBlur();
            m_lifecycleBeganLoss = !recorded && m_blurMonitor.hasLossInProgress();
        }
        break;
    case AppLifecycle::State::Resumed:
        if (m_lifecycleBlurred) {
            m_lifecycleBlurred = false;
            if (m_lifecycleBeganLoss) {
                onFocus();
            } else if (m_blurMonitor.hasLossInProgress()) {
                qCInfo(lcExamPages) << "Essay session: the loss in progress is the exam page's"
                                    << "to end";
            }
        }
        break;
    case AppLifecycle::State::Detached:
        break;
    }
}

void EssayExamProvider::setFront(QObject *page, FrontPage callbacks)
{
    clearFront(page);
    m_fronts.push_back(Front{page, std::move(callbacks)});
}

void EssayExamProvider::clearFront(const QObject *page)
{
    std::erase_if(m_fronts,
                  [page](const Front &entry) { return !entry.page || entry.page == page; });
}

const EssayExamProvider::Front *EssayExamProvider::front() const
{
    for (auto it = m_fronts.rbegin(); it != m_fronts.rend(); ++it) {
        if (it->page) {
            return &*it;
        }
    }
    return nullptr;
}

bool EssayExamProvider::hasForceSubmit() const
{
    const Front *page = front();
    return page && page->callbacks.forceSubmit;
}

bool EssayExamProvider::isInFront(const QObject *page) const
{
    const Front *entry = front();
    return entry && entry->page == page;
}

void EssayExamProvider::dispose()
{
    qCInfo(lcExamPages) << "Disposing EssayExamProvider";
    watchLifecycle(false);
    if (m_blurTimer) {
        m_blurTimer->stop();
    }
    if (m_lossKeep) {
        m_lossKeep->stop();
    }
    delete m_deadline;
    m_deadline = nullptr;
}
