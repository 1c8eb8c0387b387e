#pragma once

#include <cstdint>
#include <vector>

#include "ui/paint_device.h"

namespace ui::web {

// Draws onto the canvases of a form's page. Each canvas has its picture in
// the program's memory, in the canvas's own size, where every fill and
// pixel goes first; at the end of each run of drawing (a row, on the paint
// box) the page is told which part changed, and it puts that part on the
// canvas once a frame, just before the browser shows one
// (ui/web/form_page.js). The browser renders only when the program yields,
// which it does only between runs, so a frame shows rows whole or not at
// all; and a drawing's rows reach the canvas in a few image puts, one a
// frame, rather than one a row. What is left when the handler ends goes to
// the canvas at once (showDrawn).
//
// The client area is HTML: only the canvases on it take pixels, and what
// falls elsewhere leaves no mark.
class WebDevice final : public PaintDevice {
 public:
  explicit WebDevice(TSize clientSize) : clientSize_(clientSize) {}

  // A canvas at `bounds` of the client area: its page handle, and the
  // handler that the page queues when the browser has lost what the canvas
  // showed (a repaint).
  void addCanvas(int form, const char* id, const char* name, const TRect& bounds, int repaintHandler);

  TSize clientSize() const override { return clientSize_; }
  void fillRect(const TRect& rect, TGraphicsColor colour) override;
  void setPixel(int x, int y, TGraphicsColor colour) override;
  void endDrawing() override;

  // Puts what was drawn and not yet shown on the canvases now, not at the
  // next frame: the end of a handler.
  void showDrawn();

 private:
  struct Canvas {
    int handle;
    TRect bounds;
    // The canvas's picture, RGBA, row by row in the canvas's coordinates.
    std::vector<std::uint32_t> pixels;
    // What changed since the page was last told, in client coordinates.
    TRect changed;
  };
  void tellChanged();

  TSize clientSize_;
  std::vector<Canvas> canvases_;
  std::size_t last_ = 0;  // the canvas the last pixel fell on
};

}  // namespace ui::web
