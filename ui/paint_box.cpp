#include "ui/paint_box.h"

namespace ui {

void TPaintBox::Paint() {
  if (canvas_) canvas_->Detach();
}

void TPaintBox::PlaceOn(NativeWindow& window) {
  canvas_.emplace(window.Device(), BoundsRect());
  window.AddPaintArea(BoundsRect(), AccessibleName, [this] { Paint(); });
}

}  // namespace ui
