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
  // kwin 6 reads its output only where it composites with OpenGL, which
  // takes a GPU's render node: without one (QPainter) it has no screenshot.
  std::string outputUnreadable() override;

 private:
  std::string busAddress_;
};

}  // namespace xdrive
