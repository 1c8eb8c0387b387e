#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ui/geometry.h"
#include "ui/graphics_color.h"

// A client of the X server of our own, driving a program there as a person
// would: its windows found and measured, pointer and keys through XTest,
// and what the screen shows read back.
namespace xdrive {

using namespace std::chrono_literals;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<ui::TGraphicsColor> pixels;  // row by row from the top
  ui::TGraphicsColor at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// One image of a window's icon: 0xAARRGGBB, row by row from the top.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};

// A client connection of our own to the server.
class Screen {
 public:
  explicit Screen(const std::string& display);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Display* display() const { return display_; }

  // The first mapped window with this title, waited for: a top-level window,
  // or one that a window manager has put in a frame.
  Window waitForWindow(const std::string& title, std::chrono::milliseconds timeout = 10s);
  std::string title(Window window);
  // WM_CLASS: the resource name and the resource class.
  std::pair<std::string, std::string> windowClass(Window window);
  // The names of the actions a window manager offers for the window
  // (_NET_WM_ALLOWED_ACTIONS), such as "_NET_WM_ACTION_CLOSE".
  std::vector<std::string> allowedActions(Window window);
  // The window's frame on the screen, where a window manager has framed it
  // (_NET_FRAME_EXTENTS around the client area); the client area otherwise.
  ui::TRect frameArea(Window window);
  // The window's client area: its origin on the screen and its size.
  ui::TRect clientArea(Window window);
  ui::TSize clientSize(Window window);
  // The icon images the window offers (_NET_WM_ICON), and their sizes.
  std::vector<Icon> icons(Window window);
  std::vector<ui::TSize> iconSizes(Window window);
  // Whether a window manager has taken the window on: it has given it the
  // state of a window shown normally (WM_STATE).
  bool isManaged(Window window);

  void movePointerTo(int x, int y);
  void click(int x, int y);
  // Clicks the middle of `area`, in the window's client coordinates (a
  // control the form's layout names).
  void clickIn(Window window, const ui::TRect& area);
  void pressKey(unsigned long keysym);
  // Gives the window the keyboard, as a window manager does on a click.
  void focus(Window window);
  // Resizes the window's client area and waits until it has that size;
  // false where it did not within `timeout`.
  bool resize(Window window, ui::TSize size, std::chrono::milliseconds timeout = 10s);
  void moveWindowTo(Window window, int x, int y);
  // Asks the window to repaint part of itself, as uncovering it would.
  void expose(Window window, const ui::TRect& area);
  // What a window manager's close button does.
  void requestClose(Window window);
  // Asks the window manager to close the window, as a pager or a task bar
  // does (_NET_CLOSE_WINDOW).
  void askWindowManagerToClose(Window window);
  // Waits until a window manager runs on the screen and frames the windows
  // mapped on it; false where none did.
  bool waitForWindowManager(std::chrono::milliseconds timeout = 10s);

  // Screen pixels in root coordinates (where the root window shows them: not
  // under Xwayland), and a window's own in its client coordinates.
  Image grab(const ui::TRect& area);
  Image grabClient(Window window, const ui::TRect& area);
  void sync();

 private:
  Image grabFrom(Drawable drawable, const ui::TRect& area);
  // A 32-bit client message of `type` about the window `about`, sent to `to`.
  void sendClientMessage(Window to, Window about, const char* type, std::initializer_list<long> data, long eventMask);

  Display* display_ = nullptr;
};

}  // namespace xdrive
