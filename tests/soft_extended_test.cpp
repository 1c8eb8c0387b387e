// The software extended type against the x87 hardware, operation by
// operation and picture by picture; and, on every CPU, the step counts of
// the whole picture against the ones x86 computes.
#include "render/soft_extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "render/extended.h"
#include "render/newton_iteration.h"
#include "tests/support/visited_pixels.h"

namespace {

using render::SoftExtended;

// Computed with the x87 hardware; every CPU must draw the same picture.
TEST(EveryCpu, StepCountsAtTheDesignedExtentAreThoseOfX86) {
  EXPECT_EQ(support::stepCountHash(650, 512, render::newtonSteps), NEWTON_FRACTAL_X86_STEP_HASH_650x512);
}

#if defined(NEWTON_FRACTAL_LONG_DOUBLE_IS_X87)

struct Bits {
  bool negative;
  std::uint16_t exponent;
  std::uint64_t significand;
  friend bool operator==(const Bits&, const Bits&) = default;
};

Bits bitsOf(long double value) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &value, sizeof value);
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  return {static_cast<bool>(signAndExponent >> 15), static_cast<std::uint16_t>(signAndExponent & 0x7FFF), significand};
}

Bits bitsOf(const SoftExtended& value) { return {value.negative(), value.exponent(), value.significand()}; }

long double hardware(const Bits& bits) {
  long double value = 0;
  unsigned char bytes[sizeof(long double)] = {};
  const auto signAndExponent = static_cast<std::uint16_t>(bits.negative << 15 | bits.exponent);
  std::memcpy(bytes, &bits.significand, 8);
  std::memcpy(bytes + 8, &signAndExponent, 2);
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

SoftExtended software(const Bits& bits) {
  return SoftExtended::fromBits(bits.negative, bits.exponent, bits.significand);
}

// The differential test divides by zero and converts values beyond double's
// range on purpose: IEEE 754 gives infinities and NaNs there, which is what
// is compared. The sanitizers are told so for these two operations.
__attribute__((no_sanitize("float-divide-by-zero"))) long double hardwareQuotient(long double a, long double b) {
  return a / b;
}
__attribute__((no_sanitize("float-cast-overflow"))) double hardwareToDouble(long double value) {
  return static_cast<double>(value);
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::ostream& operator<<(std::ostream& out, const Bits& bits) {
  return out << (bits.negative ? "-" : "+") << std::hex << bits.exponent << ":" << bits.significand << std::dec;
}

// Operands of every kind the arithmetic must get right.
class Operands {
 public:
  Bits next() {
    switch (random_() % 12) {
      case 0:  // a double, as most of the model's operands are
        return bitsOf(static_cast<long double>(randomDouble()));
      case 1:  // near the model's bounds
        return bitsOf(static_cast<long double>(nearBound()));
      case 2:  // a double's neighbourhood: a tie to even is one ulp away
        return bitsOf(static_cast<long double>(randomDouble()) * (1 + 0x1p-63L * static_cast<int>(random_() % 5)));
      case 3:  // tiny: quotients and differences whose rounding to double is subnormal
        return {static_cast<bool>(random_() & 1), static_cast<std::uint16_t>(16383 - 1022 - random_() % 70),
                random_() | 1ull << 63};
      case 4:  // specials
        return special();
      case 5:  // close to 1, so that two of them lie at every distance a sum must align across
        return {static_cast<bool>(random_() & 1), nearOne(), withTrailingZeros(random_() | 1ull << 63)};
      case 6:  // a power of two or next to one: sums whose smaller operand's last bits decide a tie
        return {static_cast<bool>(random_() & 1), nearOne(),
                random_() & 1 ? (1ull << 63) + random_() % 4 : ~0ull - random_() % 4};
      default:  // any normal extended value of moderate size
        return {static_cast<bool>(random_() & 1), static_cast<std::uint16_t>(16383 - 4000 + random_() % 8000),
                random_() | 1ull << 63};
    }
  }

  double randomDouble() {
    for (;;) {
      const std::uint64_t bits = random_();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      if (std::isfinite(value)) return value;
    }
  }

 private:
  double nearBound() {
    const double bounds[] = {1e6, 1e-6, 0.005, 2.0 / 3.0, 3.0, 1.0};
    const double bound = bounds[random_() % std::size(bounds)];
    double value = bound;
    for (int steps = static_cast<int>(random_() % 7) - 3; steps != 0; steps += steps > 0 ? -1 : 1)
      value = std::nextafter(value, steps > 0 ? INFINITY : 0.0);
    return random_() & 1 ? value : -value;
  }

  std::uint16_t nearOne() { return static_cast<std::uint16_t>(16383 - 70 + random_() % 141); }

  // Sums and differences that are ties, or exact, need operands whose low
  // bits are clear.
  std::uint64_t withTrailingZeros(std::uint64_t significand) {
    return significand & ~((std::uint64_t{1} << (random_() % 64)) - 1);
  }

  Bits special() {
    const Bits specials[] = {
        {false, 0, 0},                                       // +0
        {true, 0, 0},                                        // -0
        {false, 0x7FFF, 1ull << 63},                         // +infinity
        {true, 0x7FFF, 1ull << 63},                          // -infinity
        {false, 0x7FFF, 3ull << 62},                         // quiet NaN
        {true, 0x7FFF, 3ull << 62 | 12345},                  // quiet NaN with a payload
        {false, 0x7FFF, 1ull << 63 | 777},                   // signalling NaN
        {false, 0, 1ull << 40},                              // an extended subnormal
        {false, 1, 1ull << 63},                              // the smallest normal
        {false, 0x7FFE, ~0ull},                              // the largest finite
        {false, 16383 + 1023, ~0ull},                        // rounds to double's overflow
        {false, 16383 - 1023, (1ull << 63) | (1ull << 10)},  // a tie just below the normal range
    };
    return specials[random_() % std::size(specials)];
  }

  std::mt19937_64 random_{20261222};
};

// The type for normal numbers answers x87's answer or none: a result that is
// not normal, and not normal whenever an operand is not, so that it cannot
// pass for a number on its way to a comparison or a double, which note that
// they could not answer. What it declines, SoftExtended answers above.
class NormalOnlyCheck {
 public:
  void check(const Bits& a, const Bits& b, SoftExtended sa, SoftExtended sb, long double ha, long double hb) {
    const render::NormalExtended na{sa}, nb{sb};
    const bool operandsNormal = normal(sa) && normal(sb);
    expect("+", a, b, bitsOf(ha + hb), na + nb, operandsNormal);
    expect("-", a, b, bitsOf(ha - hb), na - nb, operandsNormal);
    expect("*", a, b, bitsOf(ha * hb), na * nb, operandsNormal);
    expect("/", a, b, bitsOf(hardwareQuotient(ha, hb)), na / nb, operandsNormal);
    expect("fabs", a, a, bitsOf(std::fabs(ha)), fabs(na), normal(sa));
    render::NormalExtended::clearDeclined();
    const bool less = na < nb;
    const bool greater = na > nb;
    if (!takeDeclined()) {
      ++answered_;
      if (less != (ha < hb) || greater != (ha > hb))
        fail(testing::Message() << a << " compared with " << b << " differs");
    }
    const double converted = na.toDouble();
    if (!takeDeclined()) {
      ++answered_;
      if (bitsOf(converted) != bitsOf(hardwareToDouble(ha))) fail(testing::Message() << a << " to double differs");
    }
    double d;
    const std::uint64_t doubleBits = (static_cast<std::uint64_t>(a.exponent) << 48) ^ a.significand;
    std::memcpy(&d, &doubleBits, sizeof d);  // every kind of double, NaNs and subnormals among them
    const render::NormalExtended fromDouble{d};
    if (!takeDeclined()) {
      ++answered_;
      if (bitsOf(fromDouble.value()) != bitsOf(static_cast<long double>(d)))
        fail(testing::Message() << d << " from double differs");
    }
  }

  long mismatches() const { return mismatches_; }
  long answered() const { return answered_; }

 private:
  static bool normal(SoftExtended value) { return render::SoftExtendedArithmetic::isNormal(value); }
  // Whether the checks since the last call declined anything; clears the note.
  static bool takeDeclined() {
    const bool declined = render::NormalExtended::declined();
    render::NormalExtended::clearDeclined();
    return declined;
  }

  void expect(const char* operation, const Bits& a, const Bits& b, const Bits& hard, render::NormalExtended result,
              bool operandsNormal) {
    if (!normal(result.value())) return;
    ++answered_;
    if (!operandsNormal)
      fail(testing::Message() << a << " " << operation << " " << b << ": not normal in, normal out");
    else if (bitsOf(result.value()) != hard)
      fail(testing::Message() << a << " " << operation << " " << b << ": x87 " << hard << ", normal only "
                              << bitsOf(result.value()));
  }

  void fail(const testing::Message& what) {
    if (++mismatches_ <= 10) ADD_FAILURE() << what;
  }

  long mismatches_ = 0;
  long answered_ = 0;
};

TEST(SoftExtendedAgainstX87, EveryOperationAndComparisonIsBitIdentical) {
  Operands operands;
  NormalOnlyCheck normalOnly;
  long mismatches = 0;
  const auto expectSame = [&](const char* operation, const Bits& a, const Bits& b, const Bits& hard, const Bits& soft) {
    if (hard == soft) return;
    if (++mismatches <= 10)
      ADD_FAILURE() << a << " " << operation << " " << b << ": x87 " << hard << ", software " << soft;
  };
  constexpr int kPairs = 2'000'000;
  for (int i = 0; i < kPairs; ++i) {
    const Bits a = operands.next(), b = operands.next();
    const long double ha = hardware(a), hb = hardware(b);
    const SoftExtended sa = software(a), sb = software(b);
    expectSame("+", a, b, bitsOf(ha + hb), bitsOf(sa + sb));
    expectSame("-", a, b, bitsOf(ha - hb), bitsOf(sa - sb));
    expectSame("*", a, b, bitsOf(ha * hb), bitsOf(sa * sb));
    expectSame("/", a, b, bitsOf(hardwareQuotient(ha, hb)), bitsOf(sa / sb));
    expectSame("fabs", a, a, bitsOf(std::fabs(ha)), bitsOf(fabs(sa)));
    normalOnly.check(a, b, sa, sb, ha, hb);
    if ((ha < hb) != (sa < sb) || (ha > hb) != (sa > sb)) {
      if (++mismatches <= 10) ADD_FAILURE() << a << " compared with " << b << " differs";
    }
    if (bitsOf(hardwareToDouble(ha)) != bitsOf(sa.toDouble())) {
      if (++mismatches <= 10)
        ADD_FAILURE() << a << " to double: x87 " << hardwareToDouble(ha) << ", software " << sa.toDouble();
    }
    const double d = operands.randomDouble();
    expectSame("from double", a, a, bitsOf(static_cast<long double>(d)), bitsOf(SoftExtended(d)));
    const auto n = static_cast<std::int32_t>(i * 2654435761u);
    expectSame("from int", a, a, bitsOf(static_cast<long double>(n)), bitsOf(SoftExtended(n)));
  }
  EXPECT_EQ(mismatches, 0) << "of " << kPairs << " operand pairs";
  EXPECT_EQ(normalOnly.mismatches(), 0) << "of " << normalOnly.answered() << " answers of the type for normal numbers";
  EXPECT_GT(normalOnly.answered(), kPairs) << "answers of the type for normal numbers";
}

TEST(SoftExtendedAgainstX87, TheModelsConstantsAreTheHardwaresOwn) {
  using Hard = render::ModelConstants<long double>;
  using Soft = render::ModelConstants<SoftExtended>;
  EXPECT_EQ(bitsOf(Hard::unitsPerPixel), bitsOf(Soft::unitsPerPixel));
  EXPECT_EQ(bitsOf(Hard::newtonFactor), bitsOf(Soft::newtonFactor));
  EXPECT_EQ(bitsOf(Hard::escapeBound), bitsOf(Soft::escapeBound));
  EXPECT_EQ(bitsOf(Hard::settleBound), bitsOf(Soft::settleBound));
}

TEST(SoftExtendedAgainstX87, TheWholePictureHasTheHardwaresStepCounts) {
  for (const auto& [width, height] : {std::pair{650, 512}, std::pair{1920, 1080}}) {
    long differ = 0, differTwoTier = 0, differFast = 0, differSplit = 0;
    support::forEachVisitedPixel(width, height, [&](std::int32_t col, std::int32_t row) {
      const int hardware = render::newtonStepsIn<long double>(col, row);
      render::NoObserver none;
      differ += hardware != render::newtonStepsIn<SoftExtended>(col, row);
      differTwoTier += hardware != render::observedExtendedSoftwareNewtonSteps(col, row, none);
      differFast += hardware != render::softwareNewtonSteps(col, row);
#if defined(NEWTON_FRACTAL_CERTIFIED_MODEL)
      differSplit += hardware != render::observedCertifiedNewtonSteps<render::SplitProducts>(col, row, none);
#endif
    });
    EXPECT_EQ(differ, 0) << width << " x " << height;
    EXPECT_EQ(differTwoTier, 0) << width << " x " << height << ", normal numbers first";
    EXPECT_EQ(differFast, 0) << width << " x " << height << ", the software kernel";
    EXPECT_EQ(differSplit, 0) << width << " x " << height << ", the fast path with split products";
  }
}

#endif

}  // namespace
