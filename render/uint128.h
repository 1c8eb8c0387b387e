/*
 * Keeps a 128-bit value as two 64-bit halves and builds its arithmetic from 64-bit operations,
 * wrapping modulo 2^128. Sums, differences and shifts pass carries, borrows or bits between the
 * halves directly. Products and quotients go through private helpers that work in 32-bit digits,
 * so that each partial product fits 64 bits.
 */
#pragma once

#include <cstdint>

namespace render {

// An unsigned 128-bit integer with just what the software extended type
// needs, for compilers without unsigned __int128 (32-bit targets). Shift
// counts are below 128; divisors are nonzero and below 2^64.
class Uint128 {
 public:
  constexpr Uint128() = default;
  // Implicit, so plain integers mix with the operators; the high half stays zero.
  constexpr Uint128(std::uint64_t value) : low_(value) {}

  explicit constexpr operator std::uint64_t() const { return low_; }

  friend constexpr bool operator==(const Uint128& a, const Uint128& b) {
    return a.high_ == b.high_ && a.low_ == b.low_;
  }
  friend constexpr bool operator<(const Uint128& a, const Uint128& b) {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }
  friend constexpr Uint128 operator|(const Uint128& a, const Uint128& b) {
    return {a.high_ | b.high_, a.low_ | b.low_};
  }
  friend constexpr Uint128 operator&(const Uint128& a, const Uint128& b) {
    return {a.high_ & b.high_, a.low_ & b.low_};
  }
  friend constexpr Uint128 operator+(const Uint128& a, const Uint128& b) {
    const std::uint64_t low = a.low_ + b.low_;
    // A wrapped low sum is smaller than either operand, and that is the carry: 2^64 - 1 plus 1
    // gives low 0 and adds 1 to high.
    return {a.high_ + b.high_ + (low < a.low_), low};
  }
  friend constexpr Uint128 operator-(const Uint128& a, const Uint128& b) {
    return {a.high_ - b.high_ - (a.low_ < b.low_), a.low_ - b.low_};
  }
  friend constexpr Uint128 operator<<(const Uint128& a, int shift) {
    // Without this return the last line would shift a 64-bit half by 64, which is undefined.
    if (shift == 0) return a;
    if (shift >= 64) return {a.low_ << (shift - 64), 0};
    return {a.high_ << shift | a.low_ >> (64 - shift), a.low_ << shift};
  }
  friend constexpr Uint128 operator>>(const Uint128& a, int shift) {
    if (shift == 0) return a;
    if (shift >= 64) return {0, a.high_ >> (shift - 64)};
    return {a.high_ >> shift, a.low_ >> shift | a.high_ << (64 - shift)};
  }
  // The low 128 bits of the product.
  friend constexpr Uint128 operator*(const Uint128& a, const Uint128& b) {
    const Uint128 low = wideProduct(a.low_, b.low_);
    // The product of the two high halves is a multiple of 2^128, so it drops out.
    return {low.high_ + a.high_ * b.low_ + a.low_ * b.high_, low.low_};
  }
  friend constexpr Uint128 operator/(const Uint128& a, const Uint128& b) {
    Uint128 quotient, remainder;
    divide(a, b, quotient, remainder);
    return quotient;
  }

 private:
  constexpr Uint128(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

  static constexpr Uint128 wideProduct(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Three terms below 2^32 cannot overflow here; what exceeds 32 bits carries into the high
    // half.
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFF)};
  }

  // Long division in 32-bit digits (Knuth's algorithm D, as Hacker's
  // Delight writes it for 128 by 64 bits); the divisor fits 64 bits.
  static constexpr void divide(const Uint128& dividend, const Uint128& divisor, Uint128& quotient, Uint128& remainder) {
    const std::uint64_t v = divisor.low_;
    const std::uint64_t highQuotient = dividend.high_ / v;
    std::uint64_t rest = 0;
    // Reducing the high half first keeps this quotient within 64 bits: high 7 over 3 gives high
    // quotient 2 and passes on 1.
    const std::uint64_t lowQuotient = divideWide(dividend.high_ % v, dividend.low_, v, rest);
    quotient = {highQuotient, lowQuotient};
    remainder = rest;
  }

  // (high * 2^64 + low) / divisor, where high < divisor.
  static constexpr std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                            std::uint64_t& remainder) {
    constexpr std::uint64_t base = std::uint64_t{1} << 32;
    // Scaling until the divisor's top bit is set keeps each digit estimate below at most 2 too
    // large.
    int shift = 0;
    while (!(divisor >> 63)) divisor <<= 1, ++shift;
    // No bits are lost, since high < divisor; a zero shift must avoid low >> 64.
    const std::uint64_t top = shift ? high << shift | low >> (64 - shift) : high;
    const std::uint64_t bottom = low << shift;
    const std::uint64_t divisorHigh = divisor >> 32, divisorLow = divisor & 0xFFFFFFFF;
    const std::uint64_t bottomHigh = bottom >> 32, bottomLow = bottom & 0xFFFFFFFF;

    std::uint64_t q1 = top / divisorHigh, estimate = top - q1 * divisorHigh;
    while (q1 >= base || q1 * divisorLow > (estimate << 32 | bottomHigh)) {
      --q1;
      estimate += divisorHigh;
      // From here the product test cannot hold, and estimate << 32 would overflow.
      if (estimate >= base) break;
    }
    // The lost top bits do not matter: the true difference is below the divisor, so arithmetic
    // modulo 2^64 gives it exactly.
    const std::uint64_t middle = (top << 32 | bottomHigh) - q1 * divisor;
    std::uint64_t q0 = middle / divisorHigh;
    estimate = middle - q0 * divisorHigh;
    while (q0 >= base || q0 * divisorLow > (estimate << 32 | bottomLow)) {
      --q0;
      estimate += divisorHigh;
      if (estimate >= base) break;
    }
    // The remainder was scaled along with the divisor, so it is shifted back.
    remainder = ((middle << 32 | bottomLow) - q0 * divisor) >> shift;
    return q1 << 32 | q0;
  }

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

}  // namespace render
