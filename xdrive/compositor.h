#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "xdrive/process.h"
#include "xdrive/x_client.h"

namespace xdrive {

// A Wayland compositor run headless with Xwayland: the X display an X11
// program gets on a Wayland desktop. It runs in a runtime folder of its own
// (XDG_RUNTIME_DIR), which also tells its processes apart: compositors start
// helpers of their own, detached, and when it goes it ends the compositor
// and whatever still has that folder in its environment, and nothing else.
// A process it cannot end is left, and named on stderr.
class HeadlessCompositor : public DisplayServer {
 public:
  ~HeadlessCompositor() override;
  HeadlessCompositor(const HeadlessCompositor&) = delete;
  HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

  const std::string& display() const override { return display_; }
  // The compositor's own output, as a person sees it.
  virtual Image output() = 0;
  // Why output() cannot be had on this machine, or nothing where it can.
  virtual std::string outputUnreadable() { return {}; }
  // The processes of its session now: the compositor and its helpers.
  std::vector<pid_t> processes() const;

 protected:
  // Makes the runtime folder; `name` names it and the compositor in errors.
  explicit HeadlessCompositor(const std::string& name);

  // Starts `command` in the runtime folder, its output to `log` there, and
  // waits until `displayName` (given the folder) finds the X display its
  // Xwayland answers on.
  template <class FindDisplay>
  void start(const std::vector<std::string>& command, const std::vector<std::string>& environment,
             FindDisplay displayName) {
    startUntil(command, environment, [&](const std::string& folder) {
      display_ = displayName(folder);
      return !display_.empty();
    });
  }
  // The same for a compositor with no X display: waits until `ready`
  // (given the folder) says it is.
  template <class Ready>
  void startUntil(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                  Ready ready) {
    launch(command, environment);
    while (!ready(runtimeDir_)) waitABit();
  }

  const std::string& runtimeDir() const { return runtimeDir_; }
  std::string log() const;  // what the compositor wrote so far

  // The Wayland socket's name in the runtime folder.
  static constexpr char kSocket[] = "wayland-newton-fractal";
  // A shell script for the compositor to start as its session's program
  // once its Xwayland answers: it writes the values of `variables` (DISPLAY,
  // say), one a line, into the runtime folder, then waits. It holds no
  // single quote, so that it can be quoted whole.
  std::string sessionScript(const std::vector<std::string>& variables) const;
  // The values the session's program wrote, in order; empty until it has.
  std::vector<std::string> toldBySession() const;

 private:
  void launch(const std::vector<std::string>& command, const std::vector<std::string>& environment);
  // Throws, the compositor ended, where it has ended or the time is up.
  void waitABit();

 protected:
  // Ends the compositor and its session (the destructor's work), for a
  // class whose own members the session's processes use.
  void end();

 private:

  std::string name_;
  std::string runtimeDir_;
  std::string display_;
  pid_t pid_ = -1;
  long waited_ = 0;
};

// Reads a whole file; empty where there is none.
std::string readFile(const std::string& path);

}  // namespace xdrive
