#pragma once

#include <benchmark/benchmark.h>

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
