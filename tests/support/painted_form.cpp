#include "tests/support/painted_form.h"

#include <algorithm>
#include <thread>

#include "layout/form_layout.h"

namespace support {

ui::TRect drawnBounds(xdrive::Screen& screen, Window window, const ui::TRect& area, ui::TGraphicsColor background) {
  const xdrive::Image image = screen.grabClient(window, area);
  ui::TRect bounds{area.right, area.bottom, area.left, area.top};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) != background)
        bounds = {std::min(bounds.left, area.left + x), std::min(bounds.top, area.top + y),
                  std::max(bounds.right, area.left + x + 1), std::max(bounds.bottom, area.top + y + 1)};
  return bounds;
}

ui::TGraphicsColor formBackground(xdrive::Screen& screen, Window window) {
  const ui::TSize client = screen.clientSize(window);
  return screen.grabClient(window, {client.width - 4, client.height - 4, client.width - 3, client.height - 3})
      .pixels[0];
}

ui::TRect buttonBounds(xdrive::Screen& screen, Window window, ui::TGraphicsColor background) {
  const layout::FormLayout& form = layout::designedLayout();
  return drawnBounds(screen, window, {0, form.paintBox.bottom + 1, 200, form.button.bottom + 6}, background);
}

bool buttonInPlace(xdrive::Screen& screen, Window window) {
  return buttonBounds(screen, window, formBackground(screen, window)) == layout::designedLayout().button;
}

bool awaitPaintedForm(xdrive::Screen& screen, Window window, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!buttonInPlace(screen, window)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace support
