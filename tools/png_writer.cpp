/*
 * Hands RGBA pixels to libpng through one shared image description, either into memory, which
 * takes a measuring call and then a writing call, or straight into a file.
 */
#include "tools/png_writer.h"

#include <png.h>

#include <stdexcept>

namespace tools {
namespace {

// libpng's simplified interface: 8-bit RGBA rows, top row first.
png_image rgbaImage(int width, int height) {
  // libpng requires the unused fields, its opaque pointer among them, to start as zero.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  return image;
}

}  // namespace

std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
  png_image image = rgbaImage(width, height);
  png_alloc_size_t size = 0;
  // The first call only measures.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  std::vector<std::uint8_t> file(size);
  // Here size goes in as the buffer's capacity and comes back as the bytes written, hence the
  // resize. The row stride of 0 means rows are packed without gaps.
  if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  file.resize(size);
  return file;
}

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
  png_image image = rgbaImage(width, height);
  if (png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) return true;
  error = "cannot write " + path + ": " + image.message;
  return false;
}

}  // namespace tools
