/*
 * Runs the renderer on an in-memory device of the client area's size, over the whole designed
 * paint box, and reads back only the visible part.
 */
#include "xdrive/rendered_picture.h"

#include "layout/form_layout.h"
#include "render/newton_basins.h"
#include "ui/control_canvas.h"
#include "ui/memory/memory_device.h"

namespace xdrive {

Image renderedPicture(ui::TSize client) {
  ui::MemoryDevice device{client};
  ui::TControlCanvas canvas{device, layout::designedLayout().paintBox};
  render::drawNewtonBasins(canvas);
  const ui::TRect visible = layout::visiblePaintBox(client);
  return {visible.width(), visible.height(), device.pixels(visible)};
}

}  // namespace xdrive
