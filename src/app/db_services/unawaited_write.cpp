#include "db_services/unawaited_write.h"

#include "db_services/db_logging.h"

#include "core/running_work.h"

namespace {

QCoro::Task<> logFailure(QCoro::Task<StoreResult> write, QString what, const char *noNeedToWait)
{
    // Its caller went on, but the application still waits for it before it ends: a write of
    // several steps (into a bin, then out of its store) is never cut off between them.
    const RunningWork::Job running = RunningWork::instance().start(what);
    const StoreResult result = co_await std::move(write);
    if (!result) {
        qCWarning(lcDbServices).noquote()
            << "A write not waited for failed:" << what << "-" << result.error
            << "(not waited for:" << noNeedToWait << ")";
    }
}

} // namespace

void writeUnawaited(QCoro::Task<StoreResult> write, QString what, const char *noNeedToWait)
{
    // Runs on by itself until the write ends.
    logFailure(std::move(write), std::move(what), noNeedToWait);
}
