#pragma once

#include <cmath>
#include <cstdint>

#include "tests/support/visited_pixels.h"

// The yardstick of every benchmark: the numeric model evaluated as plainly
// as it reads, one pixel after another, with no canvas at all.
namespace bench {

// Kept out of line, as the project's kernel is: one call a pixel for both.
[[gnu::noinline]] inline int baselineSteps(int col, int row) {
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

// The step counts of every pixel the drawing visits at an extent, summed.
template <class Steps>
std::int64_t sweep(int width, int height, Steps steps) {
  std::int64_t total = 0;
  support::forEachVisitedPixel(width, height, [&](int col, int row) { total += steps(col, row); });
  return total;
}

}  // namespace bench
