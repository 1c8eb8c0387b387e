/*
 * Runs a window manager in a fresh temporary folder and cleans up after it. The constructor makes
 * the folder, writes the settings files, fills the folder's path into files and arguments, and
 * starts the command with its home and XDG folders pointing there. The destructor works in the
 * reverse order: processes first, the folder last.
 */
#include "xdrive/window_manager.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace xdrive {
namespace {

std::string withFolder(std::string text, const std::string& folder) {
  const std::string placeholder = "{folder}";
  // The search resumes behind the inserted path, so text that came from `folder` is not itself
  // searched.
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + folder.size()))
    text.replace(at, placeholder.size(), folder);
  return text;
}

}  // namespace

WindowManager::WindowManager(std::vector<std::string> command, const std::string& display,
                             std::vector<std::pair<std::string, std::string>> files, bool ownBus) {
  std::string folder = "/tmp/window-manager-newton-fractal-XXXXXX";
  // mkdtemp creates the folder and overwrites the X's in place, so `folder` holds the real path
  // only after this call.
  if (!mkdtemp(folder.data())) throw std::runtime_error("mkdtemp");
  folder_ = folder;
  for (auto& [name, text] : files) {
    const std::filesystem::path path = folder_ + "/" + name;
    // A name may hold subfolders, such as "config/a/b.xml", and ofstream does not create them.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << withFolder(text, folder_);
  }
  for (std::string& argument : command) argument = withFolder(argument, folder_);
  if (ownBus) command.insert(command.begin(), {"dbus-run-session", "--"});
  // Its output goes with its errors, not to the test's own output, which a
  // process left running would hold open.
  command.insert(command.begin(), {"sh", "-c", "exec \"$@\" >&2", "sh"});
  // The command now reads sh, then dbus-run-session if asked for, then the window manager. The
  // last "sh" inserted is the script's $0, so "$@" starts at the real command.
  process_ = std::make_unique<Process>(command, display,
                                       std::vector<std::string>{"HOME=" + folder_, "XDG_RUNTIME_DIR=" + folder_,
                                                                "XDG_CONFIG_HOME=" + folder_ + "/config",
                                                                "XDG_CACHE_HOME=" + folder_ + "/cache",
                                                                "XDG_DATA_HOME=" + folder_ + "/data"});
}

WindowManager::~WindowManager() {
  for (const pid_t left : endProcessesInRuntimeFolder(folder_))
    std::fprintf(stderr, "the window manager's process %d (in %s) could not be ended and is left\n", left,
                 folder_.c_str());
  process_.reset();
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace xdrive
