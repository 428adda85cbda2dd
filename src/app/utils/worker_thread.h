#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <utility>

// Runs work on a worker thread of pool and gives its result back on the awaiting thread, whose
// event loop runs meanwhile (a large document is read while the window keeps drawing and
// answering). work must share nothing with the caller (capture by value what it reads) and must
// not throw.
template<typename Work>
auto runOnWorkerThread(Work work, QThreadPool *pool = QThreadPool::globalInstance())
    -> QCoro::Task<decltype(work())>
{
    using Result = decltype(work());
    auto result = std::make_shared<std::optional<Result>>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    pool->start([work = std::move(work), result, promise]() mutable {
        result->emplace(work());
        promise->finish();
    });
    co_await done;
    co_return std::move(**result);
}
