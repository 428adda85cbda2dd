#pragma once

#include "local_store/store_result.h"

#include <QCoro/QCoroTask>
#include <QString>

// The one way to start a store write and not wait for it. The store has the change in memory as
// soon as the write is started, applies its writes in the order they were started, and undoes a
// write that fails on the disk (logging it and emitting writeFailed); this adds a log line that
// says which write it was and why its caller went on without it. The application does wait for
// it before it ends (RunningWork), should the window be closed meanwhile.
//
// what names the write ("autosave of exam-1"); noNeedToWait says in a few words why the caller
// need not wait for it (for example "a later autosave replaces it"). Every call site states it,
// so each write left unawaited can be found and read as a decision.
void writeUnawaited(QCoro::Task<StoreResult> write, QString what, const char *noNeedToWait);
