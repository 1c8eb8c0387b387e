/*
 * Integer sizes and rectangles as plain values. Because right and bottom are exclusive, width and
 * height are simple differences and rectangles that only touch share no pixel.
 */
#pragma once

#include <algorithm>

namespace ui {

struct TSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Left/top inclusive, right/bottom exclusive.
struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr bool isEmpty() const { return right <= left || bottom <= top; }
  constexpr bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  // Without an overlap the result is inverted, so test isEmpty() before using its width: 0..10
  // with 20..30 gives left 20, right 10 and width -10.
  constexpr TRect intersected(const TRect& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }
  friend bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace ui
