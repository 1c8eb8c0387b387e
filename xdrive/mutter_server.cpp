#include "xdrive/mutter_server.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "xdrive/x_client.h"

namespace xdrive {
namespace {

// mutter's cookie for its Xwayland, once it has written it.
std::string authorityIn(const std::string& runtimeDir) {
  for (const auto& file : std::filesystem::directory_iterator(runtimeDir))
    if (file.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) return file.path();
  return {};
}

}  // namespace

MutterServer::MutterServer(ui::TSize output) : HeadlessCompositor("mutter") {
  if (const char* authority = std::getenv("XAUTHORITY")) {
    hadAuthority_ = true;
    previousAuthority_ = authority;
  }
  // mutter starts the session's program once Xwayland answers.
  start({"dbus-run-session", "--", "mutter", "--headless", "--wayland", "--virtual-monitor",
         std::to_string(output.width) + "x" + std::to_string(output.height), "--wayland-display", kSocket, "--", "sh",
         "-c", sessionScript({"DISPLAY"})},
        {"XDG_CONFIG_HOME=" + runtimeDir() + "/config", "XDG_CACHE_HOME=" + runtimeDir() + "/cache",
         "XDG_DATA_HOME=" + runtimeDir() + "/data"},
        [this](const std::string& folder) {
          const std::vector<std::string> told = toldBySession();
          const std::string authority = authorityIn(folder);
          if (told.empty() || authority.empty()) return std::string();
          setenv("XAUTHORITY", authority.c_str(), 1);
          return told[0];
        });
  // Its Xwayland answers before mutter manages its windows: mutter 48 has
  // them framed by a client of its own (mutter-x11-frames), and a program
  // that maps its window before that client is there ends at once. Ready
  // once a window of ours is framed.
  if (!Screen(display()).waitForWindowManager(std::chrono::seconds(60)))
    throw std::runtime_error("mutter framed no window within a minute; it wrote:\n" + log());
}

MutterServer::~MutterServer() {
  if (hadAuthority_)
    setenv("XAUTHORITY", previousAuthority_.c_str(), 1);
  else
    unsetenv("XAUTHORITY");
}

Image MutterServer::output() {
  throw std::logic_error("mutter shows its output only as a PipeWire screen cast, which the tests do not read");
}

}  // namespace xdrive
