// Prints what assistive technology is given of the applications on the
// accessibility bus (found as libatspi finds it: AT_SPI_BUS_ADDRESS, or
// through the session bus): each object, with its role, its name, whether
// it is busy and its depth in the tree (the applications at 0), in the
// tree's order, one JSON array on stdout. The browser
// driver reads Firefox's and WebKit's pages through it, as a screen reader
// would.
//   webdrive_atspi_tree
#include <atspi/atspi.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Enough for a browser's window and page; a tree that goes on beyond it is cut.
constexpr int kMostObjects = 20000;

std::string owned(gchar* text) {
  std::string copy = text ? text : "";
  g_free(text);
  return copy;
}

void walk(AtspiAccessible* accessible, nlohmann::json& out, int depth) {
  if (out.size() >= kMostObjects || depth > 200) return;
  AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
  const bool busy = states && atspi_state_set_contains(states, ATSPI_STATE_BUSY);
  if (states) g_object_unref(states);
  out.push_back({{"role", owned(atspi_accessible_get_role_name(accessible, nullptr))},
                 {"name", owned(atspi_accessible_get_name(accessible, nullptr))},
                 {"busy", busy},
                 {"depth", depth}});
  const gint count = atspi_accessible_get_child_count(accessible, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr);
    if (!child) continue;
    walk(child, out, depth + 1);
    g_object_unref(child);
  }
}

}  // namespace

int main() {
  if (atspi_init() > 1) {
    std::fprintf(stderr, "webdrive_atspi_tree: no accessibility bus\n");
    return 1;
  }
  nlohmann::json out = nlohmann::json::array();
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint count = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!application) continue;
    walk(application, out, 0);
    g_object_unref(application);
  }
  g_object_unref(desktop);
  std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  return 0;
}
