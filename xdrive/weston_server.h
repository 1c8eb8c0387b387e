#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "xdrive/compositor.h"

namespace xdrive {

// Weston, the Wayland reference compositor, headless, with Xwayland.
class WestonServer final : public HeadlessCompositor {
 public:
  explicit WestonServer(ui::TSize output = {1920, 1200});

  // Read with weston-screenshooter, which weston serves when started with
  // --debug.
  Image output() override;
  // XDG_RUNTIME_DIR and WAYLAND_DISPLAY for a Wayland client of this weston
  // (its headless backend has no seat).
  std::vector<std::string> clientEnvironment() const;
};

// Weston on an Xvfb of its own (its x11 backend), at an output scale: a
// Wayland desktop with a seat, whose pointer and keyboard are the X
// server's, so that XTest drives its Wayland clients as a person would, and
// whose output is its window on that X server. display() is that X
// server's (weston runs no Xwayland); a Wayland client takes
// clientEnvironment().
class NestedWeston final : public HeadlessCompositor {
 public:
  explicit NestedWeston(ui::TSize output = {1000, 800}, int scale = 1);

  // The output's pixels, read from weston's window on the X server: all of
  // them, or those of `area` (in the output's pixels).
  Image output() override;
  Image output(const ui::TRect& area);
  // XDG_RUNTIME_DIR and WAYLAND_DISPLAY for a client of this weston.
  std::vector<std::string> clientEnvironment() const;

 private:
  ui::TRect window();  // weston's output window on the X server
  std::unique_ptr<VirtualServer> x_;
  std::unique_ptr<Screen> screen_;  // for the reads of parts, kept
  ui::TRect origin_;
};

// Where a window's client area of `size` (the form's: its background
// around the controls) is on a compositor's `output`, found from its bottom
// row: the last row with a run of exactly `size.width` pixels of one
// colour, then up its left edge while that colour holds, for half its
// height at least (the title bar's edge is such a run too, the shadow
// around a window is not; an edge below it does not go up so far). Empty
// where there is none.
ui::TRect clientOnOutput(const Image& output, ui::TSize size);

}  // namespace xdrive
