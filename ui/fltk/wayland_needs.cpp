#include "ui/fltk/wayland_needs.h"

#include <FL/Enumerations.H>

// FLTK 1.3 has no Wayland client: nothing here to build.
#if FL_MAJOR_VERSION == 1 && FL_MINOR_VERSION >= 4
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ui::fltk::wayland {
namespace {

// The compositor FLTK would connect to, as a person would name it.
std::string compositorName() {
  const char* const name = std::getenv("WAYLAND_DISPLAY");
  return name && *name ? name : "wayland-0";
}

// What of its needs the compositor at WAYLAND_DISPLAY does not offer, as
// the list a message names ("" where it offers all): FLTK 1.4's client
// takes each of them for granted (without a seat it crashes).
std::string missingForFltk() {
  wl_display* const display = wl_display_connect(nullptr);
  if (!display) return "connection";
  std::vector<std::string> offered;
  static const wl_registry_listener listener{
      [](void* names, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
        static_cast<std::vector<std::string>*>(names)->emplace_back(interface);
      },
      [](void*, wl_registry*, std::uint32_t) {}};
  wl_registry* const registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &offered);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return "answer";
  std::string missing;
  for (const char* needed : {"wl_compositor", "wl_shm", "xdg_wm_base", "wl_seat"}) {
    if (std::find(offered.begin(), offered.end(), needed) != offered.end()) continue;
    if (!missing.empty()) missing += ", ";
    missing += needed;
  }
  return missing;
}

}  // namespace

std::string whyFltkCannotConnect() {
  const std::string missing = missingForFltk();
  if (missing.empty()) return "";
  const std::string compositor = "the Wayland compositor \"" + compositorName() + "\"";
  return missing == "connection" ? "cannot connect to " + compositor
         : missing == "answer"   ? compositor + " does not answer"
                                 : compositor + " offers no " + missing;
}

}  // namespace ui::fltk::wayland
#endif
