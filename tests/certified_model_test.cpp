// The fast path in doubles against the model, quantity by quantity, where it
// is weakest: the exact value next to a rounding boundary of double, where
// the model's own roundings decide; sums near the escape and settle bounds;
// cancellation; and the ends of the range the fast path takes on. Once for
// each way of having its exact products: fused, and split.
#include "render/certified_model.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "render/newton_model.h"
#include "render/newton_rows.h"

// The exact value, to 113 bits: what tells the cases that matter, where the
// double nearest the exact value is not the model's, from the rest. Both
// CPUs the tests run on have such a type.
#if defined(__SIZEOF_FLOAT128__) && defined(__x86_64__)
#define NEWTON_FRACTAL_WIDE_TYPE __float128
#elif LDBL_MANT_DIG == 113
#define NEWTON_FRACTAL_WIDE_TYPE long double
#endif

#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL) && defined(NEWTON_FRACTAL_WIDE_TYPE)

namespace {

using Wide = NEWTON_FRACTAL_WIDE_TYPE;

// The model's own values: x87's where there is one; elsewhere the software
// type's, which the tests beside this one hold to x87.
#if defined(NEWTON_FRACTAL_LONG_DOUBLE_IS_X87)
using Model = render::NewtonModel<long double>;
#else
using Model = render::NewtonModel<render::SoftExtended>;
#endif

}  // namespace

// The model's constants, exactly, in the wide type.
template <>
struct render::ModelConstants<Wide> {
  static Wide exactly(SoftExtended value) {
    Wide scaled = static_cast<Wide>(value.significand());
    for (int e = value.exponent() - 16383 - 63; e < 0; ++e) scaled /= 2;
    for (int e = value.exponent() - 16383 - 63; e > 0; --e) scaled *= 2;
    return scaled;
  }
  using Soft = ModelConstants<SoftExtended>;
  static inline const Wide unitsPerPixel = exactly(Soft::unitsPerPixel);
  static inline const Wide newtonFactor = exactly(Soft::newtonFactor);
  static inline const Wide escapeBound = exactly(Soft::escapeBound);
  static inline const Wide settleBound = exactly(Soft::settleBound);
};

namespace {

// Each quantity through an entry built as the drawing's own is: for its
// way of having the products, with the model inlined.
template <class Products>
struct Fast {
  using Model = render::CertifiedNewtonModel<Products>;
  static double coordinate(double offset, double, double) {
    return Products::run([=] { return Model::coordinate(static_cast<std::int32_t>(offset)); });
  }
  static double inside(double x, double y, double) {
    return Products::run([=] { return static_cast<double>(Model::inside(x, y)); });
  }
  static double moving(double dx, double dy, double) {
    return Products::run([=] { return static_cast<double>(Model::moving(dx, dy)); });
  }
  static double modulus(double x, double y, double) {
    return Products::run([=] { return Model::modulus(x, y); });
  }
  static double nextX(double x, double y, double m) {
    return Products::run([=] { return Model::nextX(x, y, m); });
  }
  static double nextY(double x, double y, double m) {
    return Products::run([=] { return Model::nextY(x, y, m); });
  }
  static double moved(double from, double to, double) {
    return Products::run([=] { return Model::moved(from, to); });
  }
};

template <class E>
double stored(E value) {
  return render::roundToDouble(value);
}

struct Quantity {
  const char* name;
  double (*fast)(double, double, double);
  double (*model)(double, double, double);
  // The exact value; for a comparison, its sum over the bound.
  double (*exact)(double, double, double);
  // Whether any arguments lie where the model's roundings decide. No
  // coordinate does: offset / 200 repeats 20 binary digits with no ten
  // alike in a row, so its 64-bit rounding is never a tie of double's.
  bool hasMargin = true;
};

using W = render::NewtonModel<Wide>;
double wideMoved(double from, double to) {
  const Wide difference = static_cast<Wide>(from) - static_cast<Wide>(to);
  return static_cast<double>(difference < 0 ? -difference : difference);
}

template <class Products>
std::vector<Quantity> quantities() {
  using F = Fast<Products>;
  return {
      {"coordinate", F::coordinate,
       [](double o, double, double) { return stored(Model::coordinate(static_cast<std::int32_t>(o))); },
       [](double o, double, double) { return static_cast<double>(W::coordinate(static_cast<std::int32_t>(o))); },
       false},
      {"inside", F::inside, [](double x, double y, double) { return static_cast<double>(Model::inside(x, y)); },
       [](double x, double y, double) {
         return static_cast<double>(W::squaredNorm(x, y) / render::ModelConstants<Wide>::escapeBound);
       }
      },
      {"moving", F::moving, [](double x, double y, double) { return static_cast<double>(Model::moving(x, y)); },
       [](double x, double y, double) {
         return static_cast<double>(W::squaredNorm(x, y) / render::ModelConstants<Wide>::settleBound);
       }
      },
      {"modulus", F::modulus, [](double x, double y, double) { return stored(Model::modulus(x, y)); },
       [](double x, double y, double) { return static_cast<double>(W::modulus(x, y)); }
      },
      {"nextX", F::nextX, [](double x, double y, double m) { return stored(Model::nextX(x, y, m)); },
       [](double x, double y, double m) { return static_cast<double>(W::nextX(x, y, m)); }
      },
      {"nextY", F::nextY, [](double x, double y, double m) { return stored(Model::nextY(x, y, m)); },
       [](double x, double y, double m) { return static_cast<double>(W::nextY(x, y, m)); }
      },
      {"moved", F::moved, [](double a, double b, double) { return stored(Model::moved(a, b)); },
       [](double a, double b, double) { return wideMoved(a, b); }
      },
  };
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Arguments for each quantity, drawn where its fast path is weakest.
class Arguments {
 public:
  struct Triple {
    double a, b, c;
  };

  Triple next(const char* name) {
    const std::string quantity = name;
    if (quantity == "coordinate") return coordinate();
    if (quantity == "inside") return nearCircle(1000);
    if (quantity == "moving") return nearCircle(std::sqrt(1e-6));
    if (quantity == "moved") return moved();
    return point(quantity);
  }

 private:
  Triple coordinate() {
    // Every offset a canvas of thousands of pixels has, and any other.
    const auto offset = random_() % 2 ? static_cast<std::int32_t>(random_() % 140001) - 70000
                                      : static_cast<std::int32_t>(random_());
    return {static_cast<double>(offset), 0, 0};
  }

  // A point whose squared norm is within a few ulps of radius^2, and
  // others nearby.
  Triple nearCircle(double radius) {
    const double angle = uniform() * 6.283185307179586;
    double x = radius * std::cos(angle), y = radius * std::sin(angle);
    if (random_() % 4 == 0) y = random_() % 2 ? 0.0 : std::ldexp(uniform(), -600);
    if (random_() % 4 == 0) x = radius * (1 + static_cast<int>(random_() % 17 - 8) * 0x1p-53);
    x = nudged(x, static_cast<int>(random_() % 9) - 4);
    if (random_() % 8 == 0) x = random_() % 2 ? INFINITY : NAN;
    return {x, y, 0};
  }

  // x, y and m as a step meets them, and as it never does: cancellations
  // in x^2 - y^2, in 1 - x/m and in the sum of nextX; the ends of the
  // range; zeros.
  Triple point(const std::string& quantity) {
    double x = coordinateLike(), y = coordinateLike();
    switch (random_() % 8) {
      case 0:  // x^2 - y^2 cancels
        y = nudged(random_() % 2 ? x : -x, static_cast<int>(random_() % 7) - 3);
        break;
      case 1:  // the ends of the fast path's range, and beyond
        x = std::ldexp(1 + uniform(), static_cast<int>(random_() % 7) - 123 + (random_() % 2) * 242);
        break;
      case 2:
        (random_() % 2 ? x : y) = random_() % 2 ? 0.0 : -0.0;
        break;
      default:
        break;
    }
    const long double norm = static_cast<long double>(x) * x + static_cast<long double>(y) * y;
    double m = static_cast<double>(norm * norm);  // as the step computes it, near enough
    if (quantity == "nextY" && random_() % 3 == 0) {
      // x/m next to 1, as next to the root at 1: within a few ulps, or a
      // little farther, where 1 - x/m cancels part way.
      m = random_() % 2 ? nudged(x, static_cast<int>(random_() % 41) - 20)
                        : x / (1 - std::ldexp(uniform() - 0.5, -static_cast<int>(random_() % 50)));
    }
    if (quantity == "nextX" && random_() % 3 == 0 && x != 0) {
      // (x^2 - y^2) / 3m cancels x c: the sum's two terms meet.
      m = nudged(std::fabs(static_cast<double>((static_cast<long double>(y) * y - static_cast<long double>(x) * x) /
                                               (2.0L * x))),
                 static_cast<int>(random_() % 21) - 10);
    }
    // Divisors at the end of the range and beyond it (the drawing never
    // divides by zero: its m is zero only at the centre, which takes no
    // step).
    if (random_() % 50 == 0) m = std::ldexp(1.0, static_cast<int>(random_() % 20) + (random_() % 2 ? 490 : -510));
    if (m == 0) m = 0x1p-1000;
    return {x, y, m};
  }

  // Two values whose difference lies next to a rounding boundary of
  // double: the subtrahend just under or over half an ulp of the other, or
  // any number of places below it.
  Triple moved() {
    double from = coordinateLike();
    const int exponent = std::ilogb(from == 0 ? 1.0 : from);
    double to;
    switch (random_() % 4) {
      case 3: {  // twelve places apart, the difference's 64-bit rounding a tie of double's
        const double base = std::ldexp(1 + uniform() / 2, 0), far = std::ldexp(1.0, -64);
        const double places = std::ldexp(static_cast<double>((random_() >> 24) | 1ull << 40), -52);
        const double shift = std::ldexp(1.0, static_cast<int>(random_() % 60) - 30);
        const double sign = random_() % 2 ? 1 : -1;
        from = (base + places) * shift * sign;
        to = (places - 0x1p-53 - (random_() % 2 ? far : -far)) * shift * sign;
        return {from, to, 0};
      }
      case 0:  // half an ulp, give or take a little
        to = std::ldexp(1 + static_cast<int>(random_() % 65 - 32) * 0x1p-52, exponent - 53);
        break;
      case 1:  // any size below
        to = std::ldexp(1 + uniform(), exponent - 1 - static_cast<int>(random_() % 80));
        break;
      default:  // as the step moves a point
        to = nudged(from * (1 - std::ldexp(uniform(), -static_cast<int>(random_() % 40))), 0);
        break;
    }
    if (random_() % 2) to = -to;
    if (random_() % 2) std::swap(to, from);
    return {from, to, 0};
  }

  double coordinateLike() {
    const double size = std::ldexp(1 + uniform(), static_cast<int>(random_() % 40) - 30);
    return random_() % 2 ? size : -size;
  }

  double nudged(double value, int ulps) {
    for (; ulps > 0; --ulps) value = std::nextafter(value, INFINITY);
    for (; ulps < 0; ++ulps) value = std::nextafter(value, -INFINITY);
    return value;
  }

  double uniform() { return static_cast<double>(random_() >> 11) * 0x1p-53; }

  std::mt19937_64 random_{20261224};
};

template <class Products>
struct CertifiedModel : ::testing::Test {};

#if defined(NEWTON_FRACTAL_FUSED_PRODUCTS)
using Ways = ::testing::Types<render::FusedProducts, render::SplitProducts>;
#else
using Ways = ::testing::Types<render::SplitProducts>;
#endif

class WayName {
 public:
  template <class Products>
  static std::string GetName(int) {
    return std::is_same_v<Products, render::SplitProducts> ? "SplitProducts" : "FusedProducts";
  }
};
TYPED_TEST_SUITE(CertifiedModel, Ways, WayName);

// Every quantity, 400 000 arguments each: the fast path gives the model's
// double, bit for bit, or its comparison, everywhere. Where the wide type
// can tell, the arguments must include cases that only the model's own
// roundings decide (its double not the one nearest the exact value), and,
// for the comparisons, sums within 2^-47 of the bound. The same arguments
// for both ways.
TYPED_TEST(CertifiedModel, EveryQuantityIsTheModelsAtItsWeakestArguments) {
#if defined(NEWTON_FRACTAL_FUSED_PRODUCTS)
  if (!std::is_same_v<TypeParam, render::SplitProducts> && !render::hasFusedMultiplyAdd())
    GTEST_SKIP() << "this CPU has no fused multiply-add";
#endif
  Arguments arguments;
  for (const Quantity& quantity : quantities<TypeParam>()) {
    long wrong = 0, decidedByTheModel = 0;
    constexpr long kCases = 400'000;
    for (long i = 0; i < kCases; ++i) {
      const auto [a, b, c] = arguments.next(quantity.name);
      const double fast = quantity.fast(a, b, c), model = quantity.model(a, b, c);
      if (bitsOf(fast) != bitsOf(model) && !(std::isnan(fast) && std::isnan(model)) && ++wrong <= 5)
        ADD_FAILURE() << quantity.name << std::hexfloat << "(" << a << ", " << b << ", " << c << "): fast " << fast
                      << ", model " << model;
      const double exact = quantity.exact(a, b, c);
      const bool comparison = std::string(quantity.name) == "inside" || std::string(quantity.name) == "moving";
      decidedByTheModel += comparison ? std::fabs(exact - 1) < 0x1p-47 : bitsOf(exact) != bitsOf(model);
    }
    EXPECT_EQ(wrong, 0) << quantity.name << ", of " << kCases;
    if (quantity.hasMargin) {
      EXPECT_GT(decidedByTheModel, 20) << quantity.name << ": cases at the margin";
    }
    std::printf("%-10s %ld cases, %ld at the margin\n", quantity.name, kCases, decidedByTheModel);
  }
}


// The lane kernels this CPU runs: the one it takes, and AVX2's beside
// AVX-512's (every CPU with AVX-512 has AVX2).
std::vector<render::LaneTier> lanesHere() {
  std::vector<render::LaneTier> tiers;
  if (render::laneTier() != render::LaneTier::none) tiers.push_back(render::laneTier());
  if (render::laneTier() == render::LaneTier::avx512) tiers.push_back(render::LaneTier::avx2);
  return tiers;
}

render::LaneQuantity laneQuantityOf(const std::string& name) {
  using Q = render::LaneQuantity;
  if (name == "coordinate") return Q::coordinate;
  if (name == "inside") return Q::inside;
  if (name == "moving") return Q::moving;
  if (name == "modulus") return Q::modulus;
  if (name == "nextX") return Q::nextX;
  if (name == "nextY") return Q::nextY;
  return Q::moved;
}

struct Case {
  double a, b, c;
};

// cases through a lane kernel, one lane each, against `model`; counts the
// wrong ones.
long wrongInLanes(render::LaneTier tier, const std::string& name, const std::vector<Case>& cases,
                  double (*model)(double, double, double)) {
  std::vector<double> a, b, c, out(cases.size());
  for (const Case& one : cases) a.push_back(one.a), b.push_back(one.b), c.push_back(one.c);
  render::laneQuantities(tier, laneQuantityOf(name), a.data(), b.data(), c.data(), out.data(),
                         static_cast<std::int32_t>(cases.size()));
  long wrong = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const double expected = model(a[i], b[i], c[i]);
    if (bitsOf(out[i]) != bitsOf(expected) && !(std::isnan(out[i]) && std::isnan(expected)) && ++wrong <= 5)
      ADD_FAILURE() << name << std::hexfloat << "(" << a[i] << ", " << b[i] << ", " << c[i] << ") in lanes: "
                    << out[i] << ", model " << expected;
  }
  return wrong;
}

// Whether the one-lane fast path vouches for a quantity's value itself.
template <class Products>
bool vouched(const std::string& name, double a, double b, double c) {
  using Lanes = render::certified::CertifiedLanes<render::certified::ScalarLanes<Products>>;
  if (name == "coordinate") return Lanes::coordinate(a).certified;
  if (name == "inside") return Lanes::inside(a, b).certified;
  if (name == "moving") return Lanes::moving(a, b).certified;
  if (name == "modulus") return Lanes::modulus(a, b).certified;
  if (name == "nextX") return Lanes::nextX(a, b, c).certified;
  if (name == "nextY") return Lanes::nextY(a, b, c).certified;
  return Lanes::moved(a, b).certified;
}

// The same weakest arguments through each lane kernel this CPU runs, a
// lane each: vectors whose lanes the bound vouches for side by side with
// lanes that take the software types' value, in every lane position.
TEST(CertifiedLanes, EveryQuantityIsTheModelsAtItsWeakestArgumentsInEveryLane) {
  const std::vector<render::LaneTier> tiers = lanesHere();
  if (tiers.empty()) GTEST_SKIP() << "this CPU runs no lane kernel";
  Arguments arguments;
  for (const Quantity& quantity : quantities<render::SplitProducts>()) {
    constexpr long kCases = 200'000;
    std::vector<Case> cases;
    long mixed = 0;
    for (long i = 0; i < kCases; ++i) {
      const auto [a, b, c] = arguments.next(quantity.name);
      cases.push_back({a, b, c});
    }
    // Vectors of eight with lanes of both kinds.
    for (std::size_t first = 0; first + 8 <= cases.size(); first += 8) {
      int vouchedLanes = 0;
      for (std::size_t i = first; i < first + 8; ++i)
        vouchedLanes += vouched<render::SplitProducts>(quantity.name, cases[i].a, cases[i].b, cases[i].c);
      mixed += vouchedLanes != 0 && vouchedLanes != 8;
    }
    if (std::string(quantity.name) != "coordinate") {
      EXPECT_GT(mixed, 100) << quantity.name << ": vectors mixing vouched and unvouched lanes";
    }
    for (render::LaneTier tier : tiers) EXPECT_EQ(wrongInLanes(tier, quantity.name, cases, quantity.model), 0);
    std::printf("%-10s %ld cases, %ld mixed vectors of eight\n", quantity.name, kCases, mixed);
  }
}

// Quotients x/m within 2^-100 of a point half way between two 64-bit
// quotients, next to 1, where nextY's test of the tie decides: the
// numerator and denominator of the last convergent, below 2^53, of such a
// half-way point's continued fraction, scaled to doubles. Those the
// convergent brings within 2^-100 of its point are kept.
__extension__ typedef unsigned __int128 Wide128;  // both CPUs the tests run on have it

std::vector<Case> quotientsAtTies() {
  std::vector<Case> cases;
  std::mt19937_64 random{2027};
  const Wide128 limit = static_cast<Wide128>(1) << 53;
  for (int i = 0; cases.size() < 400 && i < 100'000; ++i) {
    // Below 1 the 64-bit quotients are 2^-64 apart, above it 2^-63: the
    // half-way points are odd multiples of 2^-65 and of 2^-64. 1 - x/m is
    // 2^-20 to 2^-12, so that one 64-bit step changes the stored double.
    const bool below = i % 2 == 0;
    const int scale = below ? 65 : 64;
    const Wide128 denominator = static_cast<Wide128>(1) << scale;
    const Wide128 odd = ((random() % (static_cast<std::uint64_t>(1) << (scale - 21))) | 1) +
                        (static_cast<Wide128>(1) << (scale - 21 - static_cast<int>(random() % 8)));
    const Wide128 point = below ? denominator - (odd | 1) : denominator + (odd | 1);
    Wide128 h1 = 1, h2 = 0, k1 = 0, k2 = 1, num = point, den = denominator;
    while (den != 0) {
      const Wide128 a = num / den;
      const Wide128 h = a * h1 + h2, k = a * k1 + k2;
      if (h >= limit || k >= limit) break;
      h2 = h1, h1 = h, k2 = k1, k1 = k;
      const Wide128 rest = num - a * den;
      num = den, den = rest;
    }
    if (k1 < (limit >> 2)) continue;
    // |h1/k1 - point/2^scale| = |h1 2^scale - point k1| / (k1 2^scale).
    const Wide128 lhs = h1 << scale, rhs = point * k1;
    const Wide128 distance = lhs > rhs ? lhs - rhs : rhs - lhs;
    if (distance * (static_cast<Wide128>(1) << 100) >= k1 << scale) continue;  // not within 2^-100 (k1 > 2^51)
    const double x = std::ldexp(static_cast<double>(h1), -52), m = std::ldexp(static_cast<double>(k1), -52);
    const double y = std::ldexp(1 + static_cast<double>(random() >> 11) * 0x1p-53, -static_cast<int>(random() % 30));
    cases.push_back({random() % 2 ? x : -x, random() % 2 ? y : -y, random() % 2 ? m : std::ldexp(m, 2)});
    // x/m and 4x/4m alike; a negative x has its quotient far from 1, a check
    // of the other branch.
  }
  return cases;
}

// Squares whose sum is exact but whose square, (x^2 + y^2)^2, lands below
// 2^-1022, at a point half way between two subnormal doubles, but for a
// part far below the model's 64 bits: the model rounds to the half-way
// point, then to the even double; the exact square rounds up. The range
// test of the modulus sends these to the model: x = 2^E, y = 2^(E - b),
// so that the square is 2^4E (1 + 2^(1-2b) + 2^-4b), 2^4E = 2^(2b - 1076)
// the binade whose subnormal spacing is 2^(2 - 2b) of it.
std::vector<Case> squaresBelowTheRange() {
  std::vector<Case> cases;
  for (int b = 16; b <= 26; b += 2) {
    const int e = b / 2 - 269;
    const double x = std::ldexp(1.0, e), y = std::ldexp(1.0, e - b);
    for (const double sx : {1.0, -1.0})
      for (const double sy : {1.0, -1.0}) {
        cases.push_back({sx * x, sy * y, 0});
        cases.push_back({sy * y, sx * x, 0});
      }
  }
  return cases;
}

// Each through the fast path of both ways and through the lanes.
template <class Products>
void expectTheModels(const char* name, const std::vector<Case>& cases) {
  for (const Quantity& quantity : quantities<Products>()) {
    if (std::string(quantity.name) != name) continue;
    long wrong = 0;
    for (const Case& one : cases) {
      const double fast = quantity.fast(one.a, one.b, one.c), model = quantity.model(one.a, one.b, one.c);
      if (bitsOf(fast) != bitsOf(model) && ++wrong <= 5)
        ADD_FAILURE() << name << std::hexfloat << "(" << one.a << ", " << one.b << ", " << one.c << "): fast "
                      << fast << ", model " << model;
    }
    EXPECT_EQ(wrong, 0) << name << ", of " << cases.size();
    for (render::LaneTier tier : lanesHere()) EXPECT_EQ(wrongInLanes(tier, name, cases, quantity.model), 0);
  }
}

TYPED_TEST(CertifiedModel, NextYAtQuotientsHalfWayBetweenTwoOfTheModels) {
#if defined(NEWTON_FRACTAL_FUSED_PRODUCTS)
  if (!std::is_same_v<TypeParam, render::SplitProducts> && !render::hasFusedMultiplyAdd())
    GTEST_SKIP() << "this CPU has no fused multiply-add";
#endif
  const std::vector<Case> cases = quotientsAtTies();
  EXPECT_GE(cases.size(), 300u);
  expectTheModels<TypeParam>("nextY", cases);
}

TYPED_TEST(CertifiedModel, ModulusOfSquaresBelowTheRange) {
#if defined(NEWTON_FRACTAL_FUSED_PRODUCTS)
  if (!std::is_same_v<TypeParam, render::SplitProducts> && !render::hasFusedMultiplyAdd())
    GTEST_SKIP() << "this CPU has no fused multiply-add";
#endif
  const std::vector<Case> cases = squaresBelowTheRange();
  // The cases are what they claim: the model's square is not the exact
  // one's nearest double.
  long decided = 0;
  for (const Case& one : cases)
    decided += bitsOf(stored(Model::modulus(one.a, one.b))) != bitsOf(static_cast<double>(W::modulus(one.a, one.b)));
  EXPECT_EQ(decided, static_cast<long>(cases.size()));
  expectTheModels<TypeParam>("modulus", cases);
}

}  // namespace

#endif
