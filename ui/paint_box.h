#pragma once

#include <optional>

#include "ui/control.h"
#include "ui/control_canvas.h"

namespace ui {

// An area to draw on. It has no paint handler: a repaint leaves the window's
// background there and detaches the canvas.
class TPaintBox : public TControl {
 public:
  using TControl::TControl;

  // The canvas exists once the form's window does.
  TControlCanvas& Canvas() { return *canvas_; }

  void Paint();

  void PlaceOn(NativeWindow& window) override;

 protected:
  const char* className() const override { return "TPaintBox"; }

 private:
  std::optional<TControlCanvas> canvas_;
};

}  // namespace ui
