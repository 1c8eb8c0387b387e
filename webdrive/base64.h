#pragma once

#include <string>
#include <string_view>

namespace webdrive {

// The bytes that base64 text (RFC 4648, with or without padding) stands
// for, as DevTools sends binary data; throws std::runtime_error on any
// other character.
std::string decodeBase64(std::string_view text);

}  // namespace webdrive
