#pragma once

#include <sys/types.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "webdrive/json.h"

// A browser engine driven as the browser tests, the web demo and the
// benchmark drive the program's page: Chromium and Firefox ESR through
// puppeteer-core, WebKitGTK through WebKitWebDriver, all behind one small
// node program of the project's (driver.mjs), which takes one command a
// line and answers each.
namespace webdrive {

using namespace std::chrono_literals;

enum class Engine { chromium, firefox, webkit };
inline constexpr Engine kEngines[] = {Engine::chromium, Engine::firefox, Engine::webkit};

// "chromium", "firefox" or "webkit", as the driver and the tests' names
// call them; and the engine's name for people ("Firefox ESR").
std::string engineName(Engine engine);
std::string engineTitle(Engine engine);
// The engine named so; throws std::invalid_argument for another name.
Engine engineNamed(const std::string& name);

// Why the engine cannot be driven here (its browser, node or the driver's
// node packages missing), or "" where it can.
std::string missingEngine(Engine engine);
// The Chromium program on PATH (Debian's `chromium`), or "" where there is none.
std::string findChromium();

// The engine is not installed here: the tests that need it are skipped.
class BrowserMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The engine itself crashed (WebKit's web process, say), not the page: a
// test may do that step again once in a fresh browser.
class EngineCrashed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A browser of its own, in a fresh folder (its profile, its configuration
// and cache, and its driver's stderr), driven by driver.mjs under node. The
// driver and everything it starts carry that folder's name in their
// environment (NEWTON_FRACTAL_WEBDRIVE_FOLDER) or a file of it on their
// command line, which is how they are all found and ended, detached ones
// too, whichever way the object goes; the
// driver dies with the thread that started it (PR_SET_PDEATHSIG), and the
// next browser removes the folder of a program killed outright.
class Browser {
 public:
  explicit Browser(Engine engine = Engine::chromium);  // throws BrowserMissing, or std::runtime_error
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Sends a command to the driver and waits for its answer: its value, or
  // EngineCrashed, or std::runtime_error with the driver's message.
  Json command(const std::string& op, Json params = Json::object(), std::chrono::milliseconds timeout = 180s);

  Engine engine() const { return engine_; }
  const std::string& folder() const { return folder_; }
  // The processes that carry the folder's name in their environment: this
  // browser's, or those of one whose folder that was.
  std::vector<pid_t> processes() const { return processesIn(folder_); }
  static std::vector<pid_t> processesIn(const std::string& folder);

 private:
  using Deadline = std::chrono::steady_clock::time_point;
  void start();
  std::string receiveLine(Deadline deadline, const std::string& waitingFor);
  [[noreturn]] void fail(const std::string& what) const;  // with the end of the driver's stderr
  void stop();

  Engine engine_;
  pid_t pid_ = -1;
  int commands_ = -1;   // the driver's stdin
  int responses_ = -1;  // its stdout
  std::string folder_;
  std::string received_;
  int nextId_ = 1;
};

}  // namespace webdrive
