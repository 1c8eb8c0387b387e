#pragma once

#include <chrono>
#include <functional>

#include "tools/x_session.h"

namespace xdrive {

// What the paint box went through while a drawing was awaited.
struct Watched {
  bool sawWhite = false;    // a pure white pixel: only the clear makes one
  bool sawPartial = false;  // the top row already final while the bottom row was not
  bool finished = false;    // the expected picture, complete
  double seconds = 0;
};

// Runs `press`, then watches the paint box of the form whose client area is
// `client` (on the screen) until it shows the picture for that client size.
// With `afterChange`, it first waits for the screen to differ from that
// picture, for a press over a picture that is already there. The expected
// picture is ready before the press, so a fast drawing cannot slip by.
Watched watchDrawing(Screen& screen, const ui::TRect& client, const std::function<void()>& press,
                     bool afterChange = false, std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace xdrive
