#pragma once

#include <cmath>
#include <cstdint>

#include "render/extended.h"
#include "render/newton_steps.h"

namespace render {

// Who watches the iteration: told each value it stores as a double, in the
// order it stores them, and when a pixel is begun again in another type.
// The program's watcher does nothing and costs nothing; the tests' writes
// the values down, so that they check the very instantiation the program
// runs.
struct NoObserver {
  void stored(double) {}
  void restarted() {}
};

// The Newton iteration of one pixel in extended arithmetic of type E: the
// hardware's long double or a software type, one algorithm for all.
template <class E, class Observer>
int newtonStepsIn(std::int32_t col, std::int32_t row, Observer& observer) {
  using C = ModelConstants<E>;
  using std::fabs;
  constexpr double kDivisorFactor = 3.0;
  const auto store = [&observer](E value) {
    const double stored = roundToDouble(value);
    observer.stored(stored);
    return stored;
  };
  double x = store(E(col) * C::unitsPerPixel);
  double y = store(E(row) * C::unitsPerPixel);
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
    const double m = store(norm * norm);
    x = store((xx - yy) / (E(m) * E(kDivisorFactor)) + xo * C::newtonFactor);
    y = store((E(1.0) - xo / E(m)) * (yo * C::newtonFactor));
    ex = E(x);
    ey = E(y);
    dx = store(fabs(xo - ex));
    dy = store(fabs(yo - ey));
    ++k;
  }
  return k;
}

template <class E>
int newtonStepsIn(std::int32_t col, std::int32_t row) {
  NoObserver none;
  return newtonStepsIn<E>(col, row, none);
}

inline namespace NEWTON_FRACTAL_UINT128_NAMESPACE {

// The same in software, on every CPU: normal numbers at speed, and the whole
// of x87's arithmetic for the pixels that need it. Zeros and results out of
// range are rare enough (the axes, mostly) that doing such a pixel over
// costs less than being ready for them at every step.
template <class Observer>
int observedSoftwareNewtonSteps(std::int32_t col, std::int32_t row, Observer& observer) {
  NormalExtended::clearDeclined();
  const int steps = newtonStepsIn<NormalExtended>(col, row, observer);
  if (!NormalExtended::declined()) return steps;
  observer.restarted();
  return newtonStepsIn<SoftExtended>(col, row, observer);
}

inline int softwareNewtonSteps(std::int32_t col, std::int32_t row) {
  NoObserver none;
  return observedSoftwareNewtonSteps(col, row, none);
}

// What the drawing computes each pixel in: the hardware's extended type
// where there is one, the software's elsewhere (see extended.h).
template <class Observer>
int observedNewtonSteps(std::int32_t col, std::int32_t row, Observer& observer) {
#if defined(NEWTON_FRACTAL_HARDWARE_EXTENDED)
  return newtonStepsIn<long double>(col, row, observer);
#else
  return observedSoftwareNewtonSteps(col, row, observer);
#endif
}

}  // namespace NEWTON_FRACTAL_UINT128_NAMESPACE

}  // namespace render
