// Shows the program to someone without a display: runs it on a virtual X
// server, presses its button, and saves what the window shows.
//   headless_demo --can-open-display     exit 0 where a display can be opened
//   headless_demo PROGRAM OUTPUT.png
#include <X11/Xlib.h>

#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "layout/form_layout.h"
#include "tools/png_writer.h"
#include "xdrive/drawing_watch.h"
#include "xdrive/process.h"
#include "xdrive/rendered_picture.h"
#include "xdrive/x_client.h"

namespace {

// The server must be running before the program and the screen connection can use its display.
// Locals are destroyed in reverse order, so the server goes last, on an early return or an
// exception too.
int run(const std::string& program, const std::string& output) {
  xdrive::VirtualServer server;
  xdrive::Process process({program}, server.display());
  xdrive::Screen screen(server.display());
  const Window window = screen.waitForWindow("Form1");
  const ui::TRect client = screen.clientArea(window);
  // Made for the size the window really has, and before the press, so the watch has its target
  // ready when drawing starts.
  const xdrive::Image picture = xdrive::renderedPicture({client.width(), client.height()});
  const auto press = [&] { screen.clickIn(window, layout::designedLayout().button); };
  if (!xdrive::watchDrawing(screen, window, picture, press).finished) {
    std::fprintf(stderr, "headless_demo: the picture did not appear\n");
    return 1;
  }

  const xdrive::Image shot = screen.grab(client);
  std::vector<std::uint8_t> rgba;
  // The grabbed colours carry no alpha, so each pixel is written as opaque.
  for (const ui::TGraphicsColor colour : shot.pixels)
    rgba.insert(rgba.end(), {ui::Red(colour), ui::Green(colour), ui::Blue(colour), 255});
  std::string error;
  if (!tools::writePng(output, shot.width, shot.height, rgba, error)) {
    std::fprintf(stderr, "headless_demo: %s\n", error.c_str());
    return 1;
  }
  // The window is closed only after its pixels are saved. A non-zero exit code from the program
  // still makes the demo fail, although the image exists by then.
  screen.requestClose(window);
  const int code = process.waitForExit(std::chrono::seconds(5));
  std::printf("The window after one press of its button is saved as %s (the program ended with code %d).\n",
              output.c_str(), code);
  return code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--can-open-display") {
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    Display* display = XOpenDisplay(nullptr);
    if (display) XCloseDisplay(display);
    return display ? 0 : 1;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: headless_demo PROGRAM OUTPUT.png | --can-open-display\n");
    return 2;
  }
  try {
    return run(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "headless_demo: %s\n", error.what());
    return 1;
  }
}
