// Sweeps the designed canvas, 650 x 512, with the software kernel, or with a
// kernel that computes nothing. An instruction counter run on both tells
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

}  // namespace

int main(int argc, char** argv) {
  const bool computes = argc == 2 && std::strcmp(argv[1], "software") == 0;
  if (!computes && !(argc == 2 && std::strcmp(argv[1], "none") == 0)) {
    std::fprintf(stderr, "usage: %s software|none\n", argv[0]);
    return 2;
  }
  // Through a pointer chosen at run time, so that the compiler builds one
  // loop for both.
  int (*volatile kernel)(std::int32_t, std::int32_t) = computes ? render::softwareNewtonSteps : noSteps;
  std::int64_t steps = 0;
  support::forEachVisitedPixel(650, 512, [&](std::int32_t col, std::int32_t row) { steps += kernel(col, row); });
  std::printf("%lld steps\n", static_cast<long long>(steps));
  return 0;
}
