#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "xdrive/x_client.h"

namespace xdrive {

// A Wayland desktop that native clients run on, driven as a person drives
// one: its output read back in device pixels, and a pointer moved and
// pressed on it through the compositor's own seat.
class WaylandDesktop {
 public:
  virtual ~WaylandDesktop() = default;

  // The desktop's name in messages: mutter, gnome-shell, kwin.
  virtual std::string name() const = 0;
  // XDG_RUNTIME_DIR and WAYLAND_DISPLAY for a client of this desktop.
  virtual std::vector<std::string> clientEnvironment() const = 0;
  // The output as it shows now, in its device pixels: all of it, or `area`.
  virtual Image output() = 0;
  virtual Image output(const ui::TRect& area);
  // `area` of the next view of the output not yet read: where the output
  // comes as frames, the oldest frame newer than the last one read here or
  // through output() (or, where none has come, the newest), so that a
  // reader sees each; otherwise the output now.
  Image nextOutput(const ui::TRect& area) { return nextOutput(area, nullptr); }
  // The same, and when that view was on the output: a frame's arrival, or
  // the end of the read.
  virtual Image nextOutput(const ui::TRect& area, std::chrono::steady_clock::time_point* shown) {
    Image image = output(area);
    if (shown) *shown = std::chrono::steady_clock::now();
    return image;
  }
  // The pointer, in the output's device pixels, and its left button.
  virtual void movePointerTo(int x, int y) = 0;
  virtual void pressButton(bool down) = 0;
  // The output's scale, as the compositor applies it now.
  virtual double scale() const = 0;
  // Sets it, as the desktop's own display settings do: the one the
  // compositor offers nearest to `scale`; returns it.
  virtual double setScale(double scale) = 0;
};

}  // namespace xdrive
