/*
 * Translates client coordinates into those of each canvas and batches neighbouring pixels into
 * rows. A row stays pending until a pixel that does not extend it, a fill or the end of drawing
 * flushes it.
 */
#include "ui/web/web_device.h"

#include "ui/web/form_page.h"
#include "ui/web/frames.h"

namespace ui::web {

void WebDevice::addCanvas(int handle, const TRect& bounds) { canvases_.push_back({handle, bounds}); }

void WebDevice::fillRect(const TRect& rect, TGraphicsColor colour) {
  // Pixels set earlier must reach the canvas before the fill, or they would later be drawn over
  // it.
  flushRow();
  for (const Canvas& canvas : canvases_) {
    const TRect area = rect.intersected(canvas.bounds);
    if (area.isEmpty()) continue;
    formPageFillRect(canvas.handle, area.left - canvas.bounds.left, area.top - canvas.bounds.top, area.width(),
                     area.height(), colour);
  }
}

void WebDevice::setPixel(int x, int y, TGraphicsColor colour) {
  // A drawing sets one row after another, left to right: the pixel most
  // often extends the row being gathered.
  if (rowEnd_ > rowStart_) {
    const Canvas& canvas = canvases_[rowCanvas_];
    // With a canvas at left 100 and rowEnd_ at 10, only x = 110 on the same row extends it.
    if (y - canvas.bounds.top == rowY_ && x - canvas.bounds.left == rowEnd_ && x < canvas.bounds.right) {
      row_[static_cast<std::size_t>(rowEnd_++)] = colour | 0xFF000000u;  // opaque
      return;
    }
    flushRow();
  }
  for (std::size_t i = 0; i < canvases_.size(); ++i) {
    const Canvas& canvas = canvases_[i];
    if (!canvas.bounds.contains(x, y)) continue;
    // Room for a full canvas row, so appending stays in bounds while x is left of the right edge.
    row_.resize(static_cast<std::size_t>(canvas.bounds.width()));
    rowCanvas_ = i;
    rowY_ = y - canvas.bounds.top;
    rowStart_ = x - canvas.bounds.left;
    rowEnd_ = rowStart_ + 1;
    row_[static_cast<std::size_t>(rowStart_)] = colour | 0xFF000000u;
    return;
  }
}

void WebDevice::flushRow() {
  if (rowEnd_ <= rowStart_) return;
  formPagePutRow(canvases_[rowCanvas_].handle, row_.data() + rowStart_, rowStart_, rowY_, rowEnd_ - rowStart_);
  rowStart_ = rowEnd_ = 0;
}

void WebDevice::endDrawing() {
  // Flushed before the possible yield, so the browser can show this row during its turn.
  flushRow();
  yieldIfFrameIsDue();
}

}  // namespace ui::web
