#pragma once

class WindowManager;

// The exam window's lock-down and its release, over the window manager: one window call after
// the other, in this order. The calls of our window managers take effect before they return, so
// each sequence has finished when the function returns. A null window manager is logged and
// nothing is done.
namespace ExamWindowLock {

// Which release: the exam pages' six calls, or the essay answer editor's seven (movable on).
enum class Release { Page, Editor };

// Full screen on; resizable off; closable off; minimizable off; always on top on.
void lockDown(WindowManager *window);

// Resizable on; (the editor: movable on;) title bar normal with its window buttons; closable
// on; full screen off; minimizable on; always on top off.
void release(WindowManager *window, Release which = Release::Page);

} // namespace ExamWindowLock
