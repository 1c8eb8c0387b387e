#pragma once

#include <cfloat>
#include <cmath>

#include "render/soft_extended.h"  // the namespace of this build's 128-bit integer

namespace render {
inline namespace NEWTON_FRACTAL_UINT128_NAMESPACE {

// The exact products that the fast path in doubles (certified_model.h) is
// built on, two ways: from the hardware's fused multiply-add, or, where
// there is none, by Veltkamp's splitting and Dekker's product in plain
// doubles. The fast path is one code over either.
//
// Both need doubles rounded to nearest at every operation: IEEE doubles
// with no wider registers behind them (FLT_EVAL_METHOD 0), and no multiply
// and add contracted into one where the source does not ask for it (the
// build's -ffp-contract=off: a fused (2^27 + 1) a - a breaks the split). A
// 32-bit x86 build computing in x87 registers (FLT_EVAL_METHOD 2) rounds
// twice, which breaks both the splitting and the error-free sums: there
// the software types alone compute. Every build that rounds doubles so has
// the split products; those whose CPU may fuse a multiply and an add have
// the fused ones too. Every
// 64-bit ARM CPU has it; x86 ones since 2013, which are asked at run time,
// and the code that uses it is built for it, with the model inlined
// (FusedProducts::run); 32-bit ARM (without VFPv4) and wasm32 have none.
#if FLT_EVAL_METHOD == 0 && FLT_RADIX == 2 && DBL_MANT_DIG == 53 && DBL_MAX_EXP == 1024 && DBL_MIN_EXP == -1021
#define NEWTON_FRACTAL_CERTIFIED_MODEL 1
#if defined(__x86_64__) || defined(__i386__)
#define NEWTON_FRACTAL_FUSED_PRODUCTS 1
#define NEWTON_FRACTAL_WITH_FUSED_MULTIPLY_ADD __attribute__((target("fma"), flatten))
inline bool hasFusedMultiplyAdd() { return __builtin_cpu_supports("fma"); }
#elif defined(__FP_FAST_FMA)
#define NEWTON_FRACTAL_FUSED_PRODUCTS 1
#define NEWTON_FRACTAL_WITH_FUSED_MULTIPLY_ADD __attribute__((flatten))
constexpr bool hasFusedMultiplyAdd() { return true; }
#endif
#endif

#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)

namespace certified {

// The sum high + low, exactly: of doubles, or of lanes of them.
template <class Value>
struct PairOf {
  Value high;
  Value low;
};
using Pair = PairOf<double>;

}  // namespace certified

// Each way gives:
// - twoProduct(a, b): a * b exactly, high the rounded product, where the
//   product is at least 2^-969, so that what its rounding loses is a
//   double too, and the operands below 2^996 (see SplitProducts);
//   twoSquare(a) the same for a * a.
// - remainder(a, q, b): a - q * b rounded once, where q * b lies within a
//   factor of two of a (q a quotient a / b to a few ulps): the residual
//   that corrects a quotient.
// - multiplyAdd(a, b, c): a * b + c, rounded once or twice. Only for small
//   corrections: each caller argues what the second rounding may cost.
// - run(code): runs code() built for this way, the model inlined.

#if defined(NEWTON_FRACTAL_FUSED_PRODUCTS)
struct FusedProducts {
  static certified::Pair twoProduct(double a, double b) {
    const double product = a * b;
    return {product, std::fma(a, b, -product)};
  }
  static certified::Pair twoSquare(double a) { return twoProduct(a, a); }
  static double remainder(double a, double q, double b) { return std::fma(-q, b, a); }
  static double multiplyAdd(double a, double b, double c) { return std::fma(a, b, c); }
  template <class Code>
  NEWTON_FRACTAL_WITH_FUSED_MULTIPLY_ADD static auto run(Code code) {
    return code();
  }
};
#endif

struct SplitProducts {
  // a as high + low, each of at most 26 significant bits (the sign of low
  // is the 27th), so that the product of two such halves is exact (Veltkamp,
  // with the factor 2^27 + 1). The scaled value must not overflow: |a| below
  // 2^1024 / (2^27 + 1), a little over 2^996. The fast path splits its
  // operands (at most 2^120), their squares' sum (2^241), 3m (2^502) and
  // the quotients next to them (2^740 at most: 2^241 over a 3m of 2^-499);
  // none comes near. Rounding to nearest is all it needs of the hardware.
  // Each is written for a double or for lanes of them alike.
  template <class V>
  static certified::PairOf<V> split(V a) {
    constexpr double kSplitter = 0x1p27 + 1;
    const V scaled = kSplitter * a;
    const V high = scaled - (scaled - a);
    return {high, a - high};
  }

  // Dekker's product: high the rounded product, low what the four exact
  // half products leave of it, each partial sum exact. Every value it
  // computes is a multiple of 2^(ea + eb - 104), ea and eb the operands'
  // exponents, and holds 53 bits at most: so each is a double, subnormal
  // or not, while ea + eb >= -970, as for a product of at least 2^-969.
  template <class V>
  static certified::PairOf<V> twoProduct(V a, V b) {
    const V product = a * b;
    const certified::PairOf<V> as = split(a), bs = split(b);
    const V low = (((as.high * bs.high - product) + as.high * bs.low) + as.low * bs.high) + as.low * bs.low;
    return {product, low};
  }

  // The same with one split: the two cross products are one, doubled
  // (exactly).
  template <class V>
  static certified::PairOf<V> twoSquare(V a) {
    const V product = a * a;
    const certified::PairOf<V> as = split(a);
    return {product, ((as.high * as.high - product) + 2.0 * as.high * as.low) + as.low * as.low};
  }

  // q * b exactly, as high + low: high lies within a factor of two of a,
  // so a - high is exact (Sterbenz), and taking low away rounds once. The
  // same double as the fused multiply-add's.
  template <class V>
  static V remainder(V a, V q, V b) {
    const certified::PairOf<V> product = twoProduct(q, b);
    return (a - product.high) - product.low;
  }

  // The product rounded, then the sum: a second rounding, of at most 2^-53
  // of |a b|.
  template <class V>
  static V multiplyAdd(V a, V b, V c) {
    return a * b + c;
  }

  template <class Code>
  [[gnu::flatten]] static auto run(Code code) {
    return code();
  }
};

#endif

}  // namespace NEWTON_FRACTAL_UINT128_NAMESPACE
}  // namespace render
