#pragma once

#include <cmath>
#include <cstdint>

#include "render/certified_model.h"
#include "render/extended.h"
#include "render/newton_model.h"
#include "render/newton_steps.h"

namespace render {

// Which of the software kernel's tiers computes a pixel (see
// softwareTier below).
enum class SoftwareTier {
  fusedProducts,   // the fast path in doubles, products exact through a fused multiply-add
  splitProducts,   // the same fast path, products split in plain doubles
  extendedTypes,   // the software extended types alone
};

// Who watches the iteration: told each value it stores as a double, in the
// order it stores them, when a pixel is begun again in another type, and,
// in the software kernel, which tier computes the pixel, told by the tier
// itself. The program's
// watcher does nothing and costs nothing; the tests' writes the values
// down, so that they check the very instantiation the program runs.
struct NoObserver {
  void stored(double) {}
  void restarted() {}
  void computedIn(SoftwareTier) {}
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

// The software types alone, for builds whose doubles are not rounded at
// every operation (the fast path's fallback computes in them too): normal
// numbers at speed, and the whole of x87's arithmetic for the pixels that
// need it. Zeros and results out of range are rare enough (the axes,
// mostly) that doing such a pixel over costs less than being ready for them
// at every step.
template <class Observer>
int observedExtendedSoftwareNewtonSteps(std::int32_t col, std::int32_t row, Observer& observer) {
  observer.computedIn(SoftwareTier::extendedTypes);
  NormalExtended::clearDeclined();
  const int steps = newtonStepsIn<NormalExtended>(col, row, observer);
  if (!NormalExtended::declined()) return steps;
  observer.restarted();
  return newtonStepsIn<SoftExtended>(col, row, observer);
}

// The fast path in doubles (certified_model.h), with its products had the
// given way, built as that way needs (exact_products.h); it hands each
// quantity it cannot vouch for to the software types.
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
// Inline: an explicit specialisation of a variable template is not implicitly
// inline, and each translation unit would define its own.
template <class Products>
inline constexpr SoftwareTier kTierOf = SoftwareTier::splitProducts;
#if defined(NEWTON_FRACTAL_FUSED_PRODUCTS)
template <>
inline constexpr SoftwareTier kTierOf<FusedProducts> = SoftwareTier::fusedProducts;
#endif

template <class Products, class Observer>
int observedCertifiedNewtonSteps(std::int32_t col, std::int32_t row, Observer& observer) {
  observer.computedIn(kTierOf<Products>);
  return Products::run([&] { return newtonIteration<CertifiedNewtonModel<Products>>(col, row, observer); });
}
#endif

// The software kernel's tier on this CPU: the fast path with fused
// products where the CPU fuses a multiply and an add, with split products
// where it does not, and the software types alone where doubles are not
// rounded at every operation (exact_products.h).
inline SoftwareTier softwareTier() {
#if defined(NEWTON_FRACTAL_FUSED_PRODUCTS)
  if (hasFusedMultiplyAdd()) return SoftwareTier::fusedProducts;
#endif
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
  return SoftwareTier::splitProducts;
#else
  return SoftwareTier::extendedTypes;
#endif
}

template <class Observer>
int observedSoftwareNewtonSteps(std::int32_t col, std::int32_t row, Observer& observer) {
  switch (softwareTier()) {
#if defined(NEWTON_FRACTAL_FUSED_PRODUCTS)
    case SoftwareTier::fusedProducts:
      return observedCertifiedNewtonSteps<FusedProducts>(col, row, observer);
#endif
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
    case SoftwareTier::splitProducts:
      return observedCertifiedNewtonSteps<SplitProducts>(col, row, observer);
#endif
    default:
      return observedExtendedSoftwareNewtonSteps(col, row, observer);
  }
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
