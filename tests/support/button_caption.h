#pragma once

#include "ui/geometry.h"
#include "xdrive/x_client.h"

namespace support {

// The part of the button within its frame, in client coordinates, where
// its caption is drawn.
inline ui::TRect captionArea(const ui::TRect& button) {
  return {button.left + 3, button.top + 3, button.right - 3, button.bottom - 3};
}

// Whether a picture of captionArea() shows the caption: dark text across
// most of the button's width (a missing font draws none, or a few boxes).
inline bool showsCaption(const xdrive::Image& area) {
  int darkColumns = 0;
  for (int x = 0; x < area.width; ++x) {
    bool dark = false;
    for (int y = 0; y < area.height; ++y) dark |= ui::Red(area.at(x, y)) < 96;
    darkColumns += dark;
  }
  return darkColumns > area.width / 2;
}

}  // namespace support
