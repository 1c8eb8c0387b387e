#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Writes 8-bit RGBA pixels, row by row from the top, as a PNG file.
// Returns false, with the reason in `error`, where the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

}  // namespace tools
