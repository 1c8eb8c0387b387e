#include "render/soft_extended.h"

#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "render/uint128.h"

namespace render {

#if defined(__SIZEOF_INT128__) && !defined(NEWTON_FRACTAL_PORTABLE_UINT128)
__extension__ typedef unsigned __int128 u128;
#else
using u128 = Uint128;
#endif

namespace {

constexpr int kBias = 16383;
constexpr std::uint16_t kMaxExponent = 0x7FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

int leadingZeros(u128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

// (high * 2^64 + low) / divisor and its remainder, where high < divisor, so
// that the quotient fits 64 bits: one instruction on x86-64, where the
// compiler would call a library routine for the 128-bit division.
std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor, std::uint64_t& remainder) {
#if defined(__x86_64__) && !defined(NEWTON_FRACTAL_PORTABLE_UINT128)
  std::uint64_t quotient;
  __asm__("divq %[divisor]" : "=a"(quotient), "=d"(remainder) : [divisor] "rm"(divisor), "a"(low), "d"(high));
  return quotient;
#else
  const u128 dividend = u128{high} << 64 | u128{low};
  remainder = static_cast<std::uint64_t>(dividend % divisor);
  return static_cast<std::uint64_t>(dividend / divisor);
#endif
}

// Shifts right, folding every bit shifted out into the lowest bit kept.
u128 shiftRightSticky(u128 value, int shift) {
  if (shift <= 0) return value;
  if (shift >= 128) return value != 0;
  return value >> shift | ((value & ((u128{1} << shift) - 1)) != 0);
}

}  // namespace

// The arithmetic on the fields, kept out of the class's interface.
struct SoftExtendedArithmetic {
  static SoftExtended infinity(bool negative) { return SoftExtended::fromBits(negative, kMaxExponent, kIntegerBit); }
  // What x87 gives for an invalid operation.
  static SoftExtended indefinite() { return SoftExtended::fromBits(true, kMaxExponent, kIntegerBit | kQuietBit); }
  static SoftExtended quieted(SoftExtended nan) {
    nan.significand_ |= kQuietBit;
    return nan;
  }
  // x87 passes a NaN operand on, quieted; of two, the quiet one, and of two
  // of a kind the larger significand.
  static SoftExtended propagate(const SoftExtended& a, const SoftExtended& b) {
    if (a.isNaN() && b.isNaN()) {
      const bool quietA = a.significand_ & kQuietBit, quietB = b.significand_ & kQuietBit;
      if (quietA != quietB) return quietA ? a : b;
      const SoftExtended qa = quieted(a), qb = quieted(b);
      if (qa.significand_ != qb.significand_) return qa.significand_ > qb.significand_ ? qa : qb;
      return qa.negative_ ? qb : qa;
    }
    return quieted(a.isNaN() ? a : b);
  }

  // The high half of a 128-bit significand, the low half rounded into it to
  // nearest with ties to even; a carry out of the top moves `exponent` one
  // binade up.
  static std::uint64_t roundHighHalf(u128 significand, int& exponent) {
    auto high = static_cast<std::uint64_t>(significand >> 64);
    const auto low = static_cast<std::uint64_t>(significand);
    if (low > kIntegerBit || (low == kIntegerBit && (high & 1))) {
      if (++high == 0) {
        high = kIntegerBit;
        ++exponent;
      }
    }
    return high;
  }

  // A normal number: its exponent in range and its integer bit set.
  static bool isNormal(const SoftExtended& value) {
    return value.exponent_ != 0 && value.exponent_ != kMaxExponent && (value.significand_ & kIntegerBit);
  }

  // significand * 2^(exponent - bias - 127), whose top bit is set, rounded
  // to 64 bits where the result is a normal number; nothing otherwise.
  static std::optional<SoftExtended> roundNormal(bool negative, int exponent, u128 significand) {
    const std::uint64_t high = roundHighHalf(significand, exponent);
    if (exponent <= 0 || exponent >= kMaxExponent) return std::nullopt;
    return SoftExtended::fromBits(negative, static_cast<std::uint16_t>(exponent), high);
  }

  // The exponent at which the significand's bit 63 has weight 2^(exponent - bias).
  static int effectiveExponent(const SoftExtended& value) { return value.exponent_ == 0 ? 1 : value.exponent_; }

  // value = significand * 2^(exponent - bias - 127), rounded to 64 bits.
  static SoftExtended pack(bool negative, int exponent, u128 significand) {
    if (significand == 0) return SoftExtended::fromBits(negative, 0, 0);
    const int shift = leadingZeros(significand);
    significand = significand << shift;
    exponent -= shift;
    if (exponent >= kMaxExponent) return infinity(negative);
    if (exponent <= 0) {  // below the normal range: a subnormal, or zero
      significand = shiftRightSticky(significand, 1 - exponent);
      exponent = 0;
    }
    const std::uint64_t high = roundHighHalf(significand, exponent);
    if (exponent == 0 && (high & kIntegerBit)) exponent = 1;  // rounded up into the normal range
    if (exponent >= kMaxExponent) return infinity(negative);
    return SoftExtended::fromBits(negative, static_cast<std::uint16_t>(exponent), high);
  }

  static SoftExtended add(const SoftExtended& a, const SoftExtended& b, bool negateB) {
    if (a.isNaN() || b.isNaN()) return propagate(a, b);
    const bool bNegative = b.negative_ != negateB;
    if (a.isInfinity() || b.isInfinity()) {
      if (a.isInfinity() && b.isInfinity() && a.negative_ != bNegative) return indefinite();
      return a.isInfinity() ? a : infinity(bNegative);
    }
    if (a.isZero() && b.isZero()) return SoftExtended::fromBits(a.negative_ && bNegative, 0, 0);

    // Both significands with two spare bits above and 62 below.
    int exponentA = effectiveExponent(a), exponentB = effectiveExponent(b);
    u128 significandA = u128{a.significand_} << 62, significandB = u128{b.significand_} << 62;
    bool negativeA = a.negative_, negativeB = bNegative;
    if (exponentA < exponentB || (exponentA == exponentB && significandA < significandB)) {
      std::swap(exponentA, exponentB);
      std::swap(significandA, significandB);
      std::swap(negativeA, negativeB);
    }
    significandB = shiftRightSticky(significandB, exponentA - exponentB);  // exact up to 62 places
    if (negativeA == negativeB) return pack(negativeA, exponentA + 2, significandA + significandB);
    const u128 difference = significandA - significandB;
    return pack(difference == 0 ? false : negativeA, exponentA + 2, difference);
  }

  static SoftExtended multiply(const SoftExtended& a, const SoftExtended& b) {
    if (a.isNaN() || b.isNaN()) return propagate(a, b);
    const bool negative = a.negative_ != b.negative_;
    if (a.isInfinity() || b.isInfinity()) {
      if (a.isZero() || b.isZero()) return indefinite();
      return infinity(negative);
    }
    if (a.isZero() || b.isZero()) return SoftExtended::fromBits(negative, 0, 0);
    const u128 product = u128{a.significand_} * b.significand_;
    const int exponent = effectiveExponent(a) + effectiveExponent(b) - kBias + 1;
    if (isNormal(a) && isNormal(b)) {
      // The product of two normal significands has its top bit at 127 or
      // 126: at most one place to normalise, then round the low half.
      const bool top = static_cast<std::uint64_t>(product >> 64) >> 63;
      if (const auto rounded = roundNormal(negative, top ? exponent : exponent - 1, top ? product : product << 1))
        return *rounded;
    }
    return pack(negative, exponent, product);
  }

  static SoftExtended divide(const SoftExtended& a, const SoftExtended& b) {
    if (a.isNaN() || b.isNaN()) return propagate(a, b);
    const bool negative = a.negative_ != b.negative_;
    if (a.isInfinity()) return b.isInfinity() ? indefinite() : infinity(negative);
    if (b.isInfinity()) return SoftExtended::fromBits(negative, 0, 0);
    if (b.isZero()) return a.isZero() ? indefinite() : infinity(negative);
    if (a.isZero()) return SoftExtended::fromBits(negative, 0, 0);

    // Both significands with their top bit set; the quotient in two 64-bit
    // digits, the first of them 0 or 1, then the remainder for the sticky bit.
    int exponentA = effectiveExponent(a), exponentB = effectiveExponent(b);
    std::uint64_t dividend = a.significand_, divisor = b.significand_;
    const int shiftA = std::countl_zero(dividend), shiftB = std::countl_zero(divisor);
    dividend <<= shiftA, exponentA -= shiftA;
    divisor <<= shiftB, exponentB -= shiftB;
    const bool first = dividend >= divisor;
    if (first) dividend -= divisor;
    std::uint64_t remainder;
    const std::uint64_t second = divideWide(dividend, 0, divisor, remainder);
    std::uint64_t rest;
    const std::uint64_t third = divideWide(remainder, 0, divisor, rest);
    const u128 quotient = (u128{first} << 64 | u128{second}) << 63 | u128{third >> 1};
    const bool inexact = (third & 1) != 0 || rest != 0;
    return pack(negative, exponentA - exponentB + kBias, quotient | u128{inexact});
  }
};

SoftExtended::SoftExtended(std::int32_t value) {
  if (value == 0) return;
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  *this = SoftExtendedArithmetic::pack(value < 0, kBias + 127, magnitude);
}

SoftExtended::SoftExtended(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  negative_ = bits >> 63;
  const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (exponent == 0x7FF) {
    exponent_ = kMaxExponent;
    significand_ = kIntegerBit | fraction << 11;
    if (fraction) significand_ |= kQuietBit;  // loading a signalling NaN quiets it
  } else if (exponent == 0) {
    if (fraction) *this = SoftExtendedArithmetic::pack(negative_, kBias + 127 - 1074, fraction);
  } else {
    // A normal double: its significand, integer bit made explicit, fits
    // with 11 bits to spare; nothing to round.
    exponent_ = static_cast<std::uint16_t>(exponent - 1023 + kBias);
    significand_ = (fraction | std::uint64_t{1} << 52) << 11;
  }
}

double SoftExtended::toDouble() const {
  std::uint64_t bits = std::uint64_t{negative_} << 63;
  if (exponent_ == kMaxExponent) {
    bits |= std::uint64_t{0x7FF} << 52;
    if (isNaN()) bits |= (significand_ >> 11 & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 51;
  } else if ((significand_ & kIntegerBit) && exponent_ > kBias - 1022 && exponent_ < kBias + 1023) {
    // A normal number well inside double's normal range: keep the top 53
    // bits, round the other 11 to nearest, ties to even.
    std::uint64_t rounded = significand_ >> 11;
    const std::uint64_t tail = significand_ & 0x7FF;
    if (tail > 0x400 || (tail == 0x400 && (rounded & 1))) ++rounded;
    int exponent = exponent_ - kBias;
    if (rounded >> 53) {  // rounded up into the next binade
      rounded >>= 1;
      ++exponent;
    }
    bits |= static_cast<std::uint64_t>(exponent + 1023) << 52 | (rounded & ((std::uint64_t{1} << 52) - 1));
  } else if (!isZero()) {
    // value = significand * 2^(exponent - 63), the significand's top bit set.
    const int shift = std::countl_zero(significand_);
    const std::uint64_t significand = significand_ << shift;
    int exponent = (exponent_ == 0 ? 1 : exponent_) - kBias - shift;
    // Keep 53 bits (fewer below the normal range), round the rest away.
    const int dropped = exponent >= -1022 ? 11 : 11 + (-1022 - exponent);
    const u128 kept = shiftRightSticky(u128{significand} << 64, 64 + dropped - 2);
    auto rounded = static_cast<std::uint64_t>(kept >> 2);
    const auto tail = static_cast<std::uint64_t>(kept & 3);  // round bit, then sticky bit
    if (tail > 2 || (tail == 2 && (rounded & 1))) ++rounded;
    if (exponent < -1022) {
      bits |= rounded;  // a subnormal; 2^52 here is the smallest normal, which these bits also encode
    } else {
      if (rounded >> 53) {
        rounded >>= 1;
        ++exponent;
      }
      if (exponent > 1023) {
        bits |= std::uint64_t{0x7FF} << 52;
      } else {
        bits |= static_cast<std::uint64_t>(exponent + 1023) << 52 | (rounded & ((std::uint64_t{1} << 52) - 1));
      }
    }
  }
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

SoftExtended operator+(const SoftExtended& a, const SoftExtended& b) {
  return SoftExtendedArithmetic::add(a, b, false);
}
SoftExtended operator-(const SoftExtended& a, const SoftExtended& b) { return SoftExtendedArithmetic::add(a, b, true); }
SoftExtended operator*(const SoftExtended& a, const SoftExtended& b) { return SoftExtendedArithmetic::multiply(a, b); }
SoftExtended operator/(const SoftExtended& a, const SoftExtended& b) { return SoftExtendedArithmetic::divide(a, b); }

bool operator<(const SoftExtended& a, const SoftExtended& b) {
  if (a.isNaN() || b.isNaN()) return false;
  if (a.isZero() && b.isZero()) return false;
  if (a.negative_ != b.negative_) return a.negative_;
  const bool smallerMagnitude =
      a.exponent_ != b.exponent_ ? a.exponent_ < b.exponent_ : a.significand_ < b.significand_;
  const bool equal = a.exponent_ == b.exponent_ && a.significand_ == b.significand_;
  return !equal && (a.negative_ ? !smallerMagnitude : smallerMagnitude);
}

}  // namespace render
