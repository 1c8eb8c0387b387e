#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "xdrive/compositor.h"
#include "xdrive/wayland_desktop.h"

struct _GstSample;  // GStreamer's, in the frames it gives

namespace xdrive {

// GNOME's compositor with no X server at all, for native Wayland clients:
// mutter (or gnome-shell, which is mutter with GNOME's shell) headless on
// one virtual monitor, in a D-Bus session of its own with PipeWire and
// WirePlumber in it, as a GNOME session has them. A GNOME desktop's own
// remote desktop drives it: a RemoteDesktop session
// (org.gnome.Mutter.RemoteDesktop) moves and presses the pointer through
// mutter's seat, and a ScreenCast session tied to it records the monitor,
// whose frames come over PipeWire (GStreamer's pipewiresrc into an
// appsink); the newest is the output. The monitor's scale is set through
// org.gnome.Mutter.DisplayConfig, as GNOME's settings set it.
class MutterDesktop final : public HeadlessCompositor, public WaylandDesktop {
 public:
  struct Options {
    std::string program = "mutter";  // or gnome-shell
    ui::TSize monitor{1024, 768};    // the virtual monitor's mode, in device pixels
    int refreshRate = 60;            // its frames a second
    // Fractional scales (org.gnome.mutter's experimental feature
    // scale-monitor-framebuffer), where the monitor is laid out in logical
    // pixels and any scale its mode supports can be set.
    bool fractionalScaling = false;
  };
  explicit MutterDesktop(const Options& options);
  ~MutterDesktop() override;

  std::string name() const override { return options_.program; }
  std::vector<std::string> clientEnvironment() const override;
  Image output() override;
  Image output(const ui::TRect& area) override;
  Image nextOutput(const ui::TRect& area, std::chrono::steady_clock::time_point* shown) override;
  using WaylandDesktop::nextOutput;
  void movePointerTo(int x, int y) override;
  void pressButton(bool down) override;
  double scale() const override { return scale_; }

  // Sets the monitor's scale: the one its mode supports nearest to `scale`
  // (mutter offers only those at which the logical size is whole); returns
  // it. The output's frames are then those at that scale.
  double setScale(double scale) override;
  // The frames that have come since the start; each frame's arrival.
  long framesSeen() const;
  // Waits for a frame newer than `frame` (a framesSeen() value), up to
  // `timeout`; false where none came.
  bool waitForFrameAfter(long frame, std::chrono::milliseconds timeout);
  // The newest frame and when it came.
  Image newestFrame(std::chrono::steady_clock::time_point* arrived = nullptr) const;
  // Its `area` (where given) and when it came.
  Image newestFrame(const ui::TRect* area, std::chrono::steady_clock::time_point* arrived) const;

  // Why a mutter desktop cannot run here, or nothing where it can.
  static std::string unavailable(const std::string& program = "mutter");

 private:
  struct Session;
#ifdef NEWTON_FRACTAL_HAVE_GSTREAMER
  // A frame's pixels: all of them, or those of `area`; takes the reference.
  static Image framePixels(::_GstSample* sample, const ui::TRect* area);
#endif
  Options options_;
  double scale_ = 1;
  std::unique_ptr<Session> session_;
};

}  // namespace xdrive
