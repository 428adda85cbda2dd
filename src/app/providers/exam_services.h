#pragma once

#include "class_services/suspicion.h"
#include "class_services/taken_exam.h"
#include "supabase_service/operation_result.h"
#include "utils/screen_timer.h"

#include <QLoggingCategory>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class AppLifecycle;
class Clipboard;
class WindowManager;

Q_DECLARE_LOGGING_CATEGORY(lcExamPages)

// What the exam pages work with. Empty members take the application's own: the window manager,
// lifecycle and clipboard of the service registry, the event loop's timers and monotonicNow
// (the time limits of an attempt never run on the device's wall clock).
// Tests pass fakes and stepped timers.
struct ExamServices
{
    WindowManager *window = nullptr;
    AppLifecycle *lifecycle = nullptr;
    Clipboard *clipboard = nullptr;
    ScreenTimerFactory timers;
    MonotonicClock clock;

    // A copy with every empty member filled in (a service missing from the registry stays
    // empty).
    ExamServices resolved() const;
};

// How an attempt is sent (submitTakenExam in the application; tests pass a fake).
using SubmitAttempt = std::function<QCoro::Task<OperationResult<>>(TakenExam)>;
