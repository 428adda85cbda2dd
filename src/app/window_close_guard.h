#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

class Navigator;
class WindowManager;

// Stands between a request to close the window (its close button, Alt+F4) and the end of the
// application, so that closing the window never drops what a page holds or cuts off work half
// done. First every open page is left as its back arrow leaves it (Navigator::mayCloseWindow):
// a page that asks before discarding edits asks the same, and "Cancel" (or "Stay") keeps the
// window open with the edits; a page whose back arrow keeps its edits stores them. Then the work
// that must run to its end (RunningWork: uploads, submissions, marking saves, store writes) is
// waited for under "Finishing…", and last the window closes. A locked exam window refuses the
// request before it gets here. A second request while one is handled changes nothing.
class WindowCloseGuard final : public QObject
{
    Q_DISABLE_COPY_MOVE(WindowCloseGuard)

public:
    static inline const QString finishingText = QStringLiteral("Finishing\u2026");

    WindowCloseGuard(Navigator *navigator, WindowManager *window, QObject *parent = nullptr);
    ~WindowCloseGuard() override;

private:
    QCoro::Task<> closeWhenReady();

    QPointer<Navigator> m_navigator;
    QPointer<WindowManager> m_window;
    bool m_closing = false;
};
