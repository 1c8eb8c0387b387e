// The drawing's kernel (its lanes, a row's stretch at a time, as the drawing
// asks) over the whole picture at 650 x 512, timed inside
// the WebAssembly program: run under node by bench/web_bench.cpp, which sets
// it beside the native x87 kernel in the same run. Each sweep prints one
// line: its seconds and the sum of its step counts.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/baseline.h"
#include "render/newton_basins.h"
#include "render/newton_rows.h"

namespace {

// A call of its own for each sweep: node compiles a WebAssembly function
// anew, optimised, once it is hot, and a call already running keeps the
// code it began in.
[[gnu::noinline]] std::int64_t sweepThePicture() {
  std::int64_t total = 0;
  int steps[render::kRowStretch];
  for (std::int32_t row = -256; row <= 256; ++row)
    for (std::int32_t first = -325; first <= 325; first += render::kRowStretch) {
      const std::int32_t count = 325 - first + 1 < render::kRowStretch ? 325 - first + 1 : render::kRowStretch;
      render::newtonRowSteps(row, first, count, steps);
      for (std::int32_t i = 0; i < count; ++i) total += steps[i];
    }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int sweeps = argc == 2 ? std::atoi(argv[1]) : 0;
  if (sweeps <= 0) {
    std::fprintf(stderr, "usage: %s SWEEPS\n", argv[0]);
    return 2;
  }
  for (int i = 0; i < sweeps; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t steps = sweepThePicture();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.9f %lld\n", seconds.count(), static_cast<long long>(steps));
  }
  return 0;
}
