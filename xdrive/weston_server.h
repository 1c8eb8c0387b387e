#pragma once

#include <sys/types.h>

#include <string>

#include "ui/geometry.h"
#include "xdrive/process.h"
#include "xdrive/x_client.h"

namespace xdrive {

// Weston, the Wayland reference compositor, run headless with Xwayland: the
// X display an X11 program gets on a Wayland desktop. It runs in a runtime
// folder of its own (XDG_RUNTIME_DIR), which also tells its processes apart:
// when it goes, it ends weston and whatever it started that still has that
// folder in its environment, and nothing else.
class WestonServer final : public DisplayServer {
 public:
  explicit WestonServer(ui::TSize output = {1920, 1200});
  ~WestonServer() override;
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;

  const std::string& display() const override { return display_; }
  // The compositor's output, as a person sees it (weston-screenshooter).
  Image output();

 private:
  void end();

  std::string runtimeDir_;
  std::string display_;
  pid_t pid_ = -1;
};

}  // namespace xdrive
