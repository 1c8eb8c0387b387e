#pragma once

#include <chrono>
#include <functional>

#include "xdrive/x_client.h"

namespace xdrive {

// What the paint box went through while a drawing was awaited.
struct Watched {
  bool sawWhite = false;    // a pure white pixel: only the clear makes one
  bool sawPartial = false;  // the top row already final while the bottom row was not
  bool finished = false;    // the expected picture, complete
  double seconds = 0;
};

// Whether the paint box may already show the expected picture when the press
// comes: then the watch first waits for the screen to differ from it.
enum class Before { Anything, ThePicture };

// Runs `press`, then watches the visible paint box of the form in `window`
// until it shows `expected`. The caller has the picture ready before the
// press, so a fast drawing cannot slip by.
Watched watchDrawing(Screen& screen, Window window, const Image& expected, const std::function<void()>& press,
                     Before before = Before::Anything, std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace xdrive
