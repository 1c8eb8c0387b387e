#pragma once

#include <cstdint>
#include <vector>

namespace oracle {

// The picture's numeric model evaluated with GNU MPFR, operation by
// operation: every extended operation at a 64-bit significand, every stored
// quantity rounded once more to a 53-bit one, both to nearest with ties to
// even, over an exponent range so wide that nothing overflows or becomes
// subnormal on the way. It shares no code with the renderer.

// What the model stores for one start point: x and y at the start, then m,
// x, y, dx and dy at each step, in that order.
struct Trace {
  std::vector<double> stored;
  int steps = 0;
};

inline constexpr int kStoresAtStart = 2;
inline constexpr int kStoresPerStep = 5;

// A value of the extended format: significand * 2^exponent, with the
// significand's top bit set.
struct ExtendedValue {
  std::uint64_t significand = 0;
  std::int32_t exponent = 0;
  friend bool operator==(const ExtendedValue&, const ExtendedValue&) = default;
};

// The model's constants as they enter the arithmetic.
struct ModelConstants {
  ExtendedValue unitsPerPixel, newtonFactor, escapeBound, settleBound;
};
ModelConstants modelConstants();

// The start point of the pixel at offset (col, row) from the centre.
Trace modelTrace(std::int32_t col, std::int32_t row);
int modelSteps(std::int32_t col, std::int32_t row);

}  // namespace oracle
