#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ui/geometry.h"
#include "ui/graphics_color.h"

// Driving a program on a real X server as a person would: a virtual server
// of our own, the program started on it, pointer and keys through XTest,
// and what the screen shows read back.
namespace xdrive {

using namespace std::chrono_literals;

// An Xvfb server on a display number it picks itself.
class VirtualServer {
 public:
  explicit VirtualServer(ui::TSize screen = {1920, 1200});
  ~VirtualServer();
  VirtualServer(const VirtualServer&) = delete;
  VirtualServer& operator=(const VirtualServer&) = delete;

  const std::string& display() const { return display_; }
  void kill();  // ends the server at once, as a crash would

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A child process started with DISPLAY set to `display` (unset where it is
// empty), and any further `environment` entries (NAME=value).
class Process {
 public:
  Process(const std::vector<std::string>& command, const std::string& display,
          const std::vector<std::string>& environment = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code once the process has ended within `timeout`; -1 where it
  // has not (it is then still running), -2 where it died from a signal.
  int waitForExit(std::chrono::milliseconds timeout);
  // What the process wrote to stderr, once it has ended.
  std::string errorOutput() const;
  // Writes a line to the process's standard input, a pipe held open until
  // the process object goes.
  void writeLine(const std::string& line);
  // Waits until the process has used no CPU for a while: it is waiting for
  // input. False where it was still busy after `timeout`.
  bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Its resident memory now (VmRSS), and the most it has had (VmHWM), in KiB.
  long residentKiB() const;
  long peakResidentKiB() const;

 private:
  long statusKiB(const std::string& field) const;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string errorFile_;
  int input_ = -1;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<ui::TGraphicsColor> pixels;  // row by row from the top
  ui::TGraphicsColor at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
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
  // The sizes of the icon images the window offers (_NET_WM_ICON).
  std::vector<ui::TSize> iconSizes(Window window);

  void movePointerTo(int x, int y);
  void click(int x, int y);
  // Clicks the middle of the main form's button in this window.
  void clickButton(Window window);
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

  // Screen pixels in root coordinates, and in the window's client coordinates.
  Image grab(const ui::TRect& area);
  Image grabClient(Window window, const ui::TRect& area);
  void sync();

 private:
  // A 32-bit client message of `type` about the window `about`, sent to `to`.
  void sendClientMessage(Window to, Window about, const char* type, std::initializer_list<long> data, long eventMask);

  Display* display_ = nullptr;
};

}  // namespace xdrive
