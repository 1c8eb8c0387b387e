#pragma once

#include <cstdint>

namespace support {

// Calls visit(col, row) for every offset from the centre that a drawing
// visits at an extent of width x height, in the drawing's order: rows from
// the top, each from the left, both ends of both ranges included.
template <class Visit>
void forEachVisitedPixel(std::int32_t width, std::int32_t height, Visit visit) {
  for (std::int32_t row = -(height / 2); row <= height / 2; ++row)
    for (std::int32_t col = -(width / 2); col <= width / 2; ++col) visit(col, row);
}

inline std::int64_t visitedPixels(std::int32_t width, std::int32_t height) {
  return static_cast<std::int64_t>(width / 2 * 2 + 1) * (height / 2 * 2 + 1);
}

// FNV-1a over the step counts of every pixel visited at an extent.
template <class Steps>
std::uint64_t stepCountHash(std::int32_t width, std::int32_t height, Steps steps) {
  std::uint64_t hash = 14695981039346656037ull;
  forEachVisitedPixel(width, height, [&](std::int32_t col, std::int32_t row) {
    hash = (hash ^ static_cast<std::uint64_t>(steps(col, row))) * 1099511628211ull;
  });
  return hash;
}

}  // namespace support
