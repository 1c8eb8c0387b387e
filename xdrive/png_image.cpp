/*
 * Decodes a PNG file through libpng's simplified API into the colours an Image holds.
 */
#include "xdrive/png_image.h"

#include <png.h>

#include <stdexcept>
#include <vector>

namespace xdrive {

Image readPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) throw std::runtime_error("cannot read " + path);
  // Set after the header is read, since that fills in the file's own format. The buffer size
  // follows from it: 2 by 2 pixels take 12 bytes.
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) throw std::runtime_error("cannot decode " + path);
  Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  image.pixels.reserve(rgb.size() / 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    image.pixels.push_back(ui::RGBToColor(rgb[i], rgb[i + 1], rgb[i + 2]));
  return image;
}

}  // namespace xdrive
