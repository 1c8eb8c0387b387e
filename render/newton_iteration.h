#pragma once

#include <cmath>
#include <cstdint>

#include "render/certified_model.h"
#include "render/extended.h"
#include "render/newton_model.h"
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

// The Newton iteration of one pixel, the same for every way of computing the
// model's quantities: Model is NewtonModel<E> for an extended type E, or the
// fast path in doubles, whose quantities come already stored.
template <class Model, class Observer>
int newtonIteration(std::int32_t col, std::int32_t row, Observer& observer) {
  const auto store = [&observer](auto value) {
    const double stored = roundToDouble(value);
    observer.stored(stored);
    return stored;
  };
  double x = store(Model::coordinate(col));
  double y = store(Model::coordinate(row));
  double dx = x;
  double dy = y;
  int k = 0;
  while (Model::inside(x, y) && Model::moving(dx, dy) && k < kStepLimit) {
    const double m = store(Model::modulus(x, y));
    const double nextX = store(Model::nextX(x, y, m));
    const double nextY = store(Model::nextY(x, y, m));
    dx = store(Model::moved(x, nextX));
    dy = store(Model::moved(y, nextY));
    x = nextX;
    y = nextY;
    ++k;
  }
  return k;
}

// The iteration in extended arithmetic of type E: the hardware's long
// double or a software type.
template <class E, class Observer>
int newtonStepsIn(std::int32_t col, std::int32_t row, Observer& observer) {
  return newtonIteration<NewtonModel<E>>(col, row, observer);
}

template <class E>
int newtonStepsIn(std::int32_t col, std::int32_t row) {
  NoObserver none;
  return newtonStepsIn<E>(col, row, none);
}

inline namespace NEWTON_FRACTAL_UINT128_NAMESPACE {

// The software types alone, for a CPU without a fused multiply-add: normal
// numbers at speed, and the whole of x87's arithmetic for the pixels that
// need it. Zeros and results out of range are rare enough (the axes,
// mostly) that doing such a pixel over costs less than being ready for them
// at every step.
template <class Observer>
int observedExtendedSoftwareNewtonSteps(std::int32_t col, std::int32_t row, Observer& observer) {
  NormalExtended::clearDeclined();
  const int steps = newtonStepsIn<NormalExtended>(col, row, observer);
  if (!NormalExtended::declined()) return steps;
  observer.restarted();
  return newtonStepsIn<SoftExtended>(col, row, observer);
}

// The software kernel: where the CPU fuses a multiply and an add, the fast
// path in doubles, which hands each quantity it cannot vouch for to the
// software types (certified_model.h); the software types alone elsewhere.
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
template <class Observer>
NEWTON_FRACTAL_WITH_FUSED_MULTIPLY_ADD int observedCertifiedNewtonSteps(std::int32_t col, std::int32_t row,
                                                                        Observer& observer) {
  return newtonIteration<CertifiedNewtonModel>(col, row, observer);
}
#endif

template <class Observer>
int observedSoftwareNewtonSteps(std::int32_t col, std::int32_t row, Observer& observer) {
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
  if (hasFusedMultiplyAdd()) return observedCertifiedNewtonSteps(col, row, observer);
#endif
  return observedExtendedSoftwareNewtonSteps(col, row, observer);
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
