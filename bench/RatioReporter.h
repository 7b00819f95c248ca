#pragma once

// Runs the benchmarks of a program with the console's report and hands back
// each one's seconds per iteration, from which the program prints its ratios
// against a baseline measured in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenby::bench {

class SecondsReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the whole benchmark name (with its arguments), or by its function's.
    explicit SecondsReporter(bool byFullName) : byFullName_(byFullName) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                seconds[byFullName_ ? run.benchmark_name() : run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    std::map<std::string, double> seconds;

private:
    bool byFullName_;
};

// The seconds `f` takes on the steady clock, for a benchmark that times the
// two sides of its ratio within one iteration.
inline double secondsOf(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// nullopt when the arguments were not understood.
inline std::optional<std::map<std::string, double>> runBenchmarks(int& argc, char** argv, bool byFullName = false) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return std::nullopt;
    SecondsReporter reporter(byFullName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return std::move(reporter.seconds);
}

}  // namespace quenby::bench
