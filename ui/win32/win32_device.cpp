/*
 * Draws on a window's client area with GDI, taking the device context at the first drawing call
 * and giving it back in release.
 */
#include "ui/win32/win32_device.h"

namespace ui::win32 {

TSize Win32Device::clientSize() const {
  RECT client{};
  GetClientRect(window_, &client);
  return {client.right - client.left, client.bottom - client.top};
}

void Win32Device::fillRect(const TRect& rect, TGraphicsColor colour) {
  const RECT area{rect.left, rect.top, rect.right, rect.bottom};
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(colour));
  FillRect(context(), &area, brush);
  DeleteObject(brush);
}

// Without a held context this does nothing, so endDrawing and the destructor may both call it.
void Win32Device::release() {
  if (!context_) return;
  ReleaseDC(window_, context_);
  context_ = nullptr;
}

}  // namespace ui::win32
