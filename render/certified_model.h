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
// Each quantity is written once, for lanes of doubles (CertifiedLanes
// below): it computes every lane's value and whether the bound vouches for
// it, each lane on its own; the one-lane case, a double, is the scalar
// fast path (CertifiedNewtonModel), and the SIMD kernels (lane_rows.h) run
// four, eight or two lanes. A lane the bound cannot vouch for, or whose
// arguments the test of the range turns away, takes the model's own value
// (render::exact, computed in the software types). Everything a quantity
// computes before its last test is computed whatever the arguments: from
// arguments the test turns away the values are at most infinite or NaN,
// and unused; 1/m is taken of no zero. So the squares of x and y, their
// halves in the split products, and 1/m, which more than one quantity of a
// step computes from the same arguments, are computed once a step.
//
// Lanes (L) gives the lane type and its operations, and how the exact
// products are had (exact_products.h): from the hardware's fused
// multiply-add, or split in plain doubles. The arguments hold for both;
// where the split way rounds once more (multiplyAdd), they say what that
// costs.
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)

// The model's own values, where the fast path cannot vouch for one:
// computed in normal numbers, or, where they decline, in the whole
// arithmetic (exact_quantities.cpp). Out of line, and built for every CPU:
// the SIMD kernels call them too.
namespace exact {
[[gnu::cold]] double coordinate(std::int32_t offset);
[[gnu::cold]] bool inside(double x, double y);
[[gnu::cold]] bool moving(double dx, double dy);
[[gnu::cold]] double modulus(double x, double y);
[[gnu::cold]] double nextX(double x, double y, double m);
[[gnu::cold]] double nextY(double x, double y, double m);
[[gnu::cold]] double moved(double from, double to);
}  // namespace exact

namespace certified {

// A value of each lane, and whether the fast path vouches for it there.
template <class Value, class Mask>
struct Certified {
  Value value;
  Mask certified;
};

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

// One double as the one-lane case: Products the way its exact products
// are had.
template <class Products>
struct ScalarLanes : Products {
  using Value = double;
  using Mask = bool;
  static constexpr int kLanes = 1;
  static Value splat(double value) { return value; }
  static Value abs(Value value) { return std::fabs(value); }
  static Value select(Mask mask, Value ifSet, Value ifClear) { return mask ? ifSet : ifClear; }
  static Mask butNot(Mask mask, Mask without) { return mask && !without; }
  static bool any(Mask mask) { return mask; }
};

// Masks are combined with & and |, whatever the lane type: for the
// one-lane case they are bools, each test's result, all computed, and no
// branch between them is wanted.
#if defined(__clang__)
#if __has_warning("-Wbitwise-instead-of-logical")
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wbitwise-instead-of-logical"
#define NEWTON_FRACTAL_BITWISE_MASKS_PUSHED 1
#endif
#endif

// The fast path's quantities for lanes of doubles, each lane on its own.
template <class L>
struct CertifiedLanes {
  using V = typename L::Value;
  using M = typename L::Mask;
  using P = PairOf<V>;
  using Value = Certified<V, M>;
  using Comparison = Certified<M, M>;

  // a + b exactly, high the rounded sum (Knuth's TwoSum).
  static P twoSum(V a, V b) {
    const V sum = a + b;
    const V bPart = sum - a;
    return {sum, (a - (sum - bPart)) + (b - bPart)};
  }

  // a + b exactly where |a| >= |b| (Dekker's Fast2Sum).
  static P fastTwoSum(V a, V b) {
    const V sum = a + b;
    return {sum, b - (sum - a)};
  }

  // Whether every value within `bound` of high + low rounds to `high`: then
  // the model's value, which lies that close, is stored as `high`. Rounding
  // is monotonic, so the two ends decide for everything between them. The
  // ends are rounded themselves, by at most 2^-53 (|low| + bound); each bound
  // below exceeds what it must cover by far more than that.
  static M roundsTo(V high, V low, V bound) {
    return (high + (low + bound) == high) & (high + (low - bound) == high);
  }

  // Zero, or far enough from both ends of double's range (see above).
  static M usable(V value) {
    const V size = L::abs(value);
    return ((size >= 0x1p-120) & (size <= 0x1p120)) | (value == 0.0);
  }
  static M usableDivisor(V m) { return (m >= 0x1p-500) & (m <= 0x1p500); }

  // 1/m where m is a divisor the fast path takes; 1 elsewhere.
  static V reciprocal(V m) { return 1.0 / L::select(usableDivisor(m), m, L::splat(1)); }

  // The model's quotient, rounded to 64 bits, from a pair within 2^-100 of
  // the exact one, where that lies between 1/2 and 2: its top 53 bits, and
  // the rest rounded to the 64-bit grid (2^-64 apart below 1, 2^-63 above) by
  // adding and taking away a constant whose last place is the grid's. False
  // within 2^-100 of a point half way between two of the grid's, which the
  // pair cannot decide, and at 1/2, 1 and 2, where it cannot tell the binade.
  static M roundTo64Bits(P quotient, P& rounded) {
    const M inBinade = (quotient.high > 0.5) & (quotient.high < 2.0) & (quotient.high != 1.0);
    const V spacing = L::select(quotient.high < 1.0, L::splat(0x1p-64), L::splat(0x1p-63));
    const V shifter = 0x1.8p52 * spacing;
    const V low = (quotient.low + shifter) - shifter;
    rounded = {quotient.high, low};
    return inBinade & (L::abs(L::abs(quotient.low - low) - spacing * 0.5) > 0x1p-100);
  }

  // offset * unitsPerPixel, the one rounding the model's; the product of the
  // offset (31 bits) and the constant's low 11 bits is exact, so the pair
  // misses the exact product by one rounding of its low part, under
  // 2^-104 of it. The model errs by u of it; the bound is 2u.
  static Value coordinate(V point) {
    const P product = L::twoProduct(point, L::splat(kUnitsPerPixel.high));
    const P exact = fastTwoSum(product.high, product.low + point * kUnitsPerPixel.low);
    return {exact.high, roundsTo(exact.high, exact.low, L::abs(exact.high) * 0x1p-63)};
  }

  // x^2 + y^2 in doubles is within 2^-51.9 of the exact value, and the model's
  // within 2.01u: a sum more than 2^-48 from the bound is on the same side in
  // both. Tiny squares that underflow err by less than 2^-1074; an overflow
  // is infinite in both, and a NaN is left to the model.
  static Comparison inside(V x, V y) {
    const V norm = x * x + y * y;
    const M below = norm < kEscapeBound * (1 - 0x1p-48);
    return {below, M(below | (norm > kEscapeBound * (1 + 0x1p-48)))};
  }

  // As above; the settle bound's top 53 bits are within 2^-52 of the model's.
  static Comparison moving(V dx, V dy) {
    const V distance = dx * dx + dy * dy;
    const M above = distance > kSettleBound * (1 + 0x1p-48);
    return {above, M(above | (distance < kSettleBound * (1 - 0x1p-48)))};
  }

  // m = (x^2 + y^2)^2. The model's three roundings of positive values put it
  // within (1 + u)^5 - 1 < 5.01u of the exact value. With n the exact
  // x^2 + y^2 and s + t its pair: s is the rounded sum of the squares' high
  // parts, and t the rest rounded once, so |t| is at most 2^-52 s (1 + 2^-54)
  // (half an ulp of s, 2^-53 s at most, and the squares' low parts, 2^-53
  // of each square, rounded into it), and s + t is within 2^-104 n. The pair
  // misses n^2 by 2^-103 n^2 from t's error, |t|^2 <= 2^-104 (1 + 2^-53) n^2
  // from t^2 left out, and 2^-103 from the rounding of 2 s t + the square's
  // low part, 2^-104 more where the product is rounded first: in all at
  // most 3 * 2^-103 = 2^-101.4 of n^2 (fused: 2^-101.7), beside the
  // model's 5.01u. The bound, 8u of the result, exceeds the two by 2.99u
  // (the pair's share is under 2^-37 u): that is its margin. The test of
  // the range (operands within 2^+-120) keeps the squares' products exact:
  // without it a product below 2^-969 loses what its low part should hold,
  // and once m is subnormal the bound itself underflows to zero, so the
  // fast path gives the exact square's rounding where the model rounds
  // twice, to 64 bits and then to the subnormal double (the tests' squares
  // below the range: x = 2^-260, y = 2^-278, whose m lies half way between
  // two subnormals but for 2^-1112).
  static Value modulus(V x, V y) {
    const P xx = L::twoSquare(x), yy = L::twoSquare(y);
    const P sum = twoSum(xx.high, yy.high);
    const V sumLow = sum.low + (xx.low + yy.low);
    const P square = L::twoSquare(sum.high);
    // The low part is below 2^-50 of the high one, so Fast2Sum is exact.
    const P exact = fastTwoSum(square.high, L::multiplyAdd(2.0 * sum.high, sumLow, square.low));
    return {exact.high, M(usable(x) & usable(y) & roundsTo(exact.high, exact.low, exact.high * 0x1p-61))};
  }

  // (x^2 - y^2) / 3m + x c, c the model's 2/3. The model's 3m is exact. Its
  // other roundings: the squares err by u each, the difference, quotient,
  // product and sum by u of their results; so, with n = x^2 + y^2 and V the
  // exact value, it errs by at most 3.001u n/3m + 1.001u |x c| + 1.001u |V|.
  // The pair misses V by under 2^-97 (n/3m + |x|); the split products'
  // second roundings, of corrections below 2^-52 n and 2^-53 |x|, add under
  // 2^-105 (n/3m + |x|) to that. The bound is
  // 4u (0.34 n/m + |x| + |V|), n/m taken from the reciprocal 1/m.
  static Value nextX(V x, V y, V m) {
    const P xx = L::twoSquare(x), yy = L::twoSquare(y);
    const V reciprocal = CertifiedLanes::reciprocal(m);
    const P difference = twoSum(xx.high, -yy.high);
    const V differenceLow = difference.low + (xx.low - yy.low);
    // The quotient: a first one from the reciprocal, to 2^-51, then what it
    // leaves over divided again. The remainder of the divisor's high part
    // is rounded once, the divisor's low part (below 2^-53 of it) times the
    // quotient a correction below 2^-52 n; the residual is had to 2^-100 n.
    const V divisorReciprocal = reciprocal * (1.0 / 3.0);
    // 3m = 2m + m, exactly as a sum (2m is exact, and the larger).
    const P divisor = fastTwoSum(2.0 * m, m);
    const V quotient = difference.high * divisorReciprocal;
    const V residual = L::multiplyAdd(-quotient, divisor.low,
                                      L::remainder(difference.high, quotient, divisor.high) + differenceLow);
    const V quotientLow = residual * divisorReciprocal;
    const P product = L::twoProduct(x, L::splat(kNewtonFactor.high));
    // c's low part is below 2^-53 of it: a correction below 2^-53 |x|.
    const V productLow = L::multiplyAdd(x, L::splat(kNewtonFactor.low), product.low);
    const P sum = twoSum(quotient, product.high);
    const V sumLow = sum.low + (quotientLow + productLow);
    // Fast2Sum is exact unless the sum cancels so far that its low part
    // outweighs its high one; then the result is below 2^-49 of |x| + n/m,
    // the bound far above its ulp, and the check fails whatever the pair.
    // So it does wherever x or y is not zero, the bound being positive
    // there. At x = y = 0, with any divisor the range takes, every term is
    // zero and so is the bound: the fast path gives +0 (the quotient's 0/3m
    // and x c are +0 or -0, and their sum +0 in either order of signs), and
    // the model's sum of the same two zeros is +0 too, for all four
    // combinations of the signs of x and y. The iteration never asks there:
    // its m would be 0, outside the range.
    const P exact = fastTwoSum(sum.high, sumLow);
    const V normOverM = (xx.high + yy.high) * reciprocal;
    const V bound = (0.34 * normOverM + L::abs(x) + L::abs(exact.high)) * 0x1p-62;
    return {exact.high, M(usable(x) & usable(y) & usableDivisor(m) & roundsTo(exact.high, exact.low, bound))};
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
  // and the pair's error. That error, counted term by term (the factor's
  // pair, to 2^-106 |y c| and its low part's product rounded; the
  // quotient's low part times the factor, rounded; the product's pair),
  // adds to 2^-106 (3.5 + 5 |1 - q|) |y c| with fused products: at most
  // 1.06 * 2^-103 |y c|, as q nears 2 (the largest a search of 3 * 10^9
  // argument sets found is 0.654 * 2^-103 |y c|, at x = 0x1.d0ba89f3a8953p-2,
  // y = -0x1.bef61ede23bd9p-24, m = 0x1.d1fceaca12edcp-3). The split
  // products' second roundings add under 2^-104 |y c|: |1 - q| is below 1,
  // the quotient's low part below 2^-53 and the factor's below 2^-51 |y c|,
  // so the corrections are below 2^-51 |y c|. In all under 2^-102 |y c|.
  // The bound is 4u of the result and 2^-100 |y c|: 2^-100 covers the
  // pair's error four times over (a margin of 3 * 2^-102 |y c|), and 4u
  // the products' roundings with 1.999u to spare.
  //
  // The test of the tie (roundTo64Bits) is what makes 1 - q the model's:
  // within 2^-100 of a point half way between two 64-bit quotients, the
  // pair cannot tell which way the model rounds, and the general bound
  // decides instead.
  static Value nextY(V x, V y, V m) {
    const V reciprocal = CertifiedLanes::reciprocal(m);
    const P factor = L::twoProduct(y, L::splat(kNewtonFactor.high));
    const V factorLow = L::multiplyAdd(y, L::splat(kNewtonFactor.low), factor.low);
    const M inRange = usable(x) & usable(y) & usableDivisor(m);
    const V quotient = x * reciprocal;
    const V quotientLow = L::remainder(x, quotient, m) * reciprocal;
    P modelQuotient;
    const M nearRoot = roundTo64Bits(fastTwoSum(quotient, quotientLow), modelQuotient);
    V value = L::splat(0);
    M certified{};
    // Each way is computed where a lane takes it: a single double takes one.
    if (L::any(inRange & nearRoot)) {
      const V difference = 1.0 - modelQuotient.high, differenceLow = -modelQuotient.low;
      const P product = L::twoProduct(difference, factor.high);
      const V productLow =
          L::multiplyAdd(difference, factorLow, L::multiplyAdd(differenceLow, factor.high, product.low));
      const P exact = fastTwoSum(product.high, productLow);
      const V bound = L::abs(exact.high) * 0x1p-62 + L::abs(factor.high) * 0x1p-100;
      const M vouched = (L::abs(productLow) <= L::abs(product.high)) & (exact.high != 0.0) &
                        roundsTo(exact.high, exact.low, bound);
      value = exact.high;
      certified = nearRoot & vouched;
    }
    if (L::any(L::butNot(inRange, nearRoot))) {
      const P difference = twoSum(L::splat(1), -quotient);
      const V differenceLow = difference.low - quotientLow;
      const P product = L::twoProduct(difference.high, factor.high);
      const V productLow =
          L::multiplyAdd(difference.high, factorLow, L::multiplyAdd(differenceLow, factor.high, product.low));
      // As in nextX, a product whose low part outweighs its high one has 1 - q
      // below 2^-50 of q and fails the check. A zero product (y = 0) has a
      // zero bound, and its sign is the model's to give.
      const P exact = fastTwoSum(product.high, productLow);
      const V bound = L::abs(y) * (L::abs(quotient) + L::abs(difference.high) + L::abs(differenceLow)) * 0x1p-62;
      const M vouched = (product.high != 0.0) & roundsTo(exact.high, exact.low, bound);
      value = L::select(nearRoot, value, exact.high);
      certified = certified | L::butNot(vouched, nearRoot);
    }
    return {value, M(inRange & certified)};
  }

  // |from - to|. Two doubles within 2^10 of each other in size differ by a
  // number of at most 64 bits, which the model's subtraction gives exactly:
  // stored, it is the double nearest, the hardware's difference. A
  // difference that is a double is exact in both, whatever the sizes.
  // Otherwise the model rounds the difference once, by u of it, and the
  // bound is 2u. An infinity or a NaN leaves a NaN in the size or the low
  // part, which no test passes.
  static Value moved(V from, V to) {
    const P difference = twoSum(from, -to);
    const V size = L::abs(difference.high);
    const M close = (L::abs(to) <= L::abs(from) * 0x1p10) & (L::abs(from) <= L::abs(to) * 0x1p10);
    const M exactly = (close & (size < INFINITY)) | (difference.low == 0.0);
    return {size, M(exactly | ((size >= 0x1p-900) & roundsTo(difference.high, difference.low, size * 0x1p-63)))};
  }
};

#if defined(NEWTON_FRACTAL_BITWISE_MASKS_PUSHED)
#pragma clang diagnostic pop
#undef NEWTON_FRACTAL_BITWISE_MASKS_PUSHED
#endif

}  // namespace certified

// The fast path for one double at a time: each quantity's one lane, or the
// model's own value where the bound cannot vouch for it.
template <class Products>
struct CertifiedNewtonModel {
  using Lanes = certified::CertifiedLanes<certified::ScalarLanes<Products>>;
  template <class Certified, class Exact>
  static auto vouched(Certified lane, Exact exact) {
    return lane.certified ? lane.value : exact();
  }
  static double coordinate(std::int32_t offset) {
    return vouched(Lanes::coordinate(offset), [=] { return exact::coordinate(offset); });
  }
  static bool inside(double x, double y) {
    return vouched(Lanes::inside(x, y), [=] { return exact::inside(x, y); });
  }
  static bool moving(double dx, double dy) {
    return vouched(Lanes::moving(dx, dy), [=] { return exact::moving(dx, dy); });
  }
  static double modulus(double x, double y) {
    return vouched(Lanes::modulus(x, y), [=] { return exact::modulus(x, y); });
  }
  static double nextX(double x, double y, double m) {
    return vouched(Lanes::nextX(x, y, m), [=] { return exact::nextX(x, y, m); });
  }
  static double nextY(double x, double y, double m) {
    return vouched(Lanes::nextY(x, y, m), [=] { return exact::nextY(x, y, m); });
  }
  static double moved(double from, double to) {
    return vouched(Lanes::moved(from, to), [=] { return exact::moved(from, to); });
  }
};

#endif

}  // namespace NEWTON_FRACTAL_UINT128_NAMESPACE
}  // namespace render
