#include "xdrive/weston_server.h"

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace xdrive {
namespace {

[[noreturn]] void failed(const std::string& what) { throw std::runtime_error(what); }

Image readPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) failed("cannot read " + path);
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) failed("cannot decode " + path);
  Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  image.pixels.reserve(rgb.size() / 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) image.pixels.push_back(ui::RGBToColor(rgb[i], rgb[i + 1], rgb[i + 2]));
  return image;
}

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
          const auto digitsEnd = text.find_first_not_of("0123456789", at + listening.size());
          if (digitsEnd == std::string::npos || digitsEnd == at + listening.size()) return std::string();
          return text.substr(at + listening.size() - 1, digitsEnd - (at + listening.size() - 1));
        });
}

Image WestonServer::output() {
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
