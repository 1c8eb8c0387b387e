#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "xdrive/x_client.h"

namespace support {

// The X window manager the window-manager group runs the program under,
// chosen when it runs (NEWTON_FRACTAL_WINDOW_MANAGER: openbox, xfwm4,
// fluxbox, i3 or kwin_x11), with what it needs and does differently: one
// group of tests serves every manager, and a new one is one more entry in
// window_manager_under_test.cpp.
struct WindowManagerUnderTest {
  std::string name;
  // Why it cannot run here, where it cannot (not installed).
  std::string missing;
  // How it starts: its command, the files it reads (name and text, in a
  // folder of its own: "{folder}" stands for it), and whether it needs a
  // D-Bus session.
  std::vector<std::string> command;
  std::vector<std::pair<std::string, std::string>> files;
  bool ownBus = false;
  // A tiling manager gives the window the size of its tile, and its place.
  bool tiles = false;
  // Why it names no actions a user may take on a window, where it names
  // none (_NET_WM_ALLOWED_ACTIONS).
  std::string namesNoActions;
  // Why the user sees no icon of the window's in its title bar, where the
  // manager draws none.
  std::string showsNoIcon;
  // Closes the window the manager's own way, as its user would.
  std::function<void(xdrive::Screen& screen, Window window)> close;
};

// The manager NEWTON_FRACTAL_WINDOW_MANAGER names, openbox where it names
// none; throws where it names one not described.
const WindowManagerUnderTest& windowManagerUnderTest();

}  // namespace support
