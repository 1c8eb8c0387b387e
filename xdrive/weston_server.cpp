/*
 * Starts weston headless through the base class, with a callback that picks the X display name out
 * of weston's log, and takes pictures by running the screenshot client as a shell command. The
 * picture travels through the runtime folder: output() clears the PNG files there, lets the client
 * write one and decodes the PNG it then finds. Calls to output() must therefore not overlap.
 */
#include "xdrive/weston_server.h"

#include <cstdlib>
#include <filesystem>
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

}  // namespace xdrive
