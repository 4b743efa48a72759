// Runs the registered benchmarks repeatedly and gives the median CPU time
// per call of each, by function name: the figures printed are ratios and
// shares that should not hang on one noisy run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

inline std::map<std::string, double> RunBenchmarksForMedians(int argc, char** argv) {
  class MedianReporter : public benchmark::ConsoleReporter {
   public:
    std::map<std::string, double> nsPerCall;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& r : runs) {
        if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
        nsPerCall[r.run_name.function_name] = r.GetAdjustedCPUTime();
      }
      ConsoleReporter::ReportRuns(runs);
    }
  };
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=7";
  args.push_back(repetitions.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return reporter.nsPerCall;
}
