/*
 * Checks that a coroutine waiting on a TimedLatch resumes exactly once, with true when the latch
 * was opened and false when the limit ran out first. waitOnce owns the latch in its own coroutine
 * frame, lets the caller arrange the opening, and records the outcome and the number of
 * resumptions. spin then drives the Qt event loop, without which neither timers nor queued calls
 * would be delivered.
 */
#include "core/timed_latch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Waits on a latch of its own frame and counts how often it came back.
QCoro::Task<> waitOnce(std::chrono::milliseconds limit, std::function<void(TimedLatch &)> arm,
                       std::optional<bool> *outcome, int *resumed)
{
    TimedLatch latch(limit);
    arm(latch);
    const bool opened = co_await latch.wait();
    ++*resumed;
    *outcome = opened;
}

// Runs for the whole span even if the wait ends early, so that a second, unwanted resumption would
// still have time to show up.
void spin(std::chrono::milliseconds span)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

TEST(TimedLatch, EndsOnceAtTheFirstOfOpeningAndTheLimit)
{
    struct Row
    {
        const char *name;
        std::chrono::milliseconds limit;
        int openAfterMs; // -1: nobody opens it
        bool opened;
    };
    // In the second row the latch is gone after about 30 ms; it is the context object of the
    // single-shot timer, so the opening due at 500 ms is dropped with it.
    const Row rows[] = {
        {"opened before the limit", 2000ms, 10, true},
        {"the limit before opening", 30ms, 500, false},
        {"never opened", 30ms, -1, false},
    };
    for (const Row &row : rows) {
        std::optional<bool> outcome;
        int resumed = 0;
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<> task = waitOnce(
            row.limit,
            [&row](TimedLatch &latch) {
                if (row.openAfterMs >= 0) {
                    QTimer::singleShot(row.openAfterMs, &latch, &TimedLatch::open);
                }
            },
            &outcome, &resumed);
        // Longer than the latest opening at 500 ms, shorter than the 2000 ms limit of the first
        // row.
        spin(700ms);
        ASSERT_TRUE(outcome.has_value()) << row.name;
        EXPECT_EQ(*outcome, row.opened) << row.name;
        EXPECT_EQ(resumed, 1) << row.name;
    }
}

TEST(TimedLatch, AnOpeningAndATimeOutInOnePassOfTheEventLoopResumeOnce)
{
    // The thread sleeps past the limit while the opening is queued: both are handled in the
    // same pass, which resumed QCoro's awaited time-outs twice.
    for (int round = 0; round < 3; ++round) {
        std::optional<bool> outcome;
        int resumed = 0;
        QCoro::Task<> task = waitOnce(
            20ms,
            [](TimedLatch &latch) {
                QMetaObject::invokeMethod(&latch, &TimedLatch::open, Qt::QueuedConnection);
            },
            &outcome, &resumed);
        // Blocks without running events, so the 20 ms limit has passed before the queued opening
        // is handled. Either may win, hence only the count is checked.
        std::this_thread::sleep_for(60ms);
        spin(100ms);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(resumed, 1);
    }
}

TEST(TimedLatch, WithoutALimitOnlyOpeningEndsIt)
{
    std::optional<bool> open;
    int ends = 0;
    // The lambda captures nothing: a coroutine's parameters are copied into its frame, while
    // captures would live in the lambda object.
    auto waitUnlimited = [](std::optional<bool> *out, int *count,
                            TimedLatch **handle) -> QCoro::Task<> {
        TimedLatch latch;
        *handle = &latch;
        const bool opened = co_await latch.wait();
        *handle = nullptr;
        ++*count;
        *out = opened;
    };
    TimedLatch *pending = nullptr;
    QCoro::Task<> waiting = waitUnlimited(&open, &ends, &pending);
    spin(100ms);
    EXPECT_FALSE(open.has_value());
    // The pointer leads into the suspended coroutine's frame and is valid only while the wait
    // lasts.
    ASSERT_NE(pending, nullptr);
    pending->open();
    EXPECT_FALSE(open.has_value()) << "resumed on a later turn, not inside open()";
    spin(50ms);
    ASSERT_TRUE(open.has_value());
    EXPECT_TRUE(*open);
    EXPECT_EQ(ends, 1);
}

} // namespace
