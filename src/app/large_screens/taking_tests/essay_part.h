#pragma once

#include "large_screens/taking_tests/exam_window_lock.h"
#include "large_screens/taking_tests/focus_loss_guard.h"
#include "providers/exam_services.h"
#include "providers/live_formatting.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class EssayExamProvider;
class QWidget;

// What the essay pages work with besides the exam id: the exam services, the local clock of
// the submission time, how the attempt is sent, the essay session and the answer editor's
// live-formatting timer. Empty members take the application's own.
struct EssaySetup
{
    ExamServices services;
    LocalClock now;
    SubmitAttempt submit;
    EssayExamProvider *session = nullptr;
    OneShotTimerFactory formatTimers;

    EssaySetup resolved() const;
};

// Makes page the session's front page: the end of a grace period reaches it as
// forceSubmit("grace expiry") and the time limit as endDueToTime, both only while page exists;
// and starts a focus-loss guard of kind over page whose overlay forces "blur overlay" and whose
// refused close of the window opens exitWarning. The guard is page's child.
FocusLossGuard *attachEssayFront(QWidget *page, ExamPageKind kind, const EssaySetup &setup,
                                 std::function<void(const QString &reason)> forceSubmit,
                                 std::function<void()> endDueToTime,
                                 std::function<void()> exitWarning);

// The essay part's exit warning over page, "Exiting will submit this test immediately " with
// "Cancel" and "Yes" (true); a tap outside it does not close it.
QCoro::Task<std::optional<bool>> showEssayExitWarning(QWidget *page);

// How the essay part ends: "Submit Essay" after its confirmation, or by force (time-up, the exit
// warning, the end of a grace period).
enum class EssayFinish { Manual, Forced };

inline constexpr std::chrono::milliseconds kManualFailureSnackBar{5000};
inline constexpr std::chrono::milliseconds kForcedFailureSnackBar{3000};
inline constexpr std::chrono::milliseconds kForcedFailurePause{1000};

// What the student is told when the in-progress record of the exam is gone at the submission:
// nothing is sent then.
QString essayAnswersMissingText();

// Sends the attempt's essay part from page, which has passed the session's finish guard. Reads
// the latest record from the attempt keeper, takes the essay text kept as typed since a Save as
// its answers, writes the session's essay report, no face report and the submission time into
// it, and has the keeper send and file it (setBusy covers the page meanwhile). A page gone by
// then does nothing more (the keeper files all the same). Afterwards the window is released and:
//  - success: the record is filed in "takenexams" and leaves the in-progress store; a manual
//    finish puts the result page in the page's place, a forced one leaves the first screen and
//    the result page;
//  - failure: the message shows (manual: 5 s with "OK", which shows the result page afresh;
//    forced: 3 s, the result page 1 s later) and the record stays in the in-progress store; a
//    manual finish leaves the result page as the only screen, a forced one the first screen and
//    the result page; the result page says that the attempt is not sent yet, unless the server
//    holds it already (the finished record stays in progress, with the message as its error);
//  - no in-progress record: nothing is sent or filed; essayAnswersMissingText() shows and the
//    first screen is left (the sign-in gate when the page was the only screen).
QCoro::Task<> submitEssayPart(QWidget *page, QString examId, EssayFinish how, EssaySetup setup,
                              ExamWindowLock::Release release, std::function<void(bool)> setBusy);
