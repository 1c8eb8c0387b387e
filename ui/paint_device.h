#pragma once

#include "ui/geometry.h"
#include "ui/graphics_color.h"

namespace ui {

// The drawing surface of a form's client area, as a backend provides it.
// Coordinates are client coordinates, already clipped by the caller to the
// control it draws for; a device that is smaller than that control (a
// client area the user has shrunk) drops what falls outside itself, as the
// window system does.
class PaintDevice {
 public:
  virtual ~PaintDevice() = default;

  virtual TSize clientSize() const = 0;
  virtual void fillRect(const TRect& rect, TGraphicsColor colour) = 0;
  virtual void setPixel(int x, int y, TGraphicsColor colour) = 0;
  // Ends a run of drawing calls: what they drew goes to the screen (on X
  // the requests are sent), and the device keeps nothing the window system
  // lent it for them (on Windows the device context) while the program
  // waits.
  virtual void endDrawing() = 0;
  // Ends a whole run of drawing (a press's handler has returned, or the
  // control's last row is drawn): as endDrawing(), and what the device
  // still holds back goes to the screen at once. Only the native Wayland
  // client holds anything back: it sends rows at most once a frame.
  virtual void endPicture() { endDrawing(); }
};

}  // namespace ui
