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
  device_.endDrawing();
  pending_ = false;
}

void TControlCanvas::SetPixel(int x, int y, TGraphicsColor colour) {
  attach();
  // Offsets are checked before they are added, so no coordinate can overflow.
  if (x < 0 || y < 0 || x >= bounds_.width() || y >= bounds_.height()) return;
  const int row = bounds_.top + y;
  // A row that ends short of the control's right edge (a client area
  // narrower than the control) goes to the screen when the next one starts.
  if (row != lastRow_) {
    if (pending_) device_.endDrawing();
    lastRow_ = row;
  }
  device_.setPixel(bounds_.left + x, row, colour);
  // A row goes to the screen with its last pixel on the control, not when
  // the drawing gets to the next row it shows, which may be far below.
  pending_ = x != bounds_.width() - 1;
  // Below the control's last row nothing more of it can show.
  if (!pending_) y == bounds_.height() - 1 ? device_.endPicture() : device_.endDrawing();
}

}  // namespace ui
