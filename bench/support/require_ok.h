#pragma once

#include "local_store/store_result.h"

#include <QtGlobal>

// A benchmark's set-up that did not store what it measures has nothing to measure: stop there.
inline void requireOk(const StoreResult &result)
{
    if (!result.ok()) {
        qFatal("benchmark set-up: %s", qPrintable(result.error));
    }
}
