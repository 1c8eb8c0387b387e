#include "tests/support/window_manager_under_test.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "xdrive/process.h"

namespace support {
namespace {

using namespace std::chrono_literals;

// What a pager or a task bar does, and the manager turns into the close
// that its own button does (WM_DELETE_WINDOW).
void askTheManager(xdrive::Screen& screen, Window window) { screen.askWindowManagerToClose(window); }

WindowManagerUnderTest describe(const std::string& name) {
  WindowManagerUnderTest manager;
  manager.name = name;
  manager.close = askTheManager;
  std::string executable = "/usr/bin/" + name, package = name;
  if (name == "openbox") {
    manager.command = {"openbox", "--sm-disable"};
  } else if (name == "xfwm4") {
    // XFCE's: it reads its settings through xfconf, over D-Bus.
    manager.command = {"xfwm4"};
    manager.ownBus = true;
  } else if (name == "fluxbox") {
    manager.command = {"fluxbox"};  // it writes its default settings into its home
  } else if (name == "i3") {
    package = "i3-wm";
    manager.command = {"i3", "-c", "{folder}/config"};
    manager.files = {{"config", "# i3 config file (v4)\nfont pango:DejaVu Sans 8\n"}};
    manager.tiles = true;
    manager.namesNoActions = "i3 names no allowed actions for its windows";
    manager.showsNoIcon = "i3 draws no icons in its title bars";
    // Its own close, which its key binding runs (kill), asked for over its
    // socket, which i3-msg finds from the display.
    manager.close = [](xdrive::Screen& screen, Window window) {
      char criteria[64];
      std::snprintf(criteria, sizeof criteria, "[id=%lu] kill", window);
      xdrive::Process message({"i3-msg", criteria}, DisplayString(screen.display()));
      if (message.waitForExit(10s) != 0) throw std::runtime_error("i3-msg kill failed: " + message.errorOutput());
    };
  } else if (name == "kwin_x11") {
    // KDE Plasma's on X11, with its D-Bus session, and the title bar of
    // Breeze, the decoration every Plasma desktop has (without it, kwin_x11
    // frames windows with no title bar at all).
    package = "kwin-x11";
    manager.command = {"kwin_x11"};
    manager.ownBus = true;
  } else {
    throw std::invalid_argument("NEWTON_FRACTAL_WINDOW_MANAGER names no window manager: \"" + name + "\"");
  }
  if (access(executable.c_str(), X_OK) != 0 || (manager.ownBus && access("/usr/bin/dbus-run-session", X_OK) != 0))
    manager.missing = name + " is not installed: scripts/test installs " + package + (manager.ownBus ? " and dbus" : "");
  return manager;
}

}  // namespace

const WindowManagerUnderTest& windowManagerUnderTest() {
  static const WindowManagerUnderTest manager = [] {
    const char* name = std::getenv("NEWTON_FRACTAL_WINDOW_MANAGER");
    return describe(name ? name : "openbox");
  }();
  return manager;
}

}  // namespace support
