// The general paths of the software extended type: every operand x87 can
// hold, rounded as x87 rounds.
#include "render/soft_extended.h"

#include <bit>
#include <cstring>
#include <utility>

namespace render {
inline namespace NEWTON_FRACTAL_UINT128_NAMESPACE {

namespace {

using Wide = SoftExtendedArithmetic::Wide;
constexpr int kBias = SoftExtendedArithmetic::kBias;
constexpr std::uint16_t kMaxExponent = SoftExtendedArithmetic::kMaxExponent;
constexpr std::uint64_t kIntegerBit = SoftExtendedArithmetic::kIntegerBit;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

bool isNaN(SoftExtended value) { return value.exponent() == kMaxExponent && (value.significand() << 1) != 0; }
bool isInfinity(SoftExtended value) { return value.exponent() == kMaxExponent && (value.significand() << 1) == 0; }
bool isZero(SoftExtended value) { return value.exponent() == 0 && value.significand() == 0; }

SoftExtended zero(bool negative) { return SoftExtended::fromBits(negative, 0, 0); }
SoftExtended infinity(bool negative) { return SoftExtended::fromBits(negative, kMaxExponent, kIntegerBit); }

// What x87 gives for an invalid operation.
SoftExtended indefinite() { return SoftExtended::fromBits(true, kMaxExponent, kIntegerBit | kQuietBit); }

SoftExtended quieted(const SoftExtended& nan) {
  return SoftExtended::fromBits(nan.negative(), nan.exponent(), nan.significand() | kQuietBit);
}

// x87 passes a NaN operand on, quieted; of two, the quiet one, and of two
// of a kind the larger significand.
SoftExtended propagate(SoftExtended a, SoftExtended b) {
  if (isNaN(a) && isNaN(b)) {
    const bool quietA = a.significand() & kQuietBit, quietB = b.significand() & kQuietBit;
    if (quietA != quietB) return quietA ? a : b;
    const SoftExtended qa = quieted(a), qb = quieted(b);
    if (qa.significand() != qb.significand()) return qa.significand() > qb.significand() ? qa : qb;
    return qa.negative() ? qb : qa;
  }
  return quieted(isNaN(a) ? a : b);
}

int leadingZeros(Wide value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

// Shifts right, folding every bit shifted out into the lowest bit kept.
Wide shiftRightSticky(Wide value, int shift) {
  if (shift <= 0) return value;
  if (shift >= 128) return value != 0;
  return value >> shift | ((value & ((Wide{1} << shift) - 1)) != 0);
}

// The exponent at which the significand's bit 63 has weight 2^(exponent - bias).
int effectiveExponent(SoftExtended value) { return value.exponent() == 0 ? 1 : value.exponent(); }

// value = significand * 2^(exponent - bias - 127), rounded to 64 bits.
SoftExtended pack(bool negative, int exponent, Wide significand) {
  if (significand == 0) return zero(negative);
  const int shift = leadingZeros(significand);
  significand = significand << shift;
  exponent -= shift;
  if (exponent >= kMaxExponent) return infinity(negative);
  if (exponent <= 0) {  // below the normal range: a subnormal, or zero
    significand = shiftRightSticky(significand, 1 - exponent);
    exponent = 0;
  }
  const auto high = static_cast<std::uint64_t>(significand >> 64);
  const auto low = static_cast<std::uint64_t>(significand);
  if (exponent == 0) {  // the top bit clear, so that rounding cannot carry out of it
    const std::uint64_t rounded = high + SoftExtendedArithmetic::roundsUp(high, low);
    // Rounded up into the normal range, if the top bit is set now.
    return SoftExtended::fromBits(negative, static_cast<std::uint16_t>(rounded >> 63), rounded);
  }
  const std::uint64_t rounded = SoftExtendedArithmetic::roundHighHalf(high, low, exponent);
  if (exponent >= kMaxExponent) return infinity(negative);
  return SoftExtended::fromBits(negative, static_cast<std::uint16_t>(exponent), rounded);
}

}  // namespace

SoftExtended SoftExtendedArithmetic::add(SoftExtended a, SoftExtended b, bool negateB) {
  if (isNaN(a) || isNaN(b)) return propagate(a, b);
  const bool bNegative = b.negative() != negateB;
  if (isInfinity(a) || isInfinity(b)) {
    if (isInfinity(a) && isInfinity(b) && a.negative() != bNegative) return indefinite();
    return isInfinity(a) ? a : infinity(bNegative);
  }
  if (isZero(a) && isZero(b)) return zero(a.negative() && bNegative);

  // Both significands with two spare bits above and 62 below.
  int exponentA = effectiveExponent(a), exponentB = effectiveExponent(b);
  Wide significandA = Wide{a.significand_} << 62, significandB = Wide{b.significand_} << 62;
  bool negativeA = a.negative(), negativeB = bNegative;
  if (exponentA < exponentB || (exponentA == exponentB && significandA < significandB)) {
    std::swap(exponentA, exponentB);
    std::swap(significandA, significandB);
    std::swap(negativeA, negativeB);
  }
  significandB = shiftRightSticky(significandB, exponentA - exponentB);  // exact up to 62 places
  if (negativeA == negativeB) return pack(negativeA, exponentA + 2, significandA + significandB);
  const Wide difference = significandA - significandB;
  return pack(difference == 0 ? false : negativeA, exponentA + 2, difference);
}

SoftExtended SoftExtendedArithmetic::multiply(SoftExtended a, SoftExtended b) {
  if (isNaN(a) || isNaN(b)) return propagate(a, b);
  const bool negative = a.negative() != b.negative();
  if (isInfinity(a) || isInfinity(b)) {
    if (isZero(a) || isZero(b)) return indefinite();
    return infinity(negative);
  }
  if (isZero(a) || isZero(b)) return zero(negative);
  const Wide product = Wide{a.significand_} * b.significand_;
  return pack(negative, effectiveExponent(a) + effectiveExponent(b) - kBias + 1, product);
}

SoftExtended SoftExtendedArithmetic::divide(SoftExtended a, SoftExtended b) {
  if (isNaN(a) || isNaN(b)) return propagate(a, b);
  const bool negative = a.negative() != b.negative();
  if (isInfinity(a)) return isInfinity(b) ? indefinite() : infinity(negative);
  if (isInfinity(b)) return zero(negative);
  if (isZero(b)) return isZero(a) ? indefinite() : infinity(negative);
  if (isZero(a)) return zero(negative);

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
  const Wide quotient = (Wide{first} << 64 | Wide{second}) << 63 | Wide{third >> 1};
  const bool inexact = (third & 1) != 0 || rest != 0;
  return pack(negative, exponentA - exponentB + kBias, quotient | Wide{inexact});
}

SoftExtended::SoftExtended(std::int32_t value) {
  if (value == 0) return;
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  *this = pack(value < 0, kBias + 127, magnitude);
}

SoftExtended SoftExtendedArithmetic::fromDouble(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = bits >> 63;
  const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (exponent == 0x7FF) {
    // Loading a signalling NaN quiets it.
    return SoftExtended::fromBits(negative, kMaxExponent, kIntegerBit | fraction << 11 | (fraction ? kQuietBit : 0));
  }
  if (exponent == 0) return fraction ? pack(negative, kBias + 127 - 1074, fraction) : zero(negative);
  return SoftExtended::fromBits(negative, static_cast<std::uint16_t>(exponent - 1023 + kBias),
                                (fraction | std::uint64_t{1} << 52) << 11);
}

double SoftExtendedArithmetic::toDouble(SoftExtended value) {
  std::uint64_t bits = std::uint64_t{value.negative()} << 63;
  if (value.exponent() == kMaxExponent) {
    bits |= std::uint64_t{0x7FF} << 52;
    if (isNaN(value)) bits |= (value.significand_ >> 11 & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 51;
  } else if (!isZero(value)) {
    // value = significand * 2^(exponent - 63), the significand's top bit set.
    const int shift = std::countl_zero(value.significand_);
    const std::uint64_t significand = value.significand_ << shift;
    int exponent = effectiveExponent(value) - kBias - shift;
    // Keep 53 bits (fewer below the normal range), round the rest away.
    const int dropped = exponent >= -1022 ? 11 : 11 + (-1022 - exponent);
    const Wide kept = shiftRightSticky(Wide{significand} << 64, 64 + dropped - 2);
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
  double result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

bool SoftExtendedArithmetic::less(SoftExtended a, SoftExtended b) {
  if (isNaN(a) || isNaN(b)) return false;
  if (isZero(a) && isZero(b)) return false;
  if (a.negative() != b.negative()) return a.negative();
  const bool smallerMagnitude =
      a.exponent() != b.exponent() ? a.exponent() < b.exponent() : a.significand_ < b.significand_;
  const bool equal = a.exponent() == b.exponent() && a.significand_ == b.significand_;
  return !equal && (a.negative() ? !smallerMagnitude : smallerMagnitude);
}

}  // namespace NEWTON_FRACTAL_UINT128_NAMESPACE
}  // namespace render
