#pragma once

#include <cstdint>

#include "render/soft_extended.h"

namespace render {
inline namespace NEWTON_FRACTAL_UINT128_NAMESPACE {

// The software extended type cut down to normal numbers, for speed: each
// operation is SoftExtended's short path alone, with no general path behind
// it and so no call for the compiler to keep registers free around. What it
// cannot answer, a result out of the normal range or a zero, it notes and
// goes on with a meaningless value; whoever computes with it clears the
// note first (`clearDeclined`), asks `declined` afterwards and, if so,
// computes again with SoftExtended. Every answer it does give is SoftExtended's, bit for bit.
//
// A value that is not normal stays so through all the arithmetic (see
// SoftExtendedArithmetic), so the checks sit only where a value leaves the
// type: in comparisons and in the conversion to double; and where one
// enters it.
class NormalExtended {
 public:
  constexpr explicit NormalExtended(SoftExtended value) : value_(value) {}
  NormalExtended(std::int32_t value) : value_(value) { noteUnless(Arithmetic::isNormal(value_)); }
  NormalExtended(double value) : value_(Arithmetic::fromNormalDouble(value)) {
    noteUnless(Arithmetic::isNormalDouble(value));
  }

  // Whether anything since the note was last cleared could not be answered.
  static bool declined() { return declined_; }
  static void clearDeclined() { declined_ = false; }

  // The number itself: SoftExtended's, or one that is not normal.
  SoftExtended value() const { return value_; }

  double toDouble() const {
    noteUnless(Arithmetic::fitsNormalDouble(value_));
    return Arithmetic::toNormalDouble(value_);
  }

  friend NormalExtended operator+(NormalExtended a, NormalExtended b) {
    return NormalExtended(Arithmetic::addNormal(a.value_, b.value_));
  }
  friend NormalExtended operator-(NormalExtended a, NormalExtended b) {
    return NormalExtended(Arithmetic::addNormal(a.value_, -b.value_));
  }
  friend NormalExtended operator*(NormalExtended a, NormalExtended b) {
    return NormalExtended(Arithmetic::multiplyNormal(a.value_, b.value_));
  }
  friend NormalExtended operator/(NormalExtended a, NormalExtended b) {
    return NormalExtended(Arithmetic::divideNormal(a.value_, b.value_));
  }
  friend bool operator<(NormalExtended a, NormalExtended b) {
    noteUnless(Arithmetic::isNormal(a.value_) && Arithmetic::isNormal(b.value_));
    return Arithmetic::lessNormal(a.value_, b.value_);
  }
  friend bool operator>(NormalExtended a, NormalExtended b) { return b < a; }
  friend NormalExtended fabs(NormalExtended value) { return NormalExtended(fabs(value.value_)); }

 private:
  using Arithmetic = SoftExtendedArithmetic;

  static void noteUnless(bool answered) {
    if (!answered) [[unlikely]]
      declined_ = true;
  }

  SoftExtended value_;
  // Per thread: a step count is a function of its pixel alone, which callers
  // may compute on several threads at once.
  inline static thread_local bool declined_ = false;
};

}  // namespace NEWTON_FRACTAL_UINT128_NAMESPACE
}  // namespace render
