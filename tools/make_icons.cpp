// Renders the application icon at every size it ships in: the three basins
// around the origin, cut to a disc, 4 x 4 samples a pixel.
//   make_icons OUTPUT_DIR   writes OUTPUT_DIR/newton-fractal-SIZE.png, and all
//                           of them as OUTPUT_DIR/newton-fractal.ico (the
//                           256-pixel image PNG-compressed, the others 32-bit
//                           bitmaps)
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "render/newton_basins.h"
#include "render/newton_steps.h"
#include "resources/icon_sizes.h"
#include "tools/png_writer.h"

namespace {

constexpr int kSamples = 4;        // per pixel and axis
// 300 offsets of 0.005 are 1.5, so the icon spans -1.5 to 1.5 on both axes.
constexpr double kHalfSpan = 300;  // plane offsets (of 0.005 units) from the centre to an edge

// Returns RGBA rows from the top. A pixel's colour is the mean of its samples inside the disc, and
// its alpha is the share of samples that fall inside.
std::vector<std::uint8_t> renderIcon(int size) {
  std::vector<std::uint8_t> rgba;
  const double radius = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double red = 0, blue = 0;
      int inside = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of a 4 by 4 grid within the pixel. At size 16, the first
          // has u = 0.125 - 8 = -7.875, which gives column -295 after truncation.
          const double u = (x + (sx + 0.5) / kSamples) - radius;
          const double v = (y + (sy + 0.5) / kSamples) - radius;
          if (u * u + v * v > radius * radius) continue;
          const int col = static_cast<int>(u / radius * kHalfSpan);
          const int row = static_cast<int>(v / radius * kHalfSpan);
          const ui::TGraphicsColor colour = render::colourForSteps(render::newtonSteps(col, row));
          red += ui::Red(colour);
          blue += ui::Blue(colour);
          ++inside;
        }
      }
      // Dividing by the samples inside, not by all 16, keeps edge pixels from darkening, as alpha
      // already carries the coverage. With none inside, the scale is 0, which avoids a division by
      // zero and leaves the pixel transparent black.
      const double shadeScale = inside ? 1.0 / inside : 0;
      rgba.push_back(static_cast<std::uint8_t>(red * shadeScale + 0.5));
      // Only red and blue are summed, so any green in the palette would be lost here.
      rgba.push_back(0);
      rgba.push_back(static_cast<std::uint8_t>(blue * shadeScale + 0.5));
      // With 8 of 16 samples inside, 127.5 + 0.5 gives 128.
      rgba.push_back(static_cast<std::uint8_t>(255.0 * inside / (kSamples * kSamples) + 0.5));
    }
  }
  return rgba;
}

// Icon and bitmap fields are little-endian, so the low byte goes first; put32 likewise writes its
// low half first.
void put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// A 32-bit bottom-up bitmap with its AND mask, as an icon holds it.
std::vector<std::uint8_t> iconBitmap(int size, const std::vector<std::uint8_t>& rgba) {
  // The mask has one bit a pixel, and its rows are padded to 4 bytes: 4 bytes for size 16, 8 for
  // size 48.
  const int maskStride = (size + 31) / 32 * 4;
  std::vector<std::uint8_t> out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(size));
  put32(out, static_cast<std::uint32_t>(2 * size));  // colour and mask together
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);  // uncompressed
  // For size 16 this is 1024 bytes of colour and 64 of mask, 1088 in all.
  put32(out, static_cast<std::uint32_t>(size * size * 4 + maskStride * size));
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      // Bitmaps store blue first, so red and blue change places.
      out.insert(out.end(), {pixel[2], pixel[1], pixel[0], pixel[3]});
    }
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
    for (int x = 0; x < size; ++x)
      if (rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3] == 0) row[x / 8] |= 0x80 >> (x % 8);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<std::uint8_t> iconFile(const std::vector<std::pair<int, std::vector<std::uint8_t>>>& images) {
  std::vector<std::uint8_t> out;
  put16(out, 0);
  put16(out, 1);  // an icon
  put16(out, static_cast<unsigned>(images.size()));
  // Image data starts after the 6-byte header and the 16-byte entries, at 102 for six images. Each
  // offset adds the sizes before it, so the data below must be appended in the same order as the
  // entries.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const auto& [size, data] : images) {
    out.push_back(static_cast<std::uint8_t>(size == 256 ? 0 : size));  // 0 stands for 256
    out.push_back(static_cast<std::uint8_t>(size == 256 ? 0 : size));
    put16(out, 0);  // no palette, reserved
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(data.size());
  }
  for (const auto& image : images) out.insert(out.end(), image.second.begin(), image.second.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons OUTPUT_DIR\n");
    return 2;
  }
  std::vector<std::pair<int, std::vector<std::uint8_t>>> iconImages;
  // The first PNG that cannot be written ends the run before the .ico is made; those already
  // written stay.
  for (const int size : resources::kIconSizes) {
    const std::vector<std::uint8_t> rgba = renderIcon(size);
    const std::string path = std::string(argv[1]) + "/newton-fractal-" + std::to_string(size) + ".png";
    std::string error;
    if (!tools::writePng(path, size, size, rgba, error)) {
      std::fprintf(stderr, "make_icons: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
    iconImages.emplace_back(size, size == 256 ? tools::encodePng(size, size, rgba) : iconBitmap(size, rgba));
  }
  const std::string icoPath = std::string(argv[1]) + "/newton-fractal.ico";
  const std::vector<std::uint8_t> ico = iconFile(iconImages);
  std::ofstream out(icoPath, std::ios::binary);
  out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  if (!out) {
    std::fprintf(stderr, "make_icons: cannot write %s\n", icoPath.c_str());
    return 1;
  }
  std::printf("%s\n", icoPath.c_str());
  return 0;
}
