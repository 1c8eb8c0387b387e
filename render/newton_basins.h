#pragma once

#include <concepts>
#include <cstdint>

#include "render/newton_rows.h"
#include "render/newton_steps.h"
#include "render/x87_precision.h"
#include "ui/control_canvas.h"
#include "ui/graphics_color.h"

namespace render {

// The shade of magenta for a point that took `steps` Newton steps.
constexpr int shadeForSteps(int steps) { return steps * 9 % 255; }

constexpr ui::TGraphicsColor colourForSteps(int steps) {
  const auto shade = static_cast<std::uint8_t>(shadeForSteps(steps));
  return ui::RGBToColor(shade, 0, shade);
}

// The four canvas operations the drawing uses, and nothing else.
template <class Canvas>
concept PixelCanvas = requires(Canvas& canvas, int x, int y, ui::TGraphicsColor colour) {
  canvas.Clear();
  { canvas.Width() } -> std::convertible_to<std::int32_t>;
  { canvas.Height() } -> std::convertible_to<std::int32_t>;
  canvas.SetPixel(x, y, colour);
};

// How many pixels of a row the drawing asks the kernel for at a time.
inline constexpr std::int32_t kRowStretch = 256;

// Clears the canvas and draws the basins of attraction of Newton's method for
// z^3 - 1 onto it, pixel by pixel, row by row from the top, centred on half
// the canvas's extent at 0.005 plane units per pixel. The step counts of a
// row come from the kernel a stretch at a time, computed in lanes where
// the CPU has them (newton_rows.h); the pixels are set one by one.
template <PixelCanvas Canvas>
void drawNewtonBasins(Canvas& canvas) {
  const ExtendedPrecisionScope precision;
  canvas.Clear();
  const std::int32_t halfWidth = canvas.Width() / 2;
  const std::int32_t halfHeight = canvas.Height() / 2;
  int steps[kRowStretch];
  for (std::int32_t row = -halfHeight; row <= halfHeight; ++row) {
    for (std::int32_t first = -halfWidth; first <= halfWidth; first += kRowStretch) {
      const std::int32_t count = halfWidth - first + 1 < kRowStretch ? halfWidth - first + 1 : kRowStretch;
      newtonRowSteps(row, first, count, steps);
      for (std::int32_t i = 0; i < count; ++i)
        canvas.SetPixel(halfWidth + first + i, halfHeight + row, colourForSteps(steps[i]));
    }
  }
}

// The paint box's canvas: compiled once, in newton_basins.cpp.
extern template void drawNewtonBasins(ui::TControlCanvas& canvas);

}  // namespace render
