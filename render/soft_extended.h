#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "render/uint128.h"

// The operations below are inline and built on whichever 128-bit integer the
// compiler offers. A program that holds both (the portable integer's test)
// gets two distinct types, one per namespace, rather than one type with two
// definitions.
#if defined(__SIZEOF_INT128__) && !defined(NEWTON_FRACTAL_PORTABLE_UINT128)
#define NEWTON_FRACTAL_UINT128_NAMESPACE native_uint128
#else
#define NEWTON_FRACTAL_UINT128_NAMESPACE portable_uint128
#endif

namespace render {
inline namespace NEWTON_FRACTAL_UINT128_NAMESPACE {

// The x87 80-bit extended format in software, for CPUs without it: a 64-bit
// significand with an explicit integer bit, a 15-bit exponent, and every
// operation rounded to nearest with ties to even, as x87 does with its
// precision control at 64 bits. It has just what the drawing uses; results,
// infinities and NaNs included, are bit for bit those of x87.
class SoftExtended {
 public:
  constexpr SoftExtended() = default;
  SoftExtended(std::int32_t value);  // exact
  SoftExtended(double value);        // exact

  // The value with these fields: sign, biased exponent, significand.
  static constexpr SoftExtended fromBits(bool negative, std::uint16_t exponent, std::uint64_t significand) {
    SoftExtended value;
    value.signAndExponent_ =
        std::uint32_t{negative} << 31 |
        static_cast<std::uint32_t>(exponent + (fieldsAreNormal(exponent, significand) ? 0 : kNotNormal));
    value.significand_ = significand;
    return value;
  }

  // Rounded to nearest, ties to even; overflow gives infinity, and results
  // below the normal range are rounded as subnormals, as IEEE 754 says.
  double toDouble() const;

  constexpr bool negative() const { return signAndExponent_ >> 31; }
  constexpr std::uint16_t exponent() const {
    return static_cast<std::uint16_t>(storedExponent() < kNotNormal ? storedExponent() : storedExponent() - kNotNormal);
  }
  constexpr std::uint64_t significand() const { return significand_; }

  friend SoftExtended operator+(SoftExtended a, SoftExtended b);
  friend SoftExtended operator-(SoftExtended a, SoftExtended b);
  friend SoftExtended operator*(SoftExtended a, SoftExtended b);
  friend SoftExtended operator/(SoftExtended a, SoftExtended b);
  friend bool operator<(SoftExtended a, SoftExtended b);
  friend bool operator>(SoftExtended a, SoftExtended b) { return b < a; }
  friend SoftExtended fabs(SoftExtended value) {
    value.signAndExponent_ &= ~kSignBit;
    return value;
  }
  friend SoftExtended operator-(SoftExtended value) {
    value.signAndExponent_ ^= kSignBit;
    return value;
  }

 private:
  // Exponent in range and the integer bit set.
  static constexpr bool fieldsAreNormal(std::uint16_t exponent, std::uint64_t significand) {
    return exponent != 0 && exponent != 0x7FFF && (significand >> 63);
  }

  // Everything that is not a normal number (zero, subnormal, unnormal,
  // infinity, NaN) keeps its exponent this far above the range. Any short
  // path of the arithmetic fed with one then computes an exponent out of
  // range and gives up, just as for a result that overflows; so the short
  // paths need no test of their operands.
  static constexpr int kNotNormal = 1 << 16;
  static constexpr std::uint32_t kSignBit = std::uint32_t{1} << 31;

  // The exponent biased by 16383, kNotNormal above that for what is not
  // normal: 0 is zero or subnormal, 0x7FFF infinity or NaN.
  constexpr int storedExponent() const { return static_cast<int>(signAndExponent_ & ~kSignBit); }

  std::uint64_t significand_ = 0;  // the integer bit is bit 63 for every normal number
  // Sign and exponent in one word, as x87 keeps them, so that a value is
  // two machine words and travels in two registers.
  std::uint32_t signAndExponent_ = static_cast<std::uint32_t>(kNotNormal);

  friend struct SoftExtendedArithmetic;
};

// The arithmetic on the fields. Every operation has two paths: a short one,
// inline, for normal operands whose result is normal too, which is all the
// drawing meets away from the axes; and the general one, out of line, for
// zeros, subnormals, unnormals, infinities and NaNs. A short path always
// gives a value, without a call on the way; when it could not answer, the
// value is not normal (and means nothing), which `isNormal` tells apart.
// Short paths fed with what is not normal give up the same way, since such
// values keep their exponent far above the range (see kNotNormal).
struct SoftExtendedArithmetic {
#if defined(__SIZEOF_INT128__) && !defined(NEWTON_FRACTAL_PORTABLE_UINT128)
  __extension__ typedef unsigned __int128 Wide;
#else
  using Wide = Uint128;
#endif

  static constexpr int kBias = 16383;
  static constexpr std::uint16_t kMaxExponent = 0x7FFF;
  static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

  static bool isNormal(SoftExtended value) { return value.storedExponent() < kMaxExponent; }

  // The number with these fields where the exponent is in the normal range;
  // a value that is not normal otherwise. The significand's top bit is set.
  static SoftExtended normalOrNothing(bool negative, int exponent, std::uint64_t significand) {
    const bool inRange = static_cast<unsigned>(exponent) - 1 < kMaxExponent - 1u;
    SoftExtended value;
    value.signAndExponent_ =
        std::uint32_t{negative} << 31 | static_cast<std::uint32_t>(inRange ? exponent : SoftExtended::kNotNormal);
    value.significand_ = significand;
    return value;
  }

  // (high * 2^64 + low) / divisor and its remainder, where high < divisor, so
  // that the quotient fits 64 bits: one instruction on x86-64, where the
  // compiler would call a library routine for the 128-bit division.
  static std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                  std::uint64_t& remainder) {
#if defined(__x86_64__) && !defined(NEWTON_FRACTAL_PORTABLE_UINT128)
    std::uint64_t quotient;
    __asm__("divq %[divisor]" : "=a"(quotient), "=d"(remainder) : [divisor] "rm"(divisor), "a"(low), "d"(high));
    return quotient;
#else
    const auto quotient = static_cast<std::uint64_t>((Wide{high} << 64 | Wide{low}) / Wide{divisor});
    remainder = low - quotient * divisor;  // the true remainder is below 2^64, so the low halves suffice
    return quotient;
#endif
  }

  // Whether the low half of a 128-bit significand rounds the high half up:
  // past half way, or half way from an odd high half. A comparison, not a
  // branch, since which of the two is as good as random.
  static bool roundsUp(std::uint64_t high, std::uint64_t low) { return low > kIntegerBit - (high & 1); }

  // The high half of a 128-bit significand, its top bit set, the low half
  // rounded into it to nearest with ties to even; a carry out of the top
  // moves `exponent` one binade up.
  static std::uint64_t roundHighHalf(std::uint64_t high, std::uint64_t low, int& exponent) {
    const std::uint64_t rounded = high + roundsUp(high, low);
    exponent += rounded < high;
    // A carry out of the top leaves zero, where the next binade's
    // significand is the integer bit alone; otherwise that bit is set
    // already.
    return rounded | kIntegerBit;
  }

  // (high * 2^64 + low) * 2^(exponent - bias - 127), the top bit of `high`
  // set, rounded to 64 bits.
  static SoftExtended roundNormal(bool negative, int exponent, std::uint64_t high, std::uint64_t low) {
    const std::uint64_t rounded = roundHighHalf(high, low, exponent);
    return normalOrNothing(negative, exponent, rounded);
  }

  // significand * 2^(exponent - bias - 127) rounded to 64 bits, where the
  // significand's top bit is bit 127 or 126: at most one place to normalise.
  static SoftExtended roundTopTwo(bool negative, int exponent, Wide significand) {
    const auto high = static_cast<std::uint64_t>(significand >> 64);
    const auto low = static_cast<std::uint64_t>(significand);
    const int shift = static_cast<int>(~high >> 63);
    return roundNormal(negative, exponent - shift, high << shift | (low >> 63 & static_cast<std::uint64_t>(shift)),
                       low << shift);
  }

  // Neither zero nor subnormal, infinity or NaN.
  static bool isNormalDouble(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<unsigned>(bits >> 52 & 0x7FF) - 1 < 0x7FEu;
  }

  // A normal double: its significand, integer bit made explicit, fits with
  // 11 bits to spare; nothing to round.
  static SoftExtended fromNormalDouble(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Shifting by 11 drops sign and exponent but the exponent's lowest bit,
    // which lands on the integer bit and is set over.
    return normalOrNothing(bits >> 63, static_cast<int>(bits >> 52 & 0x7FF) - 1023 + kBias, bits << 11 | kIntegerBit);
  }

  // Well inside double's normal range, where rounding to 53 bits is all.
  static bool fitsNormalDouble(SoftExtended value) {
    return static_cast<unsigned>(value.storedExponent() - (kBias - 1021)) < 2044u;
  }

  // Keeps the top 53 bits and rounds the other 11 to nearest, ties to even.
  static double toNormalDouble(SoftExtended value) {
    std::uint64_t rounded = value.significand_ >> 11;
    const std::uint64_t tail = value.significand_ & 0x7FF;
    rounded += tail > 0x400 - (rounded & 1);
    // Rounding up from 2^53 - 1 carries into the exponent field: the next
    // binade, as it should be.
    const std::uint64_t bits =
        std::uint64_t{value.negative()} << 63 |
        ((static_cast<std::uint64_t>(static_cast<std::uint32_t>(value.storedExponent() - kBias + 1022)) << 52) +
         rounded);
    double result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
  }

  // Exponent, then significand: the order of magnitudes.
  static Wide magnitude(SoftExtended value) {
    return Wide{static_cast<std::uint64_t>(value.storedExponent())} << 64 | Wide{value.significand_};
  }

  // a < b for normal operands.
  static bool lessNormal(SoftExtended a, SoftExtended b) {
    if (a.negative() != b.negative()) return a.negative();
    return a.negative() ? magnitude(b) < magnitude(a) : magnitude(a) < magnitude(b);
  }

  // The smaller operand's significand placed 63 places up, as the larger
  // one's is, then right by the distance between their exponents: exact
  // while that is below 64, which is nearly always. Farther apart, what
  // falls off the bottom is folded into the lowest bit (a sticky bit): so
  // far under the larger operand's last place, only whether anything is
  // there can change the rounding.
  static Wide alignSmaller(std::uint64_t significand, int distance) {
    if (distance < 64) [[likely]]
      return Wide{significand >> 1 >> distance} << 64 | Wide{significand << (63 - distance)};
    // Beyond 127 places nothing but the sticky bit is left anyway.
    const int shift = distance < 127 ? distance : 127;
    const bool lost = significand << (127 - shift) != 0;
    return Wide{significand >> 1 >> (shift - 64) | lost};
  }

  // Both significands 63 places up, where even their sum fits 128 bits, and
  // the smaller one aligned to the larger (see alignSmaller): the sum is
  // exact but for the sticky bit, and rounding it is the only rounding. Sums
  // that cancel into the low half (or to zero) are left to the general path.
  static SoftExtended addNormal(SoftExtended a, SoftExtended b) {
    const bool bLarger = magnitude(a) < magnitude(b);
    const bool subtract = a.negative() != b.negative();
    const std::uint64_t largeSignificand = bLarger ? b.significand_ : a.significand_;
    const std::uint64_t smallSignificand = bLarger ? a.significand_ : b.significand_;
    const int largeExponent = bLarger ? b.storedExponent() : a.storedExponent();
    const int smallExponent = bLarger ? a.storedExponent() : b.storedExponent();
    const bool negative = bLarger ? b.negative() : a.negative();
    const Wide placed = Wide{largeSignificand} << 63;
    const Wide aligned = alignSmaller(smallSignificand, largeExponent - smallExponent);
    const Wide sum = subtract ? placed - aligned : placed + aligned;
    const auto high = static_cast<std::uint64_t>(sum >> 64);
    const auto low = static_cast<std::uint64_t>(sum);
    const int shift = std::countl_zero(high | 1);
    // `low >> 1 >> (63 - shift)` is `low >> (64 - shift)`, defined for a
    // shift of 0 too. An exponent of -1 stays out of range even if rounding
    // carries.
    return roundNormal(negative, high != 0 ? largeExponent + 1 - shift : -1, high << shift | low >> 1 >> (63 - shift),
                       low << shift);
  }

  static SoftExtended multiplyNormal(SoftExtended a, SoftExtended b) {
    // Two significands in [2^63, 2^64) give a product with its top bit at
    // 127 or 126.
    const Wide product = Wide{a.significand_} * b.significand_;
    return roundTopTwo(a.negative() != b.negative(), a.storedExponent() + b.storedExponent() - kBias + 1, product);
  }

  // One 128-by-64-bit division gives the 64-bit significand of the quotient
  // with its remainder, which alone decides the rounding.
  static SoftExtended divideNormal(SoftExtended a, SoftExtended b) {
    // Whatever the operands, the divisor's top bit is set and the dividend's
    // high word below it, so that the division cannot trap.
    const std::uint64_t divisor = b.significand_ | kIntegerBit;
    // The dividend's significand takes 64 places above the point, or 63 when
    // it is the larger, so that the quotient's top bit is bit 63 either way.
    const int atLeastOne = a.significand_ >= divisor;
    const std::uint64_t high = a.significand_ >> atLeastOne;
    const std::uint64_t low = (a.significand_ & static_cast<std::uint64_t>(atLeastOne)) << 63;
    std::uint64_t remainder;
    std::uint64_t quotient = divideWide(high, low, divisor, remainder);
    int exponent = a.storedExponent() - b.storedExponent() + kBias - 1 + atLeastOne;
    // Past half way when the remainder exceeds what is left to the divisor;
    // exactly half way, ties to even.
    quotient += remainder > divisor - remainder - (quotient & 1);
    const bool carried = quotient == 0;
    exponent += carried;
    // Two operands that are not normal could give an exponent in range;
    // either one's mark (see kNotNormal) takes it out.
    exponent |= (a.storedExponent() | b.storedExponent()) & SoftExtended::kNotNormal;
    return normalOrNothing(a.negative() != b.negative(), exponent, carried ? kIntegerBit : quotient);
  }

  // The general paths, for every operand. They depend on their arguments
  // alone, which the compiler is told, so that it may share the work of
  // equal expressions as it does for the short paths.
#if defined(__GNUC__)
#define NEWTON_FRACTAL_PURE_FUNCTION __attribute__((const, cold))
#else
#define NEWTON_FRACTAL_PURE_FUNCTION
#endif
  NEWTON_FRACTAL_PURE_FUNCTION static SoftExtended fromDouble(double value);
  NEWTON_FRACTAL_PURE_FUNCTION static double toDouble(SoftExtended value);
  NEWTON_FRACTAL_PURE_FUNCTION static SoftExtended add(SoftExtended a, SoftExtended b, bool negateB);
  NEWTON_FRACTAL_PURE_FUNCTION static SoftExtended multiply(SoftExtended a, SoftExtended b);
  NEWTON_FRACTAL_PURE_FUNCTION static SoftExtended divide(SoftExtended a, SoftExtended b);
  NEWTON_FRACTAL_PURE_FUNCTION static bool less(SoftExtended a, SoftExtended b);
};

inline SoftExtended::SoftExtended(double value) {
  using Arithmetic = SoftExtendedArithmetic;
  *this = Arithmetic::isNormalDouble(value) ? Arithmetic::fromNormalDouble(value) : Arithmetic::fromDouble(value);
}

inline double SoftExtended::toDouble() const {
  using Arithmetic = SoftExtendedArithmetic;
  return Arithmetic::fitsNormalDouble(*this) ? Arithmetic::toNormalDouble(*this) : Arithmetic::toDouble(*this);
}

inline SoftExtended operator+(SoftExtended a, SoftExtended b) {
  const SoftExtended sum = SoftExtendedArithmetic::addNormal(a, b);
  return SoftExtendedArithmetic::isNormal(sum) ? sum : SoftExtendedArithmetic::add(a, b, false);
}

inline SoftExtended operator-(SoftExtended a, SoftExtended b) {
  const SoftExtended difference = SoftExtendedArithmetic::addNormal(a, -b);
  return SoftExtendedArithmetic::isNormal(difference) ? difference : SoftExtendedArithmetic::add(a, b, true);
}

inline SoftExtended operator*(SoftExtended a, SoftExtended b) {
  const SoftExtended product = SoftExtendedArithmetic::multiplyNormal(a, b);
  return SoftExtendedArithmetic::isNormal(product) ? product : SoftExtendedArithmetic::multiply(a, b);
}

inline SoftExtended operator/(SoftExtended a, SoftExtended b) {
  const SoftExtended quotient = SoftExtendedArithmetic::divideNormal(a, b);
  return SoftExtendedArithmetic::isNormal(quotient) ? quotient : SoftExtendedArithmetic::divide(a, b);
}

inline bool operator<(SoftExtended a, SoftExtended b) {
  using Arithmetic = SoftExtendedArithmetic;
  return Arithmetic::isNormal(a) && Arithmetic::isNormal(b) ? Arithmetic::lessNormal(a, b) : Arithmetic::less(a, b);
}

}  // namespace NEWTON_FRACTAL_UINT128_NAMESPACE
}  // namespace render
