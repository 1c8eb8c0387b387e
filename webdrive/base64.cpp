/*
 * Decodes base64 by shifting six bits per character into an accumulator and taking a byte out
 * whenever eight are waiting.
 */
#include "webdrive/base64.h"

#include <stdexcept>

namespace webdrive {

std::string decodeBase64(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  unsigned bits = 0;
  int count = 0;
  std::size_t at = 0;
  for (; at < text.size() && text[at] != '='; ++at) {
    const char c = text[at];
    unsigned value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else throw std::runtime_error("not base64");
    // Bits already used stay above count until the mask drops them. For "TWE=" count reaches 6, 12
    // and 10, giving 'M' and 'a'; the two bits left over are ignored.
    bits = bits << 6 | value;
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>(bits >> count & 0xFF);
    }
  }
  for (; at < text.size(); ++at)
    if (text[at] != '=') throw std::runtime_error("not base64: text after its padding");
  return bytes;
}

}  // namespace webdrive
