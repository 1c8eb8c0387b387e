#pragma once

#include <string>

#include "ui/geometry.h"
#include "xdrive/compositor.h"

namespace xdrive {

// KDE's compositor, kwin_wayland, on a virtual output, with Xwayland, in a
// D-Bus session of its own.
class KwinServer final : public HeadlessCompositor {
 public:
  explicit KwinServer(ui::TSize output = {1920, 1200});

  // Read through kwin's screenshot interface (org.kde.KWin.ScreenShot2).
  Image output() override;

 private:
  std::string busAddress_;
};

}  // namespace xdrive
