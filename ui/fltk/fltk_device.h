#pragma once

#include <optional>

#include "ui/paint_device.h"

namespace ui::fltk {

class FormWindow;

// Draws straight onto a form's X window through Xlib, outside the toolkit's
// own redraws: no off-screen image, every pixel an X point request, pushed
// to the server on flush.
class FltkDevice final : public PaintDevice {
 public:
  explicit FltkDevice(FormWindow& window) : window_(window) {}

  TSize clientSize() const override;
  void fillRect(const TRect& rect, TGraphicsColor colour) override;
  void setPixel(int x, int y, TGraphicsColor colour) override;
  void flush() override;

 private:
  void makeCurrent();
  void useColour(TGraphicsColor colour);

  FormWindow& window_;
  unsigned redrawsSeen_ = ~0u;
  std::optional<TGraphicsColor> foreground_;  // what the X graphics context holds, where known
};

}  // namespace ui::fltk
