#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace ui {

// A file the build placed inside the executable, under a resource name.
struct EmbeddedResource {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

// Defined by the file the build generates for each executable.
std::span<const EmbeddedResource> EmbeddedResources();

// The bytes of the named resource; empty where there is none.
std::string_view FindEmbeddedResource(std::string_view name);

}  // namespace ui
