#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xdrive/process.h"

namespace xdrive {

// A window manager of the tests' own on an X display. It runs in a folder of
// its own, which is its home, its settings' and its runtime folder: it reads
// no one else's settings, and whatever it starts, detached helpers and a
// D-Bus session among them, is found by that folder and ended with it.
class WindowManager {
 public:
  // Runs `command` (in a D-Bus session of its own where `ownBus` says so)
  // once `files` (name and text) are written into the folder; "{folder}" in
  // an argument or a file stands for the folder.
  WindowManager(std::vector<std::string> command, const std::string& display,
                std::vector<std::pair<std::string, std::string>> files = {}, bool ownBus = false);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  const std::string& folder() const { return folder_; }
  // Whether it still runs, and what it wrote to stderr.
  bool running() { return process_->waitForExit(0ms) == -1; }
  std::string errorOutput() const { return process_->errorOutput(); }

 private:
  std::string folder_;
  std::unique_ptr<Process> process_;
};

}  // namespace xdrive
