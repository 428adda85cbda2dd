#include "providers/exam_deadline.h"

#include <algorithm>

using namespace std::chrono;

ExamDeadline::ExamDeadline(microseconds timeLeft, ExamServices services, QObject *parent)
    : QObject(parent)
{
    services = services.resolved();
    m_clock = services.clock;
    m_end = m_clock() + std::max(timeLeft, microseconds(0));
    m_timer = services.timers([this] { check(); });
    // The first look comes from the event loop, also with no time left, so that whoever made
    // the deadline has connected to it by then.
    m_timer->start(milliseconds(0), false);
}

ExamDeadline::~ExamDeadline() = default;

microseconds ExamDeadline::remaining() const
{
    return std::max(m_end - m_clock(), microseconds(0));
}

void ExamDeadline::check()
{
    if (m_ended) {
        return;
    }
    const microseconds left = m_end - m_clock();
    if (left <= microseconds(0)) {
        m_ended = true;
        Q_EMIT ended();
        return;
    }
    // Next look when the whole seconds left change (the timer may come a little early: the next
    // look then comes after the rest), at most a second away.
    microseconds untilChange = left % seconds(1);
    if (untilChange == microseconds(0)) {
        untilChange = seconds(1);
    }
    m_timer->start(ceil<milliseconds>(untilChange), false);
    Q_EMIT tick();
}
