#include "large_screens/taking_tests/essay_part.h"

#include "class_services/essay_drafts.h"
#include "constants/colors.h"
#include "controls/dialog_card.h"
#include "large_screens/taking_tests/submit_large.h"
#include "providers/essay_exam_provider.h"
#include "routes.h"
#include "services/attempt_keeper.h"
#include "supabase_service/exam_operations.h"

#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "window/window_manager.h"

#include <QPointer>

QString essayAnswersMissingText()
{
    return QStringLiteral("Nothing was sent: the answers of this exam are no longer saved on this "
                          "computer.");
}

EssaySetup EssaySetup::resolved() const
{
    EssaySetup setup = *this;
    setup.services = services.resolved();
    if (!setup.now) {
        setup.now = localNow;
    }
    if (!setup.submit) {
        setup.submit = submitTakenExam;
    }
    if (!setup.session) {
        setup.session = &EssayExamProvider::instance();
    }
    return setup;
}

namespace {

// Every route but the first and the top goes; the result page is pushed first so that nothing
// below it shows meanwhile. With onlyRoute the first screen goes too.
void showResult(Navigator *navigator, const TakenExam &attempt, bool onlyRoute,
                SubmitLarge::Delivery delivery = SubmitLarge::Delivery::Sent)
{
    auto *result = new SubmitLarge(attempt, delivery);
    navigator->push(result);
    const QList<QWidget *> routes = navigator->routeWidgets();
    for (int i = routes.size() - 2; i >= (onlyRoute ? 0 : 1); --i) {
        navigator->removeRoute(routes.at(i));
    }
}

void showFailure(Navigator *navigator, const QString &message, const TakenExam &attempt,
                 EssayFinish how, SubmitLarge::Delivery delivery, WindowManager *window)
{
    SnackBarHost *host = navigator->snackBarHost();
    if (!host) {
        return;
    }
    SnackBar bar;
    bar.message = message;
    bar.background = Colors::secondary;
    bar.textColor = Colors::white;
    if (how == EssayFinish::Manual) {
        bar.duration = kManualFailureSnackBar;
        bar.actionLabel = QStringLiteral("OK");
        bar.actionColor = Colors::white;
        QPointer<Navigator> nav(navigator);
        QPointer<WindowManager> lock(window);
        bar.onAction = [nav, attempt, delivery, lock] {
            ExamWindowLock::release(lock);
            if (nav && qobject_cast<SubmitLarge *>(nav->currentWidget())) {
                nav->pushReplacement(new SubmitLarge(attempt, delivery));
            }
        };
    } else {
        bar.duration = kForcedFailureSnackBar;
    }
    host->showSnackBar(bar);
}

// The in-progress record is gone: nothing is sent and nothing is filed. The student is told, and
// the exam's pages make way for the first screen (the sign-in gate when the page is the only
// screen).
void tellNothingSent(Navigator *navigator)
{
    if (SnackBarHost *host = navigator->snackBarHost()) {
        SnackBar bar;
        bar.message = essayAnswersMissingText();
        bar.background = Colors::secondary;
        bar.textColor = Colors::white;
        bar.actionLabel = QStringLiteral("OK");
        bar.actionColor = Colors::white;
        bar.duration = kManualFailureSnackBar * 2;
        host->showSnackBar(bar);
    }
    const QList<QWidget *> routes = navigator->routeWidgets();
    if (routes.size() <= 1) {
        navigator->pushReplacementNamed(Routes::signInGate);
        return;
    }
    for (qsizetype i = routes.size() - 1; i >= 1; --i) {
        navigator->removeRoute(routes.at(i));
    }
}

// Keeps a timer as long as its parent.
class TimerHolder final : public QObject
{
public:
    using QObject::QObject;
    std::unique_ptr<ScreenTimer> timer;
};

} // namespace

QCoro::Task<> submitEssayPart(QWidget *page, QString examId, EssayFinish how, EssaySetup setup,
                              ExamWindowLock::Release release, std::function<void(bool)> setBusy)
{
    QPointer<QWidget> self(page);
    setBusy(true);
    std::optional<TakenExam> stored = AttemptKeeper::instance().attempt(examId);
    if (!stored) {
        // An attempt holding nothing but the exam id would be sent and filed as the student's:
        // nothing goes, and whatever else is kept stays as it is.
        qCWarning(lcExamPages).noquote()
            << "🚨 The in-progress record of" << examId << "is gone; nothing is sent";
        ExamWindowLock::release(setup.services.window, release);
        setBusy(false);
        if (Navigator *navigator = Navigator::of(self)) {
            tellNothingSent(navigator);
        }
        co_return;
    }
    TakenExam attempt = std::move(*stored);
    // Text typed after a Save and kept is sent, and counted on the result page, as answered.
    answerEssayDrafts(attempt);
    attempt.essaySuspicion = setup.session->generateBlurReport();
    attempt.essayFaceSuspicion.reset();
    attempt.submittedAt = setup.now();
    qCInfo(lcExamPages).noquote() << "Submitting" << examId << "with its essay part ("
                                  << (how == EssayFinish::Manual ? "manual" : "forced") << ")";
    // Sent and filed by the keeper, in this student's stores, whatever becomes of the page.
    auto sending = AttemptKeeper::instance().send(attempt, setup.submit, setup.now);
    const OperationResult<> result = co_await std::move(sending);
    if (!self || !Navigator::isOpen(self)) {
        qCInfo(lcExamPages).noquote() << "Submission of" << examId << "ended after the page closed";
        co_return;
    }
    ExamWindowLock::release(setup.services.window, release);
    setBusy(false);
    Navigator *navigator = Navigator::of(self);
    if (result.success) {
        qCInfo(lcExamPages).noquote() << "✅ Submission of" << examId << "succeeded";
        if (!navigator) {
            co_return;
        }
        if (how == EssayFinish::Manual) {
            navigator->replaceRoute(self, new SubmitLarge(attempt));
        } else {
            showResult(navigator, attempt, false);
        }
        co_return;
    }
    qCWarning(lcExamPages).noquote() << "🚨 Submission of" << examId << "failed:" << result.message;
    const SubmitLarge::Delivery delivery =
        attemptIsOnServer(result) ? SubmitLarge::Delivery::Sent : SubmitLarge::Delivery::NotSent;
    if (!navigator) {
        co_return;
    }
    showFailure(navigator, result.message, attempt, how, delivery, setup.services.window);
    if (how == EssayFinish::Manual) {
        showResult(navigator, attempt, true, delivery);
        co_return;
    }
    // The result page follows the message after a pause, unless the page has gone meanwhile;
    // the pause's timer goes with the page.
    auto *pause = new TimerHolder(self);
    QPointer<Navigator> nav(navigator);
    pause->timer = setup.services.timers([self, nav, attempt, delivery] {
        if (self && nav && Navigator::isOpen(self)) {
            showResult(nav, attempt, false, delivery);
        }
    });
    pause->timer->start(kForcedFailurePause, false);
}

FocusLossGuard *attachEssayFront(QWidget *page, ExamPageKind kind, const EssaySetup &setup,
                                 std::function<void(const QString &reason)> forceSubmit,
                                 std::function<void()> endDueToTime,
                                 std::function<void()> exitWarning)
{
    EssayExamProvider *session = setup.session;
    const QPointer<QWidget> alive(page);
    session->setFront(
        page, EssayExamProvider::FrontPage{[alive, forceSubmit] {
                                               if (alive) {
                                                   forceSubmit(QStringLiteral("grace expiry"));
                                               }
                                           },
                                           [alive, endDueToTime] {
                                               if (alive) {
                                                   endDueToTime();
                                               }
                                           }});
    FocusLossGuard::Setup guard;
    guard.kind = kind;
    guard.record = session;
    guard.finish = session->finishGuard();
    guard.forceSubmit = [forceSubmit] {
        forceSubmit(QStringLiteral("blur overlay"));
    };
    guard.exitWarning = [alive, exitWarning] {
        if (alive) {
            exitWarning();
        }
    };
    guard.gracePeriod = session->blurGracePeriod();
    auto *focusGuard = new FocusLossGuard(page, guard, setup.services);
    focusGuard->start();
    return focusGuard;
}

QCoro::Task<std::optional<bool>> showEssayExitWarning(QWidget *page)
{
    QCoro::Task<std::optional<bool>> asked = showConfirmDialog(
        page, QString(), QStringLiteral("Exiting will submit this test immediately "),
        QStringLiteral("Cancel"), QStringLiteral("Yes"), false);
    const std::optional<bool> answer = co_await std::move(asked);
    co_return answer;
}
