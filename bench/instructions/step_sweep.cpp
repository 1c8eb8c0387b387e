// Sweeps the designed canvas, 650 x 512, with the software kernel, with its
// fast path's split products forced (the tier of a CPU without a fused
// multiply-add), or with a kernel that computes nothing. An instruction counter run on both tells
// what the Newton steps themselves cost: the difference of the two counts
// over the number of steps, which the first run prints.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "render/newton_iteration.h"
#include "tests/support/visited_pixels.h"

namespace {

// Out of line, as the software kernel is, so that both runs make the same
// call at every pixel.
[[gnu::noinline]] int noSteps(std::int32_t, std::int32_t) { return 0; }

#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
[[gnu::noinline]] int splitProductsNewtonSteps(std::int32_t col, std::int32_t row) {
  render::NoObserver none;
  return render::observedCertifiedNewtonSteps<render::SplitProducts>(col, row, none);
}
#endif

// The kernel a sweep's argument names, or none.
using Kernel = int (*)(std::int32_t, std::int32_t);
Kernel kernelNamed(const char* name) {
  if (std::strcmp(name, "software") == 0) return render::softwareNewtonSteps;
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
  if (std::strcmp(name, "split") == 0) return splitProductsNewtonSteps;
#endif
  if (std::strcmp(name, "none") == 0) return noSteps;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Through a pointer chosen at run time, so that the compiler builds one
  // loop for all.
  Kernel volatile kernel = argc == 2 ? kernelNamed(argv[1]) : nullptr;
  if (kernel == nullptr) {
    std::fprintf(stderr, "usage: %s software|split|none\n", argv[0]);
    return 2;
  }
  std::int64_t steps = 0;
  support::forEachVisitedPixel(650, 512, [&](std::int32_t col, std::int32_t row) { steps += kernel(col, row); });
  std::printf("%lld steps\n", static_cast<long long>(steps));
  return 0;
}
