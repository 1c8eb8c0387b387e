#pragma once

#include <cstdint>
#include <vector>

#include "ui/paint_device.h"

namespace ui::web {

// Draws straight onto the canvases of a form's page. A row of pixels is
// gathered while it is set and goes to its canvas at once, as one image row,
// when the run of drawing ends (the end of a row on the paint box) or a
// pixel leaves the row; so the browser, which renders only when the
// program yields, shows rows whole or not at all.
//
// The client area is HTML: only the canvases on it take pixels, and what
// falls elsewhere leaves no mark.
class WebDevice final : public PaintDevice {
 public:
  explicit WebDevice(TSize clientSize) : clientSize_(clientSize) {}

  // A canvas at `bounds` of the client area, by its page handle.
  void addCanvas(int handle, const TRect& bounds);

  TSize clientSize() const override { return clientSize_; }
  void fillRect(const TRect& rect, TGraphicsColor colour) override;
  void setPixel(int x, int y, TGraphicsColor colour) override;
  void endDrawing() override;

 private:
  struct Canvas {
    int handle;
    TRect bounds;
  };
  void flushRow();

  TSize clientSize_;
  std::vector<Canvas> canvases_;
  // The row being gathered: pixels [rowStart_, rowEnd_) of row rowY_ of the
  // canvas canvases_[rowCanvas_], in that canvas's coordinates, as RGBA.
  std::vector<std::uint32_t> row_;
  std::size_t rowCanvas_ = 0;
  int rowY_ = 0;
  int rowStart_ = 0;
  int rowEnd_ = 0;
};

}  // namespace ui::web
