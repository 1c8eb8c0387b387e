#include "ui/control_canvas.h"

namespace ui {

void TControlCanvas::attach() {
  if (attached_) return;
  attached_ = true;
  lastRow_ = bounds_.top;
}

void TControlCanvas::Clear() {
  const int width = Width();
  const int height = Height();
  attach();
  const TRect area{bounds_.left, bounds_.top, bounds_.left + width, bounds_.top + height};
  const TRect visible = area.intersected(bounds_);
  if (!visible.isEmpty()) device_.fillRect(visible, brushColor_);
  device_.flush();
}

void TControlCanvas::SetPixel(int x, int y, TGraphicsColor colour) {
  attach();
  // Offsets are checked before they are added, so no coordinate can overflow.
  if (x < 0 || y < 0 || x >= bounds_.width() || y >= bounds_.height()) return;
  const int row = bounds_.top + y;
  if (row != lastRow_) {
    device_.flush();
    lastRow_ = row;
  }
  device_.setPixel(bounds_.left + x, row, colour);
}

}  // namespace ui
