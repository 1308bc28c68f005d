// What the benchmark programs print after their table: times and ratios taken from the medians
// of the repetitions (--benchmark_repetitions=N), or from the one run when there is one.
//
// The reporter sees the runs of every repetition, or with --benchmark_report_aggregates_only
// only the aggregates; either way each benchmark's median is what the figures use.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") medians_[name] = seconds;
            } else if (r.iterations > 0) {
                repetitions_[name].push_back(seconds);
            }
        }
    }

    // Seconds per iteration of the benchmark of that name (with its arguments, "BM_load_gif/320"),
    // or a negative number when it did not run.
    double seconds(const std::string& name) const {
        auto median = medians_.find(name);
        if (median != medians_.end()) return median->second;
        auto runs = repetitions_.find(name);
        if (runs == repetitions_.end() || runs->second.empty()) return -1.0;
        std::vector<double> sorted = runs->second;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    }

    // Prints "label: ratio (target)" for the time of `ours` over the time of `theirs`.
    void print_ratio(const char* label, const std::string& ours, const std::string& theirs,
                     const char* target) const {
        const double a = seconds(ours), b = seconds(theirs);
        if (a < 0 || b <= 0) return;
        std::printf("%s: %.3f (%s)\n", label, a / b, target);
    }

    // Prints "label: T unit (target)" for the time of one benchmark.
    void print_time(const char* label, const std::string& name, double unit, const char* unit_name,
                    const char* target) const {
        const double s = seconds(name);
        if (s < 0) return;
        std::printf("%s: %.3f %s (%s)\n", label, s * unit, unit_name, target);
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> repetitions_;
};

// The main of a benchmark program: runs the benchmarks that its command line names, then calls
// summary(reporter), which prints the figures taken from their medians.
template <typename Summary>
int run_benchmarks(int argc, char** argv, Summary summary) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    summary(reporter);
    benchmark::Shutdown();
    return 0;
}
