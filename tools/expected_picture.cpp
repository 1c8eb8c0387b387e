/*
 * Runs the program's own drawing code on a memory device of the client's size, then copies out,
 * row by row, the part of the paint box that the client area leaves visible.
 */
#include "tools/expected_picture.h"

#include "render/newton_basins.h"
#include "ui/control_canvas.h"
#include "ui/memory/memory_device.h"

namespace xdrive {

ui::TRect visiblePaintBox(ui::TSize client) { return kPaintBox.intersected({0, 0, client.width, client.height}); }

Image expectedPicture(ui::TSize client) {
  ui::MemoryDevice device{client};
  ui::TControlCanvas canvas{device, kPaintBox};
  render::drawNewtonBasins(canvas);
  const ui::TRect visible = visiblePaintBox(client);
  // A 100 by 100 client leaves 92 by 92 pixels, starting at (8, 8).
  Image picture{visible.width(), visible.height(), {}};
  for (int y = visible.top; y < visible.bottom; ++y)
    for (int x = visible.left; x < visible.right; ++x) picture.pixels.push_back(device.pixel(x, y));
  return picture;
}

}  // namespace xdrive
