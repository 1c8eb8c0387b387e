#include "xdrive/rendered_picture.h"

#include "render/newton_basins.h"
#include "ui/control_canvas.h"
#include "ui/memory/memory_device.h"
#include "xdrive/form_layout.h"

namespace xdrive {

Image renderedPicture(ui::TSize client) {
  ui::MemoryDevice device{client};
  ui::TControlCanvas canvas{device, designedLayout().paintBox};
  render::drawNewtonBasins(canvas);
  const ui::TRect visible = visiblePaintBox(client);
  Image picture{visible.width(), visible.height(), {}};
  for (int y = visible.top; y < visible.bottom; ++y)
    for (int x = visible.left; x < visible.right; ++x) picture.pixels.push_back(device.pixel(x, y));
  return picture;
}

}  // namespace xdrive
