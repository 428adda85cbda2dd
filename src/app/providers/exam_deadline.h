#pragma once

#include "providers/exam_services.h"

#include <QObject>

#include <chrono>
#include <memory>

// The end of a timed stretch of an attempt (the time limit of a part, the grace period shown by
// the blur overlay). It ends once, when its time has run out, whether or not anything shows it,
// and says so every time the whole seconds left change, so that displays can follow it.
//
// It runs on the monotonic clock: moving the device clock neither shortens nor extends it. It
// looks at the clock at least once a second, so time spent with the computer suspended is
// noticed within a second of waking. One made with no time left ends on the next turn of the
// event loop.
class ExamDeadline final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExamDeadline)

public:
    ExamDeadline(std::chrono::microseconds timeLeft, ExamServices services = {},
                 QObject *parent = nullptr);
    ~ExamDeadline() override;

    // The time left, never below zero.
    std::chrono::microseconds remaining() const;
    bool hasEnded() const { return m_ended; }

Q_SIGNALS:
    // The whole seconds left have changed (about once a second until the end).
    void tick();
    // The time has run out; emitted once.
    void ended();

private:
    void check();

    MonotonicClock m_clock;
    std::chrono::microseconds m_end{0};
    std::unique_ptr<ScreenTimer> m_timer;
    bool m_ended = false;
};
