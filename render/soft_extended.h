#pragma once

#include <cstdint>

namespace render {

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
    value.negative_ = negative;
    value.exponent_ = exponent;
    value.significand_ = significand;
    return value;
  }

  // Rounded to nearest, ties to even; overflow gives infinity, and results
  // below the normal range are rounded as subnormals, as IEEE 754 says.
  double toDouble() const;

  bool negative() const { return negative_; }
  std::uint16_t exponent() const { return exponent_; }
  std::uint64_t significand() const { return significand_; }

  friend SoftExtended operator+(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator-(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator*(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator/(const SoftExtended& a, const SoftExtended& b);
  friend bool operator<(const SoftExtended& a, const SoftExtended& b);
  friend bool operator>(const SoftExtended& a, const SoftExtended& b) { return b < a; }
  friend SoftExtended fabs(SoftExtended value) {
    value.negative_ = false;
    return value;
  }

 private:
  bool isNaN() const { return exponent_ == 0x7FFF && (significand_ << 1) != 0; }
  bool isInfinity() const { return exponent_ == 0x7FFF && (significand_ << 1) == 0; }
  bool isZero() const { return exponent_ == 0 && significand_ == 0; }

  std::uint64_t significand_ = 0;  // the integer bit is bit 63 for every normal number
  std::uint16_t exponent_ = 0;     // biased by 16383; 0: zero or subnormal; 0x7FFF: infinity or NaN
  bool negative_ = false;

  friend struct SoftExtendedArithmetic;
};

}  // namespace render
