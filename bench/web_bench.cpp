// The browser build's kernel under node against the native x87 kernel, in
// the same run: the whole picture at 650 x 512. The WebAssembly program
// (bench/wasm_sweep.cpp, the web-tests preset's) times its own sweeps, the
// first of them left out while node's compiler reaches its optimised code,
// so node's start and compilation count for nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/baseline.h"
#include "bench/ratio_reporter.h"
#include "render/newton_steps.h"

namespace {

constexpr char kSweep[] = NEWTON_FRACTAL_WASM_SWEEP;

struct Sweep {
  double seconds = 0;
  long long steps = 0;
};

// Runs the WebAssembly sweep three times in one node and returns the
// fastest after the first, which node begins in code it compiled quickly
// and optimises while it runs.
Sweep wasmSweep() {
  const std::string command = std::string(NEWTON_FRACTAL_NODE " --no-experimental-fetch ") + kSweep + " 3";
  FILE* output = popen(command.c_str(), "r");
  if (!output) return {};
  Sweep fastest, line;
  for (int i = 0; std::fscanf(output, "%lf %lld", &line.seconds, &line.steps) == 2; ++i)
    if (i > 0 && (fastest.steps == 0 || line.seconds < fastest.seconds)) fastest = line;
  return pclose(output) == 0 ? fastest : Sweep{};
}

std::int64_t nativeSteps() { return bench::sweep(650, 512, render::newtonSteps); }

void Kernel(benchmark::State& state) {
  std::int64_t steps = 0;
  for (auto _ : state) benchmark::DoNotOptimize(steps = nativeSteps());
}

void WasmKernel(benchmark::State& state) {
  for (auto _ : state) {
    const Sweep sweep = wasmSweep();
    if (sweep.steps != nativeSteps()) {
      state.SkipWithError("the WebAssembly sweep failed or counted other steps than the native kernel");
      return;
    }
    state.SetIterationTime(sweep.seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (access(kSweep, R_OK) != 0) {
    std::printf("WasmKernel/650x512: skipped, %s is not built (the web-tests preset builds it)\n", kSweep);
    return 0;
  }
  benchmark::RegisterBenchmark("Kernel/650x512", Kernel)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("WasmKernel/650x512", WasmKernel)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The drawing's kernel in the browser, its SIMD lanes, against the x87
  // loop: the target is 1.50, the aim 1.3.
  reporter.printRatio("WasmKernel/650x512/iterations:1/manual_time", "Kernel/650x512", 1.50);
  benchmark::Shutdown();
  return 0;
}
