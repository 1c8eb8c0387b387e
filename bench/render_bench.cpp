// The drawing's arithmetic and its way through the canvas, against the
// plain evaluation of the numeric model, at several extents.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/baseline.h"
#include "bench/extent.h"
#include "bench/ratio_reporter.h"
#include "layout/form_layout.h"
#include "render/newton_basins.h"
#include "render/newton_iteration.h"
#include "render/newton_rows.h"
#include "render/newton_steps.h"
#include "tests/support/allocation_counter.h"
#include "ui/control_canvas.h"
#include "ui/memory/memory_device.h"

namespace {

using bench::Extent;
using bench::nameAt;
constexpr Extent kExtents[] = {{650, 512}, {1920, 1080}, {4000, 3000}};

// Seconds per visited pixel and per Newton step: the larger extents reach
// farther out, where points take more steps.
void perPixel(benchmark::State& state, const Extent& extent, std::int64_t steps) {
  const auto kPerItem = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
  state.counters["per_pixel"] =
      benchmark::Counter(static_cast<double>(support::visitedPixels(extent.width, extent.height)), kPerItem);
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(steps), kPerItem);
}

void Baseline(benchmark::State& state, Extent extent) {
  std::int64_t steps = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(steps = bench::sweep(extent.width, extent.height, bench::baselineSteps));
  perPixel(state, extent, steps);
}

void Kernel(benchmark::State& state, Extent extent) {
  std::int64_t steps = 0;
  const auto kernel = [](int col, int row) { return render::newtonSteps(col, row); };
  for (auto _ : state) benchmark::DoNotOptimize(steps = bench::sweep(extent.width, extent.height, kernel));
  perPixel(state, extent, steps);
}

// The price of exactness without x87: the same kernel in software arithmetic.
void SoftwareKernel(benchmark::State& state, Extent extent) {
  std::int64_t steps = 0;
  const auto kernel = [](int col, int row) { return render::softwareNewtonSteps(col, row); };
  for (auto _ : state) benchmark::DoNotOptimize(steps = bench::sweep(extent.width, extent.height, kernel));
  perPixel(state, extent, steps);
}

#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
// The fast path with split products, which the software kernel takes on a
// CPU without a fused multiply-add, forced on this one.
int splitProductsNewtonSteps(std::int32_t col, std::int32_t row) {
  render::NoObserver none;
  return render::observedCertifiedNewtonSteps<render::SplitProducts>(col, row, none);
}

void SplitProductsKernel(benchmark::State& state, Extent extent) {
  std::int64_t steps = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(steps = bench::sweep(extent.width, extent.height, splitProductsNewtonSteps));
  perPixel(state, extent, steps);
}
#endif

// A lane kernel over every visited pixel, a row at a time, as the drawing
// asks for them (in stretches of render::kRowStretch).
std::int64_t laneSweep(render::LaneTier tier, const Extent& extent) {
  std::int64_t total = 0;
  int steps[render::kRowStretch];
  const std::int32_t halfWidth = extent.width / 2, halfHeight = extent.height / 2;
  for (std::int32_t row = -halfHeight; row <= halfHeight; ++row)
    for (std::int32_t first = -halfWidth; first <= halfWidth; first += render::kRowStretch) {
      const std::int32_t count = std::min(render::kRowStretch, halfWidth - first + 1);
      render::laneRowSteps(tier, row, first, count, steps);
      for (std::int32_t i = 0; i < count; ++i) total += steps[i];
    }
  return total;
}

void LaneKernel(benchmark::State& state, render::LaneTier tier, Extent extent) {
  std::int64_t steps = 0;
  for (auto _ : state) benchmark::DoNotOptimize(steps = laneSweep(tier, extent));
  perPixel(state, extent, steps);
}

// The lane tiers this build holds and this CPU runs, with their names and
// their targets against the x87 loop.
struct LaneBench {
  render::LaneTier tier;
  const char* name;
  double target;
};
constexpr LaneBench kLaneBenches[] = {{render::LaneTier::avx2, "LaneKernelAVX2", 0.60},
                                      {render::LaneTier::avx512, "LaneKernelAVX512", 0.45},
                                      {render::LaneTier::neon, "LaneKernelNEON", 1.00}};

// Whether the CPU runs a tier: the one chosen, or one below it on x86.
bool runsHere(render::LaneTier tier) {
  if (!render::laneTierBuilt(tier)) return false;
  const render::LaneTier chosen = render::laneTier();
  return tier == chosen || (tier == render::LaneTier::avx2 && chosen == render::LaneTier::avx512);
}

void DrawingOnMemoryDevice(benchmark::State& state, Extent extent) {
  ui::MemoryDevice device{{extent.width, extent.height}};
  ui::TControlCanvas canvas{device, layout::designedLayout().paintBox};
  render::drawNewtonBasins(canvas);  // attaches the canvas, as every press after the first finds it
  long allocated = 0;
  for (auto _ : state) {
    const long before = support::allocations();
    render::drawNewtonBasins(canvas);
    allocated += support::allocations() - before;
    benchmark::ClobberMemory();
  }
  perPixel(state, extent, bench::sweep(extent.width, extent.height, render::newtonSteps));
  state.counters["allocations"] = static_cast<double>(allocated);
}

// A kernel must give the baseline's step count for every pixel it visits
// before its time means anything.
bool agreesWithBaseline(const char* kernel, int (*steps)(std::int32_t, std::int32_t), const Extent& extent) {
  long disagreements = 0;
  support::forEachVisitedPixel(extent.width, extent.height, [&](int col, int row) {
    disagreements += steps(col, row) != bench::baselineSteps(col, row);
  });
  std::printf("%s and baseline step counts at %d x %d: %ld of %lld pixels differ\n", kernel, extent.width,
              extent.height, disagreements,
              static_cast<long long>(support::visitedPixels(extent.width, extent.height)));
  return disagreements == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!agreesWithBaseline("kernel", render::newtonSteps, kExtents[0]) ||
      !agreesWithBaseline("software kernel", render::softwareNewtonSteps, kExtents[0]))
    return 1;
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
  if (!agreesWithBaseline("split products kernel", splitProductsNewtonSteps, kExtents[0])) return 1;
#endif
  for (const LaneBench& lanes : kLaneBenches) {
    if (!runsHere(lanes.tier)) continue;
    const std::int64_t expected = bench::sweep(kExtents[0].width, kExtents[0].height, bench::baselineSteps);
    const std::int64_t got = laneSweep(lanes.tier, kExtents[0]);
    std::printf("%s and baseline step sums at 650 x 512: %lld and %lld\n", lanes.name, static_cast<long long>(got),
                static_cast<long long>(expected));
    if (got != expected) return 1;
  }
  for (const Extent& extent : kExtents) {
    benchmark::RegisterBenchmark(nameAt("Baseline", extent).c_str(), Baseline, extent)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(nameAt("Kernel", extent).c_str(), Kernel, extent)->Unit(benchmark::kMillisecond);
    for (const LaneBench& lanes : kLaneBenches)
      if (runsHere(lanes.tier))
        benchmark::RegisterBenchmark(nameAt(lanes.name, extent).c_str(), LaneKernel, lanes.tier, extent)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(nameAt("DrawingOnMemoryDevice", extent).c_str(), DrawingOnMemoryDevice, extent)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark(nameAt("SoftwareKernel", kExtents[0]).c_str(), SoftwareKernel, kExtents[0])
      ->Unit(benchmark::kMillisecond);
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
  benchmark::RegisterBenchmark(nameAt("SplitProductsKernel", kExtents[0]).c_str(), SplitProductsKernel, kExtents[0])
      ->Unit(benchmark::kMillisecond);
#endif
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Extent& extent : kExtents) {
    reporter.printRatio(nameAt("Kernel", extent), nameAt("Baseline", extent), 1.00);
    reporter.printRatio(nameAt("DrawingOnMemoryDevice", extent), nameAt("Baseline", extent), 1.00);
    // Each lane kernel against the x87 loop, pixel by pixel, in the same run.
    for (const LaneBench& lanes : kLaneBenches)
      if (runsHere(lanes.tier)) reporter.printRatio(nameAt(lanes.name, extent), nameAt("Kernel", extent), lanes.target);
  }
#if defined(NEWTON_FRACTAL_PORTABLE_UINT128)
  // 32-bit targets have no 128-bit integer of their own; there is no target
  // for the portable one, only the figure.
  if (const double soft = reporter.fastest(nameAt("SoftwareKernel", kExtents[0])),
      hard = reporter.fastest(nameAt("Kernel", kExtents[0]));
      soft > 0 && hard > 0)
    std::printf("%-40s / %-22s %6.3f  (portable 128-bit integer, no target)\n", "SoftwareKernel/650x512",
                "Kernel/650x512", soft / hard);
#else
  reporter.printRatio(nameAt("SoftwareKernel", kExtents[0]), nameAt("Kernel", kExtents[0]), 2.50);
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
  reporter.printRatio(nameAt("SplitProductsKernel", kExtents[0]), nameAt("Kernel", kExtents[0]), 2.50);
#endif
#endif
  benchmark::Shutdown();
  return 0;
}
