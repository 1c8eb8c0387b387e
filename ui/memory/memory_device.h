#pragma once

#include <cstddef>
#include <vector>

#include "ui/paint_device.h"

namespace ui {

// A form's client area held in memory: what the tests draw on and read back.
class MemoryDevice : public PaintDevice {
 public:
  static constexpr TGraphicsColor kBackground = RGBToColor(192, 192, 192);

  explicit MemoryDevice(TSize size) { resize(size); }

  // Like the user resizing the window: the new area shows the background.
  void resize(TSize size);

  TGraphicsColor pixel(int x, int y) const { return pixels_[index(x, y)]; }
  // The pixels of a rectangle of the client area, row by row from the top.
  std::vector<TGraphicsColor> pixels(const TRect& rect) const;
  std::size_t pixelsSet() const { return pixelsSet_; }
  struct PixelSet {
    int x = 0;
    int y = 0;
    TGraphicsColor colour = 0;
  };
  PixelSet lastPixelSet() const { return lastPixelSet_; }
  // How many pixels had been set when the latest run of drawing ended.
  std::size_t pixelsSetAtLastEnd() const { return pixelsSetAtLastEnd_; }

  TSize clientSize() const override { return size_; }
  void fillRect(const TRect& rect, TGraphicsColor colour) override;
  void setPixel(int x, int y, TGraphicsColor colour) override;
  void endDrawing() override {
    pixelsSetAtLastEnd_ = pixelsSet_;
  }

 private:
  std::size_t index(int x, int y) const;

  TSize size_;
  std::vector<TGraphicsColor> pixels_;
  std::size_t pixelsSet_ = 0;
  PixelSet lastPixelSet_;
  std::size_t pixelsSetAtLastEnd_ = 0;
};

}  // namespace ui
