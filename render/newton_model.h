#pragma once

#include <cmath>
#include <cstdint>

#include "render/extended.h"

namespace render {

// The numeric model's quantities in extended arithmetic E, each from the
// doubles it is computed from: every operation rounded as E rounds, and the
// caller rounds the result to double where the model stores it. Written
// once, for the hardware's long double and the software types alike; the
// fast path in doubles (certified_model.h) falls back on them.
template <class E>
struct NewtonModel {
  using C = ModelConstants<E>;

  // A start point's coordinate: a pixel's offset from the centre, in plane
  // units.
  static E coordinate(std::int32_t offset) { return E(offset) * C::unitsPerPixel; }

  // |z|^2, as the escape test and the step both compute it.
  static E squaredNorm(double x, double y) { return E(x) * E(x) + E(y) * E(y); }

  static bool inside(double x, double y) { return squaredNorm(x, y) < C::escapeBound; }

  // Whether the last step moved the point farther than the settle distance.
  static bool moving(double dx, double dy) { return E(dx) * E(dx) + E(dy) * E(dy) > C::settleBound; }

  // |z|^4, stored as the step's divisor m.
  static E modulus(double x, double y) {
    const E norm = squaredNorm(x, y);
    return norm * norm;
  }

  // The Newton step z - (z^3 - 1) / (3 z^2), in the model's order of
  // operations.
  static E nextX(double x, double y, double m) {
    constexpr double kDivisorFactor = 3.0;
    return (E(x) * E(x) - E(y) * E(y)) / (E(m) * E(kDivisorFactor)) + E(x) * C::newtonFactor;
  }
  static E nextY(double x, double y, double m) { return (E(1.0) - E(x) / E(m)) * (E(y) * C::newtonFactor); }

  // How far one coordinate moved in a step.
  static E moved(double from, double to) {
    using std::fabs;
    return fabs(E(from) - E(to));
  }
};

}  // namespace render
