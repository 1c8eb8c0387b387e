#include "render/newton_steps.h"

#include <cmath>

#include "render/extended.h"

namespace render {
namespace {

constexpr Extended kUnitsPerPixel = 0.005L;
constexpr Extended kNewtonFactor = 2.0L / 3.0L;
constexpr double kDivisorFactor = 3.0;
constexpr Extended kEscapeBound = 1000000.0L;
constexpr Extended kSettleBound = 0.000001L;

}  // namespace

int newtonSteps(std::int32_t col, std::int32_t row) {
  double x = storeDouble(col * kUnitsPerPixel);
  double y = storeDouble(row * kUnitsPerPixel);
  double dx = x;
  double dy = y;
  int k = 0;
  for (;;) {
    // The squares that the escape test needs are the very ones the step
    // needs: the same operations on the same doubles, so they are computed
    // once.
    const Extended xx = Extended{x} * x;
    const Extended yy = Extended{y} * y;
    const Extended norm = xx + yy;
    if (!(norm < kEscapeBound && Extended{dx} * dx + Extended{dy} * dy > kSettleBound && k < kStepLimit)) break;
    const double xo = x;
    const double yo = y;
    const double m = storeDouble(norm * norm);
    x = storeDouble((xx - yy) / (Extended{m} * kDivisorFactor) + Extended{xo} * kNewtonFactor);
    y = storeDouble((1.0L - Extended{xo} / m) * (Extended{yo} * kNewtonFactor));
    dx = storeDouble(std::fabs(Extended{xo} - x));
    dy = storeDouble(std::fabs(Extended{yo} - y));
    ++k;
  }
  return k;
}

}  // namespace render
