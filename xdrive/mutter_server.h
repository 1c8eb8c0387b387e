#pragma once

#include <string>

#include "ui/geometry.h"
#include "xdrive/compositor.h"

namespace xdrive {

// GNOME's compositor, mutter, headless on a virtual monitor, with
// Xwayland, in a D-Bus session of its own. Its Xwayland admits only the
// holders of a cookie (an Xauthority file in the runtime folder): while it
// runs, XAUTHORITY names that file for this process and what it starts, as
// a GNOME session sets it for its programs.
class MutterServer final : public HeadlessCompositor {
 public:
  explicit MutterServer(ui::TSize output = {1920, 1200});
  ~MutterServer() override;

  // mutter shows its output only as a PipeWire screen cast, which the tests
  // do not read: throws.
  Image output() override;

 private:
  std::string previousAuthority_;
  bool hadAuthority_ = false;
};

}  // namespace xdrive
