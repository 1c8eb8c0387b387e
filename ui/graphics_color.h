#pragma once

#include <cstdint>

namespace ui {

// A colour as the component layer passes it around: red in the low byte,
// green in the next, blue in the third, the top byte zero.
using TGraphicsColor = std::uint32_t;

constexpr TGraphicsColor RGBToColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return TGraphicsColor{red} | TGraphicsColor{green} << 8 | TGraphicsColor{blue} << 16;
}

constexpr std::uint8_t Red(TGraphicsColor colour) { return colour & 0xFF; }
constexpr std::uint8_t Green(TGraphicsColor colour) { return colour >> 8 & 0xFF; }
constexpr std::uint8_t Blue(TGraphicsColor colour) { return colour >> 16 & 0xFF; }

inline constexpr TGraphicsColor clBlack = RGBToColor(0, 0, 0);
inline constexpr TGraphicsColor clWhite = RGBToColor(255, 255, 255);

}  // namespace ui
