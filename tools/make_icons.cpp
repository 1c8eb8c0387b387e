// Renders the application icon at every size it ships in: the three basins
// around the origin, cut to a disc, 4 x 4 samples a pixel.
//   make_icons OUTPUT_DIR   writes OUTPUT_DIR/newton-fractal-SIZE.png
#include <cstdio>
#include <string>
#include <vector>

#include "render/newton_basins.h"
#include "render/newton_steps.h"
#include "tools/png_writer.h"

namespace {

constexpr int kSamples = 4;        // per pixel and axis
constexpr double kHalfSpan = 300;  // plane offsets (of 0.005 units) from the centre to an edge

std::vector<std::uint8_t> renderIcon(int size) {
  std::vector<std::uint8_t> rgba;
  const double radius = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double red = 0, blue = 0;
      int inside = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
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
      const double shadeScale = inside ? 1.0 / inside : 0;
      rgba.push_back(static_cast<std::uint8_t>(red * shadeScale + 0.5));
      rgba.push_back(0);
      rgba.push_back(static_cast<std::uint8_t>(blue * shadeScale + 0.5));
      rgba.push_back(static_cast<std::uint8_t>(255.0 * inside / (kSamples * kSamples) + 0.5));
    }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons OUTPUT_DIR\n");
    return 2;
  }
  for (const int size : {256, 128, 64, 48, 32, 16}) {
    const std::string path = std::string(argv[1]) + "/newton-fractal-" + std::to_string(size) + ".png";
    std::string error;
    if (!tools::writePng(path, size, size, renderIcon(size), error)) {
      std::fprintf(stderr, "make_icons: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
