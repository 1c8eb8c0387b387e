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
// (ui/fltk/toolkit.h) every pixel is an exact s x s square. As a Wayland
// client (FLTK 1.4) the rows go into FLTK's picture of the window instead, a
// run of one shade a rectangle, and whole rows go to the compositor at most
// once a frame, the last of them when the picture ends (ui/fltk/toolkit.h).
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
  void endPicture() override;

 private:
  // A graphics context with this foreground, made on first use and kept:
  // a drawing has at most 51 shades, so points never wait for a change of
  // foreground.
  GC shade(TGraphicsColor colour);

  // The Wayland path: the row being drawn, and its sending.
  void makeCurrent();
  void drawRow();
  void drawn(const TRect& rect);
  void commitRows();

  FormWindow& window_;
  bool wayland_;
  std::vector<TGraphicsColor> row_;  // from (rowLeft_, rowTop_) rightwards
  int rowLeft_ = 0;
  int rowTop_ = 0;
  TRect uncommitted_;  // what was drawn since the last commit, in the toolkit's units
  XPointRows rows_;
  std::vector<std::pair<TGraphicsColor, GC>> shades_;
  std::size_t last_ = 0;  // the shade asked for last
  int scale_;             // device pixels per picture point, each way
  int ownScale_;          // the part of it the window's size has from the backend
  bool current_ = false;  // FLTK's picture of the window is current for this run
};

}  // namespace ui::fltk
