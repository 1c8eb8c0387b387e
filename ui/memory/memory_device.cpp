/*
 * Keeps a client area as one vector of colours, row after row, with size_ giving the row length.
 * Fills are clipped to the area, while reads go through index(), which throws outside it.
 */
#include "ui/memory/memory_device.h"

#include <stdexcept>

namespace ui {

void MemoryDevice::resize(TSize size) {
  std::vector<TGraphicsColor> resized(static_cast<std::size_t>(size.width) * size.height, kBackground);
  // Only the overlap of the old and new areas survives. Reading through pixel() relies on the old
  // size_, so pixels_ and size_ are replaced together after the copy.
  for (int y = 0; y < std::min(size.height, size_.height); ++y)
    for (int x = 0; x < std::min(size.width, size_.width); ++x)
      resized[static_cast<std::size_t>(y) * size.width + x] = pixel(x, y);
  pixels_ = std::move(resized);
  size_ = size;
}

std::vector<TGraphicsColor> MemoryDevice::pixels(const TRect& rect) const {
  std::vector<TGraphicsColor> found;
  found.reserve(static_cast<std::size_t>(rect.width()) * rect.height());
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) found.push_back(pixel(x, y));
  return found;
}

std::size_t MemoryDevice::index(int x, int y) const {
  if (x < 0 || y < 0 || x >= size_.width || y >= size_.height) throw std::out_of_range("pixel outside the client area");
  // Widened before multiplying, so that the product is not computed in int.
  return static_cast<std::size_t>(y) * size_.width + x;
}

void MemoryDevice::fillRect(const TRect& rect, TGraphicsColor colour) {
  const TRect visible = rect.intersected({0, 0, size_.width, size_.height});
  for (int y = visible.top; y < visible.bottom; ++y)
    for (int x = visible.left; x < visible.right; ++x) pixels_[index(x, y)] = colour;
}

void MemoryDevice::setPixel(int x, int y, TGraphicsColor colour) {
  // Counted and remembered before clipping, so pixels that fall past the right or bottom edge are
  // included.
  ++pixelsSet_;
  lastPixelSet_ = {x, y, colour};
  // A paint box may reach past a client area the user has made smaller; the
  // window clips that part, as on screen.
  if (x >= size_.width || y >= size_.height) return;
  pixels_[index(x, y)] = colour;
}

}  // namespace ui
