#pragma once

#include "class_services/time_values.h"

#include <QObject>

class FocusLossRecord;
class WindowManager;

// The exam window's lock-down and its release, over the window manager: one window call after
// the other, in this order. The calls of our window managers take effect before they return, so
// each sequence has finished when the function returns. A null window manager is logged and
// nothing is done.
namespace ExamWindowLock {

// Which release: the exam pages' six calls, or the essay answer editor's seven (movable on).
enum class Release { Page, Editor };

// Full screen on; resizable off; closable off; minimizable off; always on top on. From then on
// a paste takes only what the application itself put on the clipboard (PasteGuard).
void lockDown(WindowManager *window);

// Resizable on; (the editor: movable on;) title bar normal with its window buttons; closable
// on; full screen off; minimizable on; always on top off. Pastes take any program's text again.
void release(WindowManager *window, Release which = Release::Page);

} // namespace ExamWindowLock

// A loss of the locked window's focus, kept with the window rather than with the exam page that
// saw it begin: a page shown while it goes on (the answer editor opened over the overview, the
// overview again when the editor closes, the essay part after the hand-over) takes it over, with
// its overlay and the end of its grace period. It ends when a page sees the focus come back, or
// with the last exam page: a release of the window alone (the hand-over's) does not end it.
class WindowLoss final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowLoss)

public:
    // The window's loss record, made with its first loss and kept for the window's life; null
    // without a window.
    static WindowLoss *of(WindowManager *window);

    // A loss began, or goes on, counted in record; its grace period ends at graceEnd (on the
    // exam services' monotonic clock).
    void begin(const FocusLossRecord *record, Duration graceEnd);
    void end();
    // An exam page's watch began or ended; the loss ends with the last one.
    void pageOpened();
    void pageClosed();

    bool isInProgress() const { return m_inProgress; }
    // Where the loss in progress is counted; compared only, never called.
    const FocusLossRecord *record() const { return m_record; }
    Duration graceEnd() const { return m_graceEnd; }

private:
    explicit WindowLoss(WindowManager *window);

    int m_pages = 0;
    bool m_inProgress = false;
    const FocusLossRecord *m_record = nullptr;
    Duration m_graceEnd{0};
};
