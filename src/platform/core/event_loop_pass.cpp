#include "core/event_loop_pass.h"

#include "core/timed_latch.h"

#include <chrono>

QCoro::Task<> afterSocketsServed()
{
    // A timer due at once may still run in the pass that is under way, before the event loop
    // has looked at its sockets again; the wait resumes through a posted event, at the start of
    // a later pass. A second timer, started from there, runs after that pass's sockets.
    for (int i = 0; i < 2; ++i) {
        TimedLatch pass(std::chrono::milliseconds(0));
        QCoro::Task<bool> passed = pass.wait();
        co_await passed;
    }
}
