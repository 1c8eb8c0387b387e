#pragma once

#include <cfloat>
#include <limits>

namespace render {

// The picture is defined by x87 extended arithmetic: every operation rounded
// to a 64-bit significand, every stored quantity rounded to double.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "newton-fractal draws exactly only where long double is the x87 80-bit extended "
              "type (64-bit significand); this compiler's long double is not");

// Rounds an extended result to double as a store does. Where the compiler
// keeps doubles in wider registers, the value goes through memory so that
// the rounding really happens.
inline double storeDouble(Extended value) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
  volatile double stored = static_cast<double>(value);
  return stored;
#else
  return static_cast<double>(value);
#endif
}

}  // namespace render
