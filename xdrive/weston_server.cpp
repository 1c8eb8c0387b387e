#include "xdrive/weston_server.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "xdrive/png_image.h"

namespace xdrive {
namespace {

[[noreturn]] void failed(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

WestonServer::WestonServer(ui::TSize output) : HeadlessCompositor("weston") {
  // Pixman renders the output into memory (headless renders nothing by
  // default); --debug lets weston-screenshooter read it. weston names the
  // display its Xwayland answers on in its log.
  start({"weston", "--backend=headless-backend.so", "--use-pixman", "--xwayland", "--idle-time=0", "--debug",
         std::string("--socket=") + kSocket, "--width=" + std::to_string(output.width),
         "--height=" + std::to_string(output.height)},
        {}, [this](const std::string&) {
          const std::string text = log(), listening = "xserver listening on display :";
          const auto at = text.find(listening);
          if (at == std::string::npos) return std::string();
          // Digits that run to the end of the log may be a number half written, so they count as
          // not there yet.
          const auto digitsEnd = text.find_first_not_of("0123456789", at + listening.size());
          if (digitsEnd == std::string::npos || digitsEnd == at + listening.size()) return std::string();
          // One is taken off the start to keep the colon: "display :12" followed by a newline
          // gives ":12".
          return text.substr(at + listening.size() - 1, digitsEnd - (at + listening.size() - 1));
        });
}

Image WestonServer::output() {
  // The search below takes the first PNG it meets, so a picture left from an earlier call could be
  // returned as the new one.
  for (const auto& file : std::filesystem::directory_iterator(runtimeDir()))
    if (file.path().extension() == ".png") std::filesystem::remove(file.path());
  const std::string command = "cd '" + runtimeDir() + "' && XDG_RUNTIME_DIR='" + runtimeDir() +
                              "' WAYLAND_DISPLAY=" + kSocket + " weston-screenshooter >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) failed("weston-screenshooter failed");
  for (const auto& file : std::filesystem::directory_iterator(runtimeDir()))
    if (file.path().extension() == ".png") return readPng(file.path());
  failed("weston-screenshooter wrote no picture");
}

std::vector<std::string> WestonServer::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtimeDir(), std::string("WAYLAND_DISPLAY=") + kSocket};
}

NestedWeston::NestedWeston(ui::TSize output, int scale) : HeadlessCompositor("weston-on-x") {
  x_ = std::make_unique<VirtualServer>(ui::TSize{output.width * scale + 64, output.height * scale + 64});
  // No animation: a window shows at once as it is drawn, not faded in.
  const std::string config = runtimeDir() + "/weston.ini";
  std::ofstream(config) << "[shell]\nanimation=none\nstartup-animation=none\nclose-animation=none\n"
                           "focus-animation=none\n";
  start({"weston", "--backend=x11-backend.so", "--use-pixman", "--idle-time=0", std::string("--socket=") + kSocket,
         "--config=" + config, "--width=" + std::to_string(output.width), "--height=" + std::to_string(output.height),
         "--scale=" + std::to_string(scale)},
        {"DISPLAY=" + x_->display()}, [this](const std::string& folder) {
          // Ready once its output's window is mapped on the X server.
          if (!std::filesystem::exists(folder + "/" + kSocket)) return std::string();
          Screen screen(x_->display());
          Window root, parent, *children = nullptr;
          unsigned count = 0;
          XQueryTree(screen.display(), DefaultRootWindow(screen.display()), &root, &parent, &children, &count);
          bool mapped = false;
          for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(screen.display(), children[i], &attributes) && attributes.map_state == IsViewable)
              mapped = true;
          }
          if (children) XFree(children);
          return mapped ? x_->display() : std::string();
        });
}

ui::TRect NestedWeston::window() {
  Screen screen(x_->display());
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(screen.display(), DefaultRootWindow(screen.display()), &root, &parent, &children, &count);
  ui::TRect area;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(screen.display(), children[i], &attributes) && attributes.map_state == IsViewable)
      area = {attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height};
  }
  if (children) XFree(children);
  if (area.isEmpty()) failed("weston's output window is not on its X server");
  return area;
}

Image NestedWeston::output() { return Screen(x_->display()).grab(window()); }

Image NestedWeston::output(const ui::TRect& area) {
  if (!screen_) screen_ = std::make_unique<Screen>(x_->display());
  if (origin_.isEmpty()) origin_ = window();
  return screen_->grab(
      {origin_.left + area.left, origin_.top + area.top, origin_.left + area.right, origin_.top + area.bottom});
}

std::vector<std::string> NestedWeston::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtimeDir(), std::string("WAYLAND_DISPLAY=") + kSocket};
}

ui::TRect clientOnOutput(const Image& output, ui::TSize size) {
  for (int y = output.height - 1; y >= size.height - 1; --y)
    for (int x = 0; x < output.width;) {
      int end = x + 1;
      while (end < output.width && output.at(end, y) == output.at(x, y)) ++end;
      if (end - x == size.width) {
        int top = y;
        while (top > 0 && output.at(x, top - 1) == output.at(x, y)) --top;
        // A run that does not go up far is an edge below the window (kwin's
        // Breeze draws one a pixel high): the search goes on above it.
        if (y - top + 1 >= size.height / 2) return {x, top, x + size.width, top + size.height};
      }
      x = end;
    }
  return {};
}

}  // namespace xdrive
