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

  // The output's pixels, read from weston's window on the X server.
  Image output() override;
  // XDG_RUNTIME_DIR and WAYLAND_DISPLAY for a client of this weston.
  std::vector<std::string> clientEnvironment() const;

 private:
  std::unique_ptr<VirtualServer> x_;
};

}  // namespace xdrive
