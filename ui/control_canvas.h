#pragma once

#include "ui/geometry.h"
#include "ui/graphics_color.h"
#include "ui/paint_device.h"

namespace ui {

// The canvas of a control that draws on its form's client area: the origin
// sits at the control's top-left corner and everything is clipped to the
// control. Its extent, however, is that of the whole client area.
//
// The canvas is attached to the device from the first drawing operation that
// needs it until the control's next repaint; a detached canvas reports an
// extent of 0 x 0. Clear reads the extent before it attaches, so a Clear on a
// detached canvas fills nothing.
class TControlCanvas {
 public:
  TControlCanvas(PaintDevice& device, const TRect& bounds) : device_(device), bounds_(bounds) {}

  void Clear();
  int Width() const { return attached_ ? device_.clientSize().width : 0; }
  int Height() const { return attached_ ? device_.clientSize().height : 0; }
  void SetPixel(int x, int y, TGraphicsColor colour);

  bool Attached() const { return attached_; }
  void Detach() { attached_ = false; }

 private:
  void attach();

  PaintDevice& device_;
  TRect bounds_;  // in client coordinates
  TGraphicsColor brushColor_ = clWhite;
  bool attached_ = false;
  int lastRow_ = 0;       // the row last drawn on
  bool pending_ = false;  // pixels set since the device last ended its drawing
};

}  // namespace ui
