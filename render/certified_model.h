#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "render/exact_products.h"
#include "render/extended.h"
#include "render/newton_model.h"
#include "render/normal_extended.h"
#include "render/soft_extended.h"

namespace render {
inline namespace NEWTON_FRACTAL_UINT128_NAMESPACE {

// The model's quantities computed in hardware doubles, for CPUs without x87.
//
// Each stored value is the double nearest to the model's extended value. The
// fast path computes the exact value of the quantity (its operations done
// without rounding) to about 100 bits, as a sum of two doubles, and bounds
// how far the model's value can lie from it: a few 2^-64 of the operands'
// sizes, from the model's own roundings. When every value within that bound
// rounds to the same double, that double is the model's; when not (about
// one stored value in 200 at the designed extent), the model's type
// computes the quantity itself. The comparisons are decided the same way.
//
// The error-free steps need their products far from underflow and every
// value finite: operands beyond 2^+-120 (zeros aside), and the divisor
// beyond 2^+-500, go to the model's type at once. Within those, every
// exact product below is at least 2^-499 (or zero) and every factor split
// at most 2^740, as exact_products.h asks.
//
// Each bound below is argued where it is set. u = 2^-64 is the model's
// rounding unit: one of its operations errs by at most u times its result.
//
// Values that more than one quantity of a step computes from the same
// arguments (the squares of x and y, their halves in the split products,
// 1/m) are computed before the test of the arguments, whatever they are:
// where they dominate, the compiler computes them once a step, as no
// quantity's fallback can then stand between. Computed from arguments the
// test turns away, they are at most infinite or NaN, and unused; 1/m is
// taken of no zero.
//
// Products is how the exact products are had (exact_products.h): from the
// hardware's fused multiply-add, or split in plain doubles. The arguments
// hold for both; where the split way rounds once more (multiplyAdd), they
// say what that costs.
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)

template <class Products>
struct CertifiedNewtonModel {
  static double coordinate(std::int32_t offset);
  static bool inside(double x, double y);
  static bool moving(double dx, double dy);
  static double modulus(double x, double y);
  static double nextX(double x, double y, double m);
  static double nextY(double x, double y, double m);
  static double moved(double from, double to);
};

namespace certified {

// a + b exactly, high the rounded sum (Knuth's TwoSum).
inline Pair twoSum(double a, double b) {
  const double sum = a + b;
  const double bPart = sum - a;
  return {sum, (a - (sum - bPart)) + (b - bPart)};
}

// a + b exactly where |a| >= |b| (Dekker's Fast2Sum).
inline Pair fastTwoSum(double a, double b) {
  const double sum = a + b;
  return {sum, b - (sum - a)};
}

// Whether every value within `bound` of high + low rounds to `high`: then
// the model's value, which lies that close, is stored as `high`. Rounding
// is monotonic, so the two ends decide for everything between them. The
// ends are rounded themselves, by at most 2^-53 (|low| + bound); each bound
// below exceeds what it must cover by far more than that.
inline bool roundsTo(double high, double low, double bound) {
  return high + (low + bound) == high && high + (low - bound) == high;
}

// Zero, or far enough from both ends of double's range (see above).
inline bool usable(double value) {
  const double size = std::fabs(value);
  return (size >= 0x1p-120 && size <= 0x1p120) || value == 0;
}
inline bool usableDivisor(double m) { return m >= 0x1p-500 && m <= 0x1p500; }

// 2^exponent, for the constants below.
constexpr double powerOfTwo(int exponent) {
  double power = 1;
  for (; exponent > 0; --exponent) power *= 2;
  for (; exponent < 0; ++exponent) power /= 2;
  return power;
}

// A positive extended constant as the sum of two doubles: its top 53 bits
// and the other 11.
constexpr Pair partsOf(SoftExtended value) {
  const int scale = value.exponent() - SoftExtendedArithmetic::kBias - 63;
  return {static_cast<double>(value.significand() >> 11 << 11) * powerOfTwo(scale),
          static_cast<double>(value.significand() & 0x7FF) * powerOfTwo(scale)};
}

using Constants = ModelConstants<SoftExtended>;
inline constexpr Pair kUnitsPerPixel = partsOf(Constants::unitsPerPixel);
inline constexpr Pair kNewtonFactor = partsOf(Constants::newtonFactor);
inline constexpr double kEscapeBound = partsOf(Constants::escapeBound).high;  // 10^6 exactly
inline constexpr double kSettleBound = partsOf(Constants::settleBound).high;  // within 2^-52 of the model's

// The model's quotient, rounded to 64 bits, from a pair within 2^-100 of
// the exact one, where that lies between 1/2 and 2: its top 53 bits, and
// the rest rounded to the 64-bit grid (2^-64 apart below 1, 2^-63 above) by
// adding and taking away a constant whose last place is the grid's. False
// within 2^-100 of a point half way between two of the grid's, which the
// pair cannot decide, and at 1/2, 1 and 2, where it cannot tell the binade.
inline bool roundTo64Bits(Pair quotient, Pair& rounded) {
  if (!(quotient.high > 0.5 && quotient.high < 2 && quotient.high != 1)) return false;
  const double spacing = quotient.high < 1 ? 0x1p-64 : 0x1p-63;
  const double shifter = 0x1.8p52 * spacing;
  const double low = (quotient.low + shifter) - shifter;
  rounded = {quotient.high, low};
  return std::fabs(std::fabs(quotient.low - low) - spacing / 2) > 0x1p-100;
}

// The model's own answer, where the doubles could not vouch for one:
// computed in normal numbers, or, where they decline, in the whole
// arithmetic. Kept out of the fast path's way.
template <class Quantity, class... Arguments>
[[gnu::noinline, gnu::cold]] auto exactly(Quantity quantity, Arguments... arguments) {
  NormalExtended::clearDeclined();
  const auto value = quantity.template operator()<NormalExtended>(arguments...);
  if (!NormalExtended::declined()) return value;
  return quantity.template operator()<SoftExtended>(arguments...);
}

}  // namespace certified

// offset * unitsPerPixel, the one rounding the model's; the product of the
// offset (31 bits) and the constant's low 11 bits is exact, so the pair
// misses the exact product by one rounding of its low part, under
// 2^-104 of it. The model errs by u of it; the bound is 2u.
template <class Products>
double CertifiedNewtonModel<Products>::coordinate(std::int32_t offset) {
  using namespace certified;
  const double point = offset;
  const Pair product = Products::twoProduct(point, kUnitsPerPixel.high);
  const Pair exact = fastTwoSum(product.high, product.low + point * kUnitsPerPixel.low);
  if (roundsTo(exact.high, exact.low, std::fabs(exact.high) * 0x1p-63)) return exact.high;
  return exactly([]<class E>(std::int32_t o) { return roundToDouble(NewtonModel<E>::coordinate(o)); }, offset);
}

// x^2 + y^2 in doubles is within 2^-51.9 of the exact value, and the model's
// within 2.01u: a sum more than 2^-48 from the bound is on the same side in
// both. Tiny squares that underflow err by less than 2^-1074; an overflow
// is infinite in both, and a NaN is left to the model.
template <class Products>
bool CertifiedNewtonModel<Products>::inside(double x, double y) {
  using namespace certified;
  const double norm = x * x + y * y;
  if (norm < kEscapeBound * (1 - 0x1p-48)) return true;
  if (norm > kEscapeBound * (1 + 0x1p-48)) return false;
  return exactly([]<class E>(double a, double b) { return NewtonModel<E>::inside(a, b); }, x, y);
}

// As above; the settle bound's top 53 bits are within 2^-52 of the model's.
template <class Products>
bool CertifiedNewtonModel<Products>::moving(double dx, double dy) {
  using namespace certified;
  const double distance = dx * dx + dy * dy;
  if (distance > kSettleBound * (1 + 0x1p-48)) return true;
  if (distance < kSettleBound * (1 - 0x1p-48)) return false;
  return exactly([]<class E>(double a, double b) { return NewtonModel<E>::moving(a, b); }, dx, dy);
}

// m = (x^2 + y^2)^2. The model's three roundings of positive values put it
// within (1 + u)^5 - 1 < 5.01u of the exact value. The pair, with n the
// exact x^2 + y^2 and s + t its pair (|t| below 2^-52 s, itself within
// 2^-104 n), misses n^2 by 2^-103 n^2 from t's error, 2^-104 from t^2
// left out, and 2^-103 from the rounding of 2 s t + the square's low part,
// 2^-104 more where the product is rounded first: under 2^-100 of it. The
// bound is 8u of the result.
template <class Products>
double CertifiedNewtonModel<Products>::modulus(double x, double y) {
  using namespace certified;
  // Before the test, as in nextX (see above).
  const Pair xx = Products::twoSquare(x), yy = Products::twoSquare(y);
  if (usable(x) && usable(y)) {
    const Pair sum = twoSum(xx.high, yy.high);
    const double sumLow = sum.low + (xx.low + yy.low);
    const Pair square = Products::twoSquare(sum.high);
    // The low part is below 2^-50 of the high one, so Fast2Sum is exact.
    const Pair exact = fastTwoSum(square.high, Products::multiplyAdd(2 * sum.high, sumLow, square.low));
    if (roundsTo(exact.high, exact.low, exact.high * 0x1p-61)) return exact.high;
  }
  return certified::exactly([]<class E>(double a, double b) { return roundToDouble(NewtonModel<E>::modulus(a, b)); },
                            x, y);
}

// (x^2 - y^2) / 3m + x c, c the model's 2/3. The model's 3m is exact. Its
// other roundings: the squares err by u each, the difference, quotient,
// product and sum by u of their results; so, with n = x^2 + y^2 and V the
// exact value, it errs by at most 3.001u n/3m + 1.001u |x c| + 1.001u |V|.
// The pair misses V by under 2^-97 (n/3m + |x|); the split products'
// second roundings, of corrections below 2^-52 n and 2^-53 |x|, add under
// 2^-105 (n/3m + |x|) to that. The bound is
// 4u (0.34 n/m + |x| + |V|), n/m taken from the reciprocal 1/m.
template <class Products>
double CertifiedNewtonModel<Products>::nextX(double x, double y, double m) {
  using namespace certified;
  // Before the test, as in modulus and nextY (see above).
  const Pair xx = Products::twoSquare(x), yy = Products::twoSquare(y);
  const double reciprocal = m != 0 ? 1 / m : 0;
  if (usable(x) && usable(y) && usableDivisor(m)) {
    const Pair difference = twoSum(xx.high, -yy.high);
    const double differenceLow = difference.low + (xx.low - yy.low);
    // The quotient: a first one from the reciprocal, to 2^-51, then what it
    // leaves over divided again. The remainder of the divisor's high part
    // is rounded once, the divisor's low part (below 2^-53 of it) times the
    // quotient a correction below 2^-52 n; the residual is had to 2^-100 n.
    const double divisorReciprocal = reciprocal * (1.0 / 3.0);
    // 3m = 2m + m, exactly as a sum (2m is exact, and the larger).
    const Pair divisor = fastTwoSum(2 * m, m);
    const double quotient = difference.high * divisorReciprocal;
    const double residual = Products::multiplyAdd(
        -quotient, divisor.low, Products::remainder(difference.high, quotient, divisor.high) + differenceLow);
    const double quotientLow = residual * divisorReciprocal;
    const Pair product = Products::twoProduct(x, kNewtonFactor.high);
    // c's low part is below 2^-53 of it: a correction below 2^-53 |x|.
    const double productLow = Products::multiplyAdd(x, kNewtonFactor.low, product.low);
    const Pair sum = twoSum(quotient, product.high);
    const double sumLow = sum.low + (quotientLow + productLow);
    // Fast2Sum is exact unless the sum cancels so far that its low part
    // outweighs its high one; then the result is below 2^-49 of |x| + n/m,
    // the bound far above its ulp, and the check fails whatever the pair.
    // So it does for a zero, the bound being positive.
    const Pair exact = fastTwoSum(sum.high, sumLow);
    const double normOverM = (xx.high + yy.high) * reciprocal;
    const double bound = (0.34 * normOverM + std::fabs(x) + std::fabs(exact.high)) * 0x1p-62;
    if (roundsTo(exact.high, exact.low, bound)) return exact.high;
  }
  return exactly([]<class E>(double a, double b, double c) { return roundToDouble(NewtonModel<E>::nextX(a, b, c)); },
                 x, y, m);
}

// (1 - x/m) (y c). With q = x/m and g = 1 - q exact, the model's roundings
// of the quotient, difference, product and final product put it within
// |y c| u (1.001 |q| + 3.001 |g|) of the exact value; the pair misses that
// by under 2^-99 |y| (|q| + |g|), the split products' second roundings of
// corrections below 2^-51 |y| (|q| + |g|) included. The bound is
// 4u |y| (|q| + |g|).
//
// Where q lies between 1/2 and 2 (next to the root at 1, where 1 - q
// cancels and u |q| would outweigh the result), the model's rounded
// quotient is computed itself, and 1 - q from it is exact, as in the model:
// only the two roundings of the products are left, 2.001u of the result,
// and the pair's error, under 2^-103 |y c|, and under 2^-102 |y c| with the
// split products' second roundings: |1 - q| is below 1, the quotient's low
// part below 2^-53 and the factor's below 2^-51 |y c|, so the corrections
// are below 2^-51 |y c| and their second roundings below 2^-104 |y c|.
// The bound is 4u of the result and 2^-100 |y c|.
template <class Products>
double CertifiedNewtonModel<Products>::nextY(double x, double y, double m) {
  using namespace certified;
  // Before the test, as in modulus and nextX (see above).
  const double reciprocal = m != 0 ? 1 / m : 0;
  const Pair factor = Products::twoProduct(y, kNewtonFactor.high);
  const double factorLow = Products::multiplyAdd(y, kNewtonFactor.low, factor.low);
  if (usable(x) && usable(y) && usableDivisor(m)) {
    const double quotient = x * reciprocal;
    const double quotientLow = Products::remainder(x, quotient, m) * reciprocal;
    Pair modelQuotient;
    if (roundTo64Bits(fastTwoSum(quotient, quotientLow), modelQuotient)) {
      const double difference = 1 - modelQuotient.high, differenceLow = -modelQuotient.low;
      const Pair product = Products::twoProduct(difference, factor.high);
      const double productLow = Products::multiplyAdd(
          difference, factorLow, Products::multiplyAdd(differenceLow, factor.high, product.low));
      if (std::fabs(productLow) <= std::fabs(product.high)) {
        const Pair exact = fastTwoSum(product.high, productLow);
        const double bound = std::fabs(exact.high) * 0x1p-62 + std::fabs(factor.high) * 0x1p-100;
        if (exact.high != 0 && roundsTo(exact.high, exact.low, bound)) return exact.high;
      }
    } else {
      const Pair difference = twoSum(1.0, -quotient);
      const double differenceLow = difference.low - quotientLow;
      const Pair product = Products::twoProduct(difference.high, factor.high);
      const double productLow = Products::multiplyAdd(
          difference.high, factorLow, Products::multiplyAdd(differenceLow, factor.high, product.low));
      // As in nextX, a product whose low part outweighs its high one has 1 - q
      // below 2^-50 of q and fails the check. A zero product (y = 0) has a
      // zero bound, and its sign is the model's to give.
      const Pair exact = fastTwoSum(product.high, productLow);
      const double bound =
          std::fabs(y) * (std::fabs(quotient) + std::fabs(difference.high) + std::fabs(differenceLow)) * 0x1p-62;
      if (product.high != 0 && roundsTo(exact.high, exact.low, bound)) return exact.high;
    }
  }
  return exactly([]<class E>(double a, double b, double c) { return roundToDouble(NewtonModel<E>::nextY(a, b, c)); },
                 x, y, m);
}

// |from - to|. Two doubles within 2^10 of each other in size differ by a
// number of at most 64 bits, which the model's subtraction gives exactly:
// stored, it is the double nearest, the hardware's difference. A
// difference that is a double is exact in both, whatever the sizes.
// Otherwise the model rounds the difference once, by u of it, and the
// bound is 2u. An infinity or a NaN leaves a NaN in the size or the low
// part, which no test passes.
template <class Products>
double CertifiedNewtonModel<Products>::moved(double from, double to) {
  using namespace certified;
  const Pair difference = twoSum(from, -to);
  const double size = std::fabs(difference.high);
  const bool close = std::fabs(to) <= std::fabs(from) * 0x1p10 && std::fabs(from) <= std::fabs(to) * 0x1p10;
  if ((close && size < INFINITY) || difference.low == 0) return size;
  if (size >= 0x1p-900 && roundsTo(difference.high, difference.low, size * 0x1p-63)) return size;
  return exactly([]<class E>(double a, double b) { return roundToDouble(NewtonModel<E>::moved(a, b)); }, from, to);
}

#endif

}  // namespace NEWTON_FRACTAL_UINT128_NAMESPACE
}  // namespace render
