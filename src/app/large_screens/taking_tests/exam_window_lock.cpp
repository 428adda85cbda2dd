#include "large_screens/taking_tests/exam_window_lock.h"

#include "providers/exam_services.h"

#include "ui/paste_guard.h"
#include "window/window_manager.h"

namespace ExamWindowLock {

void lockDown(WindowManager *window)
{
    if (!window) {
        qCWarning(lcExamPages) << "Lock-down skipped: no window manager";
        return;
    }
    window->setFullScreen(true);
    window->setResizable(false);
    window->setClosable(false);
    window->setMinimizable(false);
    window->setAlwaysOnTop(true);
    // Nothing that another program put on the clipboard reaches an answer.
    PasteGuard::setOutsideDataRefused(true);
    qCInfo(lcExamPages) << "Exam window locked down";
}

void release(WindowManager *window, Release which)
{
    if (!window) {
        qCWarning(lcExamPages) << "Release skipped: no window manager";
        return;
    }
    window->setResizable(true);
    if (which == Release::Editor) {
        window->setMovable(true);
    }
    window->setTitleBarStyle(WindowManager::TitleBarStyle::Normal, true);
    window->setClosable(true);
    window->setFullScreen(false);
    window->setMinimizable(true);
    window->setAlwaysOnTop(false);
    PasteGuard::setOutsideDataRefused(false);
    qCInfo(lcExamPages) << "Exam window released";
}

} // namespace ExamWindowLock

WindowLoss::WindowLoss(WindowManager *window)
    : QObject(window)
{}

WindowLoss *WindowLoss::of(WindowManager *window)
{
    if (!window) {
        return nullptr;
    }
    if (auto *loss = window->findChild<WindowLoss *>(QString(), Qt::FindDirectChildrenOnly)) {
        return loss;
    }
    return new WindowLoss(window);
}

void WindowLoss::begin(const FocusLossRecord *record, Duration graceEnd)
{
    m_inProgress = true;
    m_record = record;
    m_graceEnd = graceEnd;
}

void WindowLoss::pageOpened()
{
    ++m_pages;
}

void WindowLoss::pageClosed()
{
    if (--m_pages <= 0) {
        m_pages = 0;
        // The attempt's pages are gone (the result page, the dashboard): nothing goes on.
        end();
    }
}

void WindowLoss::end()
{
    m_inProgress = false;
    m_record = nullptr;
}
