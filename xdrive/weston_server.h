#pragma once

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

}  // namespace xdrive
