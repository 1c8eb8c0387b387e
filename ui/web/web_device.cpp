#include "ui/web/web_device.h"

#include <algorithm>

#include "ui/web/form_page.h"
#include "ui/web/frames.h"

namespace ui::web {
namespace {

// The smallest rectangle holding both; an empty one holds nothing.
TRect united(const TRect& a, const TRect& b) {
  if (a.isEmpty()) return b;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

constexpr std::uint32_t kOpaque = 0xFF000000u;

}  // namespace

void WebDevice::addCanvas(int form, const char* id, const char* name, const TRect& bounds, int repaintHandler) {
  // Transparent, as the canvas starts: the form shows through until
  // something is drawn.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bounds.width()) * bounds.height());
  const int handle = formPageAddCanvas(form, id, name, bounds.left, bounds.top, bounds.width(), bounds.height(),
                                       pixels.data(), repaintHandler);
  canvases_.push_back({handle, bounds, std::move(pixels), {}});
}

void WebDevice::fillRect(const TRect& rect, TGraphicsColor colour) {
  for (Canvas& canvas : canvases_) {
    const TRect area = rect.intersected(canvas.bounds);
    if (area.isEmpty()) continue;
    const int width = canvas.bounds.width();
    for (int y = area.top; y < area.bottom; ++y) {
      const auto row = canvas.pixels.begin() + (y - canvas.bounds.top) * width - canvas.bounds.left;
      std::fill(row + area.left, row + area.right, colour | kOpaque);
    }
    canvas.changed = united(canvas.changed, area);
  }
}

void WebDevice::setPixel(int x, int y, TGraphicsColor colour) {
  // A drawing sets one pixel after another on the same canvas.
  if (last_ >= canvases_.size() || !canvases_[last_].bounds.contains(x, y)) {
    last_ = std::find_if(canvases_.begin(), canvases_.end(),
                         [&](const Canvas& canvas) { return canvas.bounds.contains(x, y); }) -
            canvases_.begin();
    if (last_ == canvases_.size()) return;
  }
  Canvas& canvas = canvases_[last_];
  canvas.pixels[static_cast<std::size_t>(y - canvas.bounds.top) * canvas.bounds.width() + (x - canvas.bounds.left)] =
      colour | kOpaque;
  TRect& changed = canvas.changed;
  if (changed.isEmpty()) {
    changed = {x, y, x + 1, y + 1};
  } else {
    changed.left = std::min(changed.left, x);
    changed.top = std::min(changed.top, y);
    changed.right = std::max(changed.right, x + 1);
    changed.bottom = std::max(changed.bottom, y + 1);
  }
}

void WebDevice::tellChanged() {
  for (Canvas& canvas : canvases_) {
    if (canvas.changed.isEmpty()) continue;
    const TRect& changed = canvas.changed;
    formPageCanvasChanged(canvas.handle, changed.left - canvas.bounds.left, changed.top - canvas.bounds.top,
                          changed.width(), changed.height());
    canvas.changed = {};
  }
}

void WebDevice::endDrawing() {
  tellChanged();
  yieldIfFrameIsDue();
}

void WebDevice::showDrawn() {
  tellChanged();
  for (const Canvas& canvas : canvases_) formPageShowCanvas(canvas.handle);
}

}  // namespace ui::web
