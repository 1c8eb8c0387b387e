#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "ui/fltk/x_point_rows.h"
#include "ui/paint_device.h"

namespace ui::fltk {

class FormWindow;

// Draws straight onto a form's X window through Xlib, outside the toolkit's
// own redraws: no off-screen image, every pixel an X point, a row of them
// sent to the server when a run of drawing ends. On a screen of scale s
// (ui/fltk/toolkit.h) every pixel is an exact s x s square.
class FltkDevice final : public PaintDevice {
 public:
  explicit FltkDevice(FormWindow& window);
  ~FltkDevice() override;
  FltkDevice(const FltkDevice&) = delete;
  FltkDevice& operator=(const FltkDevice&) = delete;

  TSize clientSize() const override;
  void fillRect(const TRect& rect, TGraphicsColor colour) override;
  void setPixel(int x, int y, TGraphicsColor colour) override;
  void endDrawing() override;

 private:
  // A graphics context with this foreground, made on first use and kept:
  // a drawing has at most 51 shades, so points never wait for a change of
  // foreground.
  GC shade(TGraphicsColor colour);

  FormWindow& window_;
  XPointRows rows_;
  std::vector<std::pair<TGraphicsColor, GC>> shades_;
  std::size_t last_ = 0;  // the shade asked for last
  int scale_;             // device pixels per picture point, each way
  int ownScale_;          // the part of it the window's size has from the backend
};

}  // namespace ui::fltk
