#pragma once

#include <cmath>
#include <cstdint>

#include "render/extended.h"
#include "render/newton_steps.h"

namespace render {

// The Newton iteration of one pixel in extended arithmetic of type E: the
// hardware's long double or a software type, one algorithm for all.
template <class E>
int newtonStepsIn(std::int32_t col, std::int32_t row) {
  using C = ModelConstants<E>;
  using std::fabs;
  constexpr double kDivisorFactor = 3.0;
  double x = roundToDouble(E(col) * C::unitsPerPixel);
  double y = roundToDouble(E(row) * C::unitsPerPixel);
  double dx = x;
  double dy = y;
  int k = 0;
  // x and y enter the arithmetic once a step, each as one extended value
  // for all its uses in this step and the next: a conversion is exact, and
  // in software it is work.
  E ex = E(x);
  E ey = E(y);
  for (;;) {
    // The squares that the escape test needs are the very ones the step
    // needs: the same operations on the same doubles, so they are computed
    // once.
    const E xx = ex * ex;
    const E yy = ey * ey;
    const E norm = xx + yy;
    if (!(norm < C::escapeBound && E(dx) * E(dx) + E(dy) * E(dy) > C::settleBound && k < kStepLimit)) break;
    const E xo = ex;
    const E yo = ey;
    const double m = roundToDouble(norm * norm);
    x = roundToDouble((xx - yy) / (E(m) * E(kDivisorFactor)) + xo * C::newtonFactor);
    y = roundToDouble((E(1.0) - xo / E(m)) * (yo * C::newtonFactor));
    ex = E(x);
    ey = E(y);
    dx = roundToDouble(fabs(xo - ex));
    dy = roundToDouble(fabs(yo - ey));
    ++k;
  }
  return k;
}

inline namespace NEWTON_FRACTAL_SOFT_EXTENDED_ON {

// The same in software, on every CPU: normal numbers at speed, and the whole
// of x87's arithmetic for the pixels that need it. Zeros and results out of
// range are rare enough (the axes, mostly) that doing such a pixel over
// costs less than being ready for them at every step.
inline int softwareNewtonSteps(std::int32_t col, std::int32_t row) {
  NormalExtended::leftTheNormalRange();
  const int steps = newtonStepsIn<NormalExtended>(col, row);
  return NormalExtended::leftTheNormalRange() ? newtonStepsIn<SoftExtended>(col, row) : steps;
}

}  // namespace NEWTON_FRACTAL_SOFT_EXTENDED_ON

}  // namespace render
