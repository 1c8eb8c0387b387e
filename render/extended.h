#pragma once

#include <cfloat>
#include <cmath>

#include "render/normal_extended.h"
#include "render/soft_extended.h"

namespace render {

// The picture is defined by x87 extended arithmetic: every operation rounded
// to a 64-bit significand, every stored quantity rounded to double. Where
// long double is that type (x86, and its tests compare with it), the
// hardware does it; elsewhere (or when the build asks for it) the software
// types do, bit for bit the same (see softwareNewtonSteps in
// newton_iteration.h).
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define NEWTON_FRACTAL_LONG_DOUBLE_IS_X87 1
#endif
#if defined(NEWTON_FRACTAL_LONG_DOUBLE_IS_X87) && !defined(NEWTON_FRACTAL_SOFT_EXTENDED)
#define NEWTON_FRACTAL_HARDWARE_EXTENDED 1
#endif

// The model's constants, each in the form in which it enters the arithmetic.
template <class E>
struct ModelConstants;

#if defined(NEWTON_FRACTAL_LONG_DOUBLE_IS_X87)
template <>
struct ModelConstants<long double> {
  static constexpr long double unitsPerPixel = 0.005L;  // nearest to 0.005
  static constexpr long double newtonFactor = 2.0L / 3.0L;
  static constexpr long double escapeBound = 1000000.0L;
  static constexpr long double settleBound = 0.000001L;  // nearest to 10^-6
};
#endif

template <>
struct ModelConstants<SoftExtended> {  // the same values, by their bits
  static constexpr SoftExtended unitsPerPixel = SoftExtended::fromBits(false, 16375, 0xA3D70A3D70A3D70A);
  static constexpr SoftExtended newtonFactor = SoftExtended::fromBits(false, 16382, 0xAAAAAAAAAAAAAAAB);
  static constexpr SoftExtended escapeBound = SoftExtended::fromBits(false, 16402, 0xF424000000000000);
  static constexpr SoftExtended settleBound = SoftExtended::fromBits(false, 16363, 0x8637BD05AF6C69B6);
};

template <>
struct ModelConstants<NormalExtended> {
  using Soft = ModelConstants<SoftExtended>;
  static constexpr NormalExtended unitsPerPixel{Soft::unitsPerPixel};
  static constexpr NormalExtended newtonFactor{Soft::newtonFactor};
  static constexpr NormalExtended escapeBound{Soft::escapeBound};
  static constexpr NormalExtended settleBound{Soft::settleBound};
};

// Rounds an extended result to double as a store does. Where the compiler
// keeps doubles in wider registers, the value goes through memory so that
// the rounding really happens.
inline double roundToDouble(long double value) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
  volatile double stored = static_cast<double>(value);
  return stored;
#else
  return static_cast<double>(value);
#endif
}

inline double roundToDouble(SoftExtended value) { return value.toDouble(); }
inline double roundToDouble(double value) { return value; }  // stored already
inline double roundToDouble(NormalExtended value) { return value.toDouble(); }

}  // namespace render
