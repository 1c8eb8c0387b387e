/*
 * Looks up a built-in resource by exact, case-sensitive name in a linear scan; first match wins.
 */
#include "ui/embedded_resources.h"

namespace ui {

std::string_view FindEmbeddedResource(std::string_view name) {
  for (const EmbeddedResource& resource : EmbeddedResources())
    if (name == resource.name) return {reinterpret_cast<const char*>(resource.data), resource.size};
  return {};
}

}  // namespace ui
