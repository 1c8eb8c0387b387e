#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Prints as the console reporter does, and keeps every repetition's time
// per iteration so that ratios can be taken of the fastest of each: on a
// shared machine the minimum is the steadiest estimate of CPU-bound work.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }

  double fastest(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0 : *std::min_element(found->second.begin(), found->second.end());
  }

  // How far apart a benchmark's repetitions lie, relative to the fastest.
  double spread(const std::string& name) const {
    const auto found = times_.find(name);
    if (found == times_.end()) return 0;
    const auto [least, most] = std::minmax_element(found->second.begin(), found->second.end());
    return *most / *least - 1;
  }

  // Prints `name / reference` beside its target, with the spread of the
  // reference's repetitions as the measure of noise.
  void printRatio(const std::string& name, const std::string& reference, double target) const {
    const double time = fastest(name), base = fastest(reference);
    if (time <= 0 || base <= 0) return;
    const double ratio = time / base;
    const char* verdict = ratio <= target ? "met" : "MISSED";
    std::printf("%-40s / %-22s %6.3f  (target <= %.2f, noise %4.1f %%) %s\n", name.c_str(), reference.c_str(), ratio,
                target, 100 * spread(reference), verdict);
  }

  // The largest of `name / reference` over the repetitions, each beside the
  // reference's repetition of the same number: for a target that every
  // single run must meet.
  void printWorstPairedRatio(const std::string& name, const std::string& reference, double target) const {
    const auto times = times_.find(name), bases = times_.find(reference);
    if (times == times_.end() || bases == times_.end()) return;
    double worst = 0;
    const std::size_t runs = std::min(times->second.size(), bases->second.size());
    for (std::size_t i = 0; i < runs; ++i) worst = std::max(worst, times->second[i] / bases->second[i]);
    std::printf("%-40s / %-22s %6.3f  (worst of %zu runs, target <= %.2f in every one) %s\n", name.c_str(),
                reference.c_str(), worst, runs, target, worst <= target ? "met" : "MISSED");
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace bench
