#include "ui/font_config_reading.h"

#include <QtGlobal>

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

enum class Phase { NotBegun, Reading, Read, LeftToQt };

struct Reading
{
    Reading() = default;
    Q_DISABLE_COPY_MOVE(Reading)
    // A process that ends without finish() (exit() called early) still waits for the thread.
    ~Reading()
    {
        if (thread.joinable()) {
            thread.join();
        }
    }

    std::mutex lock; // guards thread
    std::thread thread;
    std::atomic<Phase> phase = Phase::NotBegun;
};

Reading &reading()
{
    static Reading r;
    return r;
}

void readConfiguration()
{
    Reading &r = reading();
    // Begins only when nobody has given the reading up to Qt meanwhile: two readings at once
    // would each read everything, and fontconfig would keep one of them.
    Phase expected = Phase::NotBegun;
    if (!r.phase.compare_exchange_strong(expected, Phase::Reading)) {
        return;
    }
    FcInit();
    r.phase.store(Phase::Read);
    r.phase.notify_all();
}

} // namespace

namespace FontConfigReading {

void start()
{
    Reading &r = reading();
    const std::lock_guard<std::mutex> guard(r.lock);
    if (r.thread.joinable() || r.phase.load() != Phase::NotBegun) {
        return;
    }
    r.thread = std::thread(readConfiguration);
}

void await()
{
    Reading &r = reading();
    {
        const std::lock_guard<std::mutex> guard(r.lock);
        if (!r.thread.joinable()) {
            return;
        }
    }
    Phase expected = Phase::NotBegun;
    if (r.phase.compare_exchange_strong(expected, Phase::LeftToQt)) {
        return;
    }
    // Reading or read: what remains of the reading is shorter than a reading of its own.
    for (Phase now = r.phase.load(); now == Phase::Reading; now = r.phase.load()) {
        r.phase.wait(now);
    }
}

void finish()
{
    Reading &r = reading();
    const std::lock_guard<std::mutex> guard(r.lock);
    if (r.thread.joinable()) {
        r.thread.join();
    }
}

} // namespace FontConfigReading
