#include "render/newton_basins.h"

#include <cstdint>

#include "render/newton_steps.h"
#include "render/x87_precision.h"

namespace render {

void drawNewtonBasins(ui::TControlCanvas& canvas) {
  const ExtendedPrecisionScope precision;
  canvas.Clear();
  const std::int32_t halfWidth = canvas.Width() / 2;
  const std::int32_t halfHeight = canvas.Height() / 2;
  for (std::int32_t row = -halfHeight; row <= halfHeight; ++row) {
    for (std::int32_t col = -halfWidth; col <= halfWidth; ++col) {
      canvas.SetPixel(halfWidth + col, halfHeight + row, colourForSteps(newtonSteps(col, row)));
    }
  }
}

}  // namespace render
