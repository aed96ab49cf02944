#pragma once
// Console output as usual, plus each benchmark's median CPU time per iteration, by name, for the
// ratio lines that the benchmarks print after their table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class MedianTimes : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                perIteration[run.run_name.function_name] = {run.GetAdjustedCPUTime(),
                                                            benchmark::GetTimeUnitString(run.time_unit)};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // "name  123.40 us  0.987x reference (125.00 us)", or nothing when either did not run. Both run in
    // one time unit.
    void PrintRatio(const std::string& name, const std::string& reference) const {
        const auto ours = perIteration.find(name);
        const auto theirs = perIteration.find(reference);
        if (ours == perIteration.end() || theirs == perIteration.end()) {
            return;
        }
        const char* const unit = ours->second.unit;
        std::printf("%-24s %9.2f %s  %6.3fx %-20s (%.2f %s)\n", name.c_str(), ours->second.time, unit,
                    ours->second.time / theirs->second.time, reference.c_str(), theirs->second.time, unit);
    }

  private:
    struct Median {
        double time;
        const char* unit;
    };
    std::map<std::string, Median> perIteration;
};
