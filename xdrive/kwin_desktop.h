#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "xdrive/compositor.h"
#include "xdrive/wayland_desktop.h"

namespace xdrive {

// KDE's compositor, kwin_wayland, nested on an Xvfb of its own (its X11
// windowed backend), in a D-Bus session of its own: it composites with
// QPainter into its window on that X server, which is its output, read
// there with XGetImage; its seat's pointer is the X server's, so that XTest
// drives its clients as a person would. With `xwayland` it runs an Xwayland
// too, and display() is that one's, for the X program on a Plasma desktop;
// otherwise display() is the Xvfb's.
class NestedKwin final : public HeadlessCompositor, public WaylandDesktop {
 public:
  struct Options {
    ui::TSize output{1024, 768};  // in device pixels
    bool xwayland = false;
  };
  explicit NestedKwin(const Options& options);

  std::string name() const override { return "kwin"; }
  std::vector<std::string> clientEnvironment() const override;
  Image output() override;
  Image output(const ui::TRect& area) override;
  void movePointerTo(int x, int y) override;
  void pressButton(bool down) override;
  double scale() const override { return scale_; }
  // Through kscreen-doctor, Plasma's display settings on the command line.
  double setScale(double scale) override;

  // Why a nested kwin cannot run here, or nothing where it can.
  static std::string unavailable(bool xwayland = false);
  // Why its scale cannot be set here, or nothing where it can.
  static std::string scaleUnsettable();

 private:
  ui::TRect window();  // kwin's output window on the X server
  Options options_;
  double scale_ = 1;
  std::unique_ptr<VirtualServer> x_;
  std::unique_ptr<Screen> screen_;  // for reads and input, kept
  ui::TRect origin_;
};

// kwin_wayland's major version (5 on Debian 12, 6 on Debian 13); 0 where
// it cannot be told.
int kwinMajorVersion();

}  // namespace xdrive
