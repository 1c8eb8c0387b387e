#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// 8-bit RGBA pixels, row by row from the top, encoded as a PNG file; throws
// std::runtime_error where libpng cannot encode them.
std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

// Writes them to `path`.
// Returns false, with the reason in `error`, where the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

}  // namespace tools
