#pragma once

#include <chrono>

// A length of time with microsecond precision; stored records keep whole milliseconds.
using Duration = std::chrono::microseconds;

// A time of day (hour 0..23, minute 0..59). No record holds one; it has a stored form.
struct TimeOfDay
{
    int hour = 0;
    int minute = 0;

    bool operator==(const TimeOfDay &) const = default;
};
