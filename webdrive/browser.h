#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>

#include "webdrive/json.h"

// Headless Chromium driven over its DevTools protocol, as the browser tests
// and the web demo drive the program's page: commands and their answers,
// and the events that come between them.
namespace webdrive {

using namespace std::chrono_literals;

// Chromium is not installed here: the tests that need it are skipped.
class BrowserMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The Chromium program on PATH (Debian's `chromium`), or "" where there is none.
std::string findChromium();

// A headless Chromium of its own, in a fresh profile folder, with its
// DevTools protocol on a pair of pipes (--remote-debugging-pipe: it reads
// commands from its fd 3 and writes answers and events to its fd 4, each
// message JSON ended by a NUL byte). It runs in a process group of its own,
// which is killed, and the profile removed, whichever way the object goes;
// it dies with the thread that started it too (PR_SET_PDEATHSIG).
class Browser {
 public:
  Browser();  // throws BrowserMissing, or std::runtime_error where it does not start
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Sends a command, to the browser or to a page's session, and waits for
  // its answer: its result, or std::runtime_error with DevTools' message.
  Json command(const std::string& method, Json params = Json::object(), const std::string& session = "",
               std::chrono::milliseconds timeout = 30s);
  // Waits for an event of `method` on `session`, and hands over its
  // parameters; events that come while commands wait are kept for it.
  // Throws std::runtime_error where none comes within `timeout`.
  Json waitForEvent(const std::string& method, const std::string& session, std::chrono::milliseconds timeout);
  // Its process group, and the folder of its profile: gone with the object.
  pid_t processGroup() const { return pid_; }
  const std::string& folder() const { return folder_; }
  // Forgets the events kept so far.
  void forgetEvents() { events_.clear(); }

 private:
  using Deadline = std::chrono::steady_clock::time_point;
  void start(const std::string& program);
  void send(const Json& message);
  Json receive(Deadline deadline, const std::string& waitingFor);  // the next message
  [[noreturn]] void fail(const std::string& what) const;  // with the end of the browser's stderr
  void stop();

  pid_t pid_ = -1;
  int commands_ = -1;   // our end of its fd 3
  int responses_ = -1;  // our end of its fd 4
  std::string folder_;  // the profile and the browser's stderr
  std::string received_;
  int nextId_ = 1;
  std::deque<Json> events_;
};

}  // namespace webdrive
