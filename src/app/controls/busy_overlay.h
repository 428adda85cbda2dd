#pragma once

#include "utils/worker_thread.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <utility>

class Navigator;
class QWidget;

// While it lives: an in-window modal card with a running bar and a text over the navigator that
// holds context, so that the page beneath takes no input while work runs elsewhere and the window
// keeps drawing and answering. Dismissed by neither click nor Escape; removed when the object
// goes. Without a navigator nothing is shown.
class BusyOverlay final
{
public:
    BusyOverlay(QWidget *context, const QString &text);
    ~BusyOverlay();
    BusyOverlay(const BusyOverlay &) = delete;
    BusyOverlay &operator=(const BusyOverlay &) = delete;

    // The card while it is shown, else null.
    QWidget *card() const { return m_card; }

private:
    QPointer<Navigator> m_navigator;
    QPointer<QWidget> m_card;
};

// Runs work on a worker thread under a BusyOverlay with text over context; gives its result.
// work follows the rules of runOnWorkerThread.
template<typename Work>
auto runWhileBusy(QWidget *context, QString text, Work work) -> QCoro::Task<decltype(work())>
{
    using Result = decltype(work());
    const BusyOverlay busy(context, text);
    QCoro::Task<Result> running = runOnWorkerThread(std::move(work));
    Result result = co_await std::move(running);
    co_return result;
}
