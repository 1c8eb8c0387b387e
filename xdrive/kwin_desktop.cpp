#include "xdrive/kwin_desktop.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace xdrive {
namespace {

[[noreturn]] void failed(const std::string& what) { throw std::runtime_error(what); }

// The viewable top-level windows on an X server.
std::vector<ui::TRect> viewableWindows(Screen& screen) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(screen.display(), DefaultRootWindow(screen.display()), &root, &parent, &children, &count);
  std::vector<ui::TRect> areas;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(screen.display(), children[i], &attributes) && attributes.map_state == IsViewable)
      areas.push_back({attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height});
  }
  if (children) XFree(children);
  return areas;
}

}  // namespace

int kwinMajorVersion() {
  FILE* pipe = popen("kwin_wayland --version 2>/dev/null", "r");
  if (!pipe) return 0;
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  int major = 0;
  // "kwin 6.3.6"
  if (!read || std::sscanf(line, "kwin %d", &major) != 1) return 0;
  return major;
}

std::string NestedKwin::unavailable(bool xwayland) {
  for (const char* needed : {"/usr/bin/kwin_wayland", "/usr/bin/Xvfb", "/usr/bin/dbus-run-session"})
    if (access(needed, X_OK) != 0)
      return std::string(needed) + " is not installed: scripts/test installs kwin-wayland, xvfb and dbus";
  if (xwayland && access("/usr/bin/Xwayland", X_OK) != 0)
    return "Xwayland is not installed: scripts/test installs xwayland";
  return {};
}

NestedKwin::NestedKwin(const Options& options) : HeadlessCompositor("kwin-on-x"), options_(options) {
  if (const std::string why = unavailable(options.xwayland); !why.empty()) failed(why);
  x_ = std::make_unique<VirtualServer>(ui::TSize{options.output.width + 64, options.output.height + 64});
  // As KwinServer does: a copy without the file capability, named kwin_wayland.
  const std::string copy = runtimeDir() + "/kwin_wayland";
  std::filesystem::copy_file("/usr/bin/kwin_wayland", copy);
  std::vector<std::string> command{"dbus-run-session", "--", copy, "--x11-display", x_->display(),
                                   "--socket", kSocket, "--width", std::to_string(options.output.width),
                                   "--height", std::to_string(options.output.height), "--no-lockscreen"};
  if (options.xwayland) {
    command.push_back("--xwayland");
    command.push_back("sh -c '" + sessionScript({"DISPLAY"}) + "'");
  }
  start(command,
        {"KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "XDG_CONFIG_HOME=" + runtimeDir() + "/config",
         "XDG_CACHE_HOME=" + runtimeDir() + "/cache", "XDG_DATA_HOME=" + runtimeDir() + "/data"},
        [this](const std::string& folder) {
          if (!std::filesystem::exists(folder + "/" + kSocket)) return std::string();
          Screen screen(x_->display());
          if (viewableWindows(screen).empty()) return std::string();
          if (!options_.xwayland) return x_->display();
          const std::vector<std::string> told = toldBySession();
          return told.empty() ? std::string() : told[0];
        });
  screen_ = std::make_unique<Screen>(x_->display());
  origin_ = window();
}

ui::TRect NestedKwin::window() {
  const std::vector<ui::TRect> areas = viewableWindows(*screen_);
  if (areas.empty()) failed("kwin's output window is not on its X server");
  return areas.back();
}

std::vector<std::string> NestedKwin::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtimeDir(), std::string("WAYLAND_DISPLAY=") + kSocket};
}

Image NestedKwin::output() { return screen_->grab(origin_); }

Image NestedKwin::output(const ui::TRect& area) {
  return screen_->grab(
      {origin_.left + area.left, origin_.top + area.top, origin_.left + area.right, origin_.top + area.bottom});
}

void NestedKwin::movePointerTo(int x, int y) { screen_->movePointerTo(origin_.left + x, origin_.top + y); }

std::string NestedKwin::scaleUnsettable() {
  if (access("/usr/bin/kscreen-doctor", X_OK) != 0)
    return "kscreen-doctor is not installed: scripts/test installs kscreen and qt6-wayland";
  return {};
}

double NestedKwin::setScale(double scale) {
  if (const std::string why = scaleUnsettable(); !why.empty()) failed(why);
  std::ostringstream value;
  value << scale;
  // The windowed backend's one output is X11-0.
  const std::string command = "XDG_RUNTIME_DIR='" + runtimeDir() + "' WAYLAND_DISPLAY=" + kSocket +
                              " QT_QPA_PLATFORM=wayland kscreen-doctor output.X11-0.scale." + value.str() +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) failed("kscreen-doctor could not set kwin's scale to " + value.str());
  scale_ = scale;
  return scale;
}

void NestedKwin::pressButton(bool down) {
  XTestFakeButtonEvent(screen_->display(), 1, down ? True : False, CurrentTime);
  XFlush(screen_->display());
}

}  // namespace xdrive
