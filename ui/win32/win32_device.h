#pragma once

#include <windows.h>

#include "ui/paint_device.h"

namespace ui::win32 {

// Draws straight onto a form's client area through its device context, one
// GDI call per pixel. The context is taken when drawing starts and given
// back whenever a run of drawing ends, so it is never held while the
// program waits.
class Win32Device final : public PaintDevice {
 public:
  explicit Win32Device(HWND window) : window_(window) {}
  ~Win32Device() override { release(); }
  Win32Device(const Win32Device&) = delete;
  Win32Device& operator=(const Win32Device&) = delete;

  TSize clientSize() const override;
  void fillRect(const TRect& rect, TGraphicsColor colour) override;
  void setPixel(int x, int y, TGraphicsColor colour) override {
    // A colour has COLORREF's layout: red in the low byte.
    SetPixelV(context(), x, y, static_cast<COLORREF>(colour));
  }
  void endDrawing() override { release(); }

 private:
  HDC context() { return context_ ? context_ : (context_ = GetDC(window_)); }
  void release();

  HWND window_;
  HDC context_ = nullptr;
};

}  // namespace ui::win32
