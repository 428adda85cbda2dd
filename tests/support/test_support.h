#pragma once

#include <gtest/gtest.h>

// Whether a test that cannot find what the test command sets up (the local backend, a private
// keyring) must fail instead of skipping: in CI, and under scripts/test, which sets
// TUNDRO_TEST_NO_SKIP. Only a run by hand may skip.
bool skippingIsFailure();

// Fails the current test when skipping is a failure, else skips it, with the reason given.
#define TUNDRO_SKIP_OR_FAIL(reason)                                                                \
    do {                                                                                           \
        if (skippingIsFailure()) {                                                                 \
            FAIL() << (reason);                                                                    \
        }                                                                                          \
        GTEST_SKIP() << (reason);                                                                  \
    } while (false)
