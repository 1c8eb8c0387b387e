#pragma once

#include "ui/control_canvas.h"
#include "ui/graphics_color.h"

namespace render {

// The shade of magenta for a point that took `steps` Newton steps.
constexpr int shadeForSteps(int steps) { return steps * 9 % 255; }

constexpr ui::TGraphicsColor colourForSteps(int steps) {
  const auto shade = static_cast<std::uint8_t>(shadeForSteps(steps));
  return ui::RGBToColor(shade, 0, shade);
}

// Clears the canvas and draws the basins of attraction of Newton's method for
// z^3 - 1 onto it, pixel by pixel, row by row from the top, centred on half
// the canvas's extent at 0.005 plane units per pixel.
void drawNewtonBasins(ui::TControlCanvas& canvas);

}  // namespace render
