#pragma once

#include <cstdint>

namespace support {

// The start points the picture's definition names, with the steps it gives
// them: offsets from the centre pixel, all inside the paint box at the
// designed extent.
struct DescribedPoint {
  std::int32_t col;
  std::int32_t row;
  int steps;
  const char* what;
};

inline constexpr DescribedPoint kDescribedPoints[] = {
    {0, 0, 0, "the centre"},
    {1, 0, 1, "right of the centre"},
    {-1, 0, 1, "left of the centre"},
    {0, 1, 1, "below the centre"},
    {0, -1, 1, "above the centre"},
    {200, 0, 1, "the root 1"},
    {-100, 173, 2, "next to a complex root"},
    // Its mirror image: the model is exactly symmetric in y, so the other
    // complex root takes the same steps.
    {-100, -173, 2, "next to the other complex root"},
    {-200, 0, 8, "the point -1"},
    {10, 10, 15, "near the centre"},
    {-325, -256, 6, "the top-left visible corner"},
    {306, 199, 6, "the bottom-right visible corner"},
};

}  // namespace support
