#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Prints like the console reporter and keeps each benchmark's adjusted real time and its unit by
// name, so that main() can print how a piece of work compares with its floor.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            units[run.benchmark_name()] = run.time_unit;
        }
    }
    std::map<std::string, double> times;
    std::map<std::string, benchmark::TimeUnit> units;
};

// The middle of the values (the mean of the two middle ones for an even count): what runs timed
// in turns are compared by, so that a few runs that met a busy machine do not move it.
inline double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Prints the ratio of work to its floor against the aim, and says plainly when the aim is
// missed: "richtext: load and layout / plain layout = 3.40x (aim: within 3x) MISSED".
inline void printRatioAgainstAim(const char *what, double work, double floor, double aim)
{
    if (floor <= 0) {
        std::printf("%s: no floor measured\n", what);
        return;
    }
    if (work <= 0) {
        std::printf("%s: not measured\n", what);
        return;
    }
    const double ratio = work / floor;
    std::printf("%s = %.2fx (aim: within %gx) %s\n", what, ratio, aim,
                ratio <= aim ? "met" : "MISSED");
}

// Prints a time against its aim the same way: "exam_runner: ... = 9.10 ms (aim: under 16 ms) met".
inline void printTimeAgainstAim(const char *what, double milliseconds, double aimMilliseconds)
{
    if (milliseconds <= 0) {
        std::printf("%s: not measured\n", what);
        return;
    }
    std::printf("%s = %.2f ms (aim: under %g ms) %s\n", what, milliseconds, aimMilliseconds,
                milliseconds < aimMilliseconds ? "met" : "MISSED");
}
