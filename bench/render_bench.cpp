// Times the drawing at the designed extent against the bare arithmetic of
// the numeric model, and prints the ratio of the two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "render/newton_basins.h"
#include "render/newton_steps.h"
#include "ui/control_canvas.h"
#include "ui/memory/memory_device.h"

namespace {

constexpr int kWidth = 650;
constexpr int kHeight = 512;

// The baseline: the numeric model evaluated as plainly as it reads, one
// pixel after another, with no canvas at all.
int baselineSteps(int col, int row) {
  using E = long double;
  double x = static_cast<double>(col * 0.005L);
  double y = static_cast<double>(row * 0.005L);
  double dx = x, dy = y;
  int k = 0;
  while (E{x} * x + E{y} * y < 1000000.0L && E{dx} * dx + E{dy} * dy > 0.000001L && k < 50) {
    const double xo = x, yo = y;
    const E s = E{xo} * xo + E{yo} * yo;
    const double m = static_cast<double>(s * s);
    x = static_cast<double>((E{xo} * xo - E{yo} * yo) / (E{m} * 3.0) + E{xo} * (2.0L / 3.0L));
    y = static_cast<double>((1.0L - E{xo} / m) * (E{yo} * (2.0L / 3.0L)));
    dx = static_cast<double>(std::fabs(E{xo} - x));
    dy = static_cast<double>(std::fabs(E{yo} - y));
    ++k;
  }
  return k;
}

void Baseline(benchmark::State& state) {
  for (auto _ : state) {
    long total = 0;
    for (int row = -kHeight / 2; row <= kHeight / 2; ++row)
      for (int col = -kWidth / 2; col <= kWidth / 2; ++col) total += baselineSteps(col, row);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(Baseline)->Unit(benchmark::kMillisecond);

void Kernel(benchmark::State& state) {
  for (auto _ : state) {
    long total = 0;
    for (int row = -kHeight / 2; row <= kHeight / 2; ++row)
      for (int col = -kWidth / 2; col <= kWidth / 2; ++col) total += render::newtonSteps(col, row);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(Kernel)->Unit(benchmark::kMillisecond);

void DrawingOnMemoryDevice(benchmark::State& state) {
  ui::MemoryDevice device{{kWidth, kHeight}};
  ui::TControlCanvas canvas{device, {8, 8, 640, 464}};
  for (auto _ : state) {
    render::drawNewtonBasins(canvas);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DrawingOnMemoryDevice)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's times per iteration so that main can print ratios
// of their medians over the repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median)
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  double median(const std::string& name) {
    auto& times = times_[name];
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double baseline = reporter.median("Baseline");
  if (baseline > 0) {
    for (const char* name : {"Kernel", "DrawingOnMemoryDevice"})
      if (const double time = reporter.median(name); time > 0)
        std::printf("%s / Baseline at %d x %d: %.3f (target <= 1.00)\n", name, kWidth, kHeight, time / baseline);
  }
  benchmark::Shutdown();
  return 0;
}
