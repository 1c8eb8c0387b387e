#pragma once

#include <string>

#include "xdrive/x_client.h"

namespace xdrive {

// A PNG file's pixels (its alpha dropped); throws std::runtime_error where
// it cannot be read or decoded.
Image readPng(const std::string& path);

}  // namespace xdrive
