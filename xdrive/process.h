#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "ui/geometry.h"

// Running and reaping the processes a test drives: a virtual X server of its
// own, and the program (or a window manager) started on it.
namespace xdrive {

using namespace std::chrono_literals;

// An X display of the tests' own, on a display number it picks itself.
class DisplayServer {
 public:
  virtual ~DisplayServer() = default;
  virtual const std::string& display() const = 0;
};

// An Xvfb server.
class VirtualServer final : public DisplayServer {
 public:
  explicit VirtualServer(ui::TSize screen = {1920, 1200});
  ~VirtualServer() override;
  VirtualServer(const VirtualServer&) = delete;
  VirtualServer& operator=(const VirtualServer&) = delete;

  const std::string& display() const override { return display_; }
  void kill();  // ends the server at once, as a crash would

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A child process started with DISPLAY set to `display` (unset where it is
// empty), and any further `environment` entries (NAME=value).
class Process {
 public:
  Process(const std::vector<std::string>& command, const std::string& display,
          const std::vector<std::string>& environment = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code once the process has ended within `timeout`; -1 where it
  // has not (it is then still running), -2 where it died from a signal.
  int waitForExit(std::chrono::milliseconds timeout);
  // What the process wrote to stderr, once it has ended.
  std::string errorOutput() const;
  // Writes a line to the process's standard input, a pipe held open until
  // the process object goes.
  void writeLine(const std::string& line);
  // Waits until the process has used no CPU for a while: it is waiting for
  // input. False where it was still busy after `timeout`.
  bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Its resident memory now (VmRSS), and the most it has had (VmHWM), in KiB.
  long residentKiB() const;
  long peakResidentKiB() const;

 private:
  long statusKiB(const std::string& field) const;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string errorFile_;
  int input_ = -1;
};

// The processes whose environment names `folder` as XDG_RUNTIME_DIR: those
// started in a runtime folder of their own and their children, however they
// were started (detached ones too), and nothing of anyone else's.
std::vector<pid_t> processesInRuntimeFolder(const std::string& folder);
// Ends them all with SIGKILL, again while any are left, since one may start
// another meanwhile (a D-Bus daemon starts services on demand); returns
// those still there after five seconds.
std::vector<pid_t> endProcessesInRuntimeFolder(const std::string& folder);

}  // namespace xdrive
