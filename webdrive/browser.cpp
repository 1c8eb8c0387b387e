#include "webdrive/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "xdrive/process_file.h"

namespace webdrive {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kFolderVariable[] = "NEWTON_FRACTAL_WEBDRIVE_FOLDER";

bool executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string onPath(std::initializer_list<const char*> names) {
  const char* const path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    for (const char* name : names)
      if (const std::string candidate = folder + "/" + name; executable(candidate)) return candidate;
  }
  return "";
}

std::string driverScript() { return NEWTON_FRACTAL_WEBDRIVE_DRIVER; }

// The processes whose environment names `folder` as the browser's folder,
// or whose command line names a file in it: Chromium starts its zygotes,
// and through them its renderers and services, with an environment of its
// own, but each with its profile folder (--user-data-dir) on its command line.
std::vector<pid_t> processesWithFolder(const std::string& folder) {
  std::vector<pid_t> found;
  const std::string entry = std::string(kFolderVariable) + "=" + folder;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Its entries, each ended by a NUL; one of them exactly ours.
    const std::string environment = '\0' + xdrive::readProcessFile(std::stoi(name), "environ");
    if (environment.find('\0' + entry + '\0') != std::string::npos ||
        xdrive::readProcessFile(std::stoi(name), "cmdline").find(folder + "/") != std::string::npos)
      found.push_back(std::stoi(name));
  }
  return found;
}

// Ends them with SIGKILL, again while any are left (one may start another
// meanwhile), for five seconds at most.
void endProcessesWithFolder(const std::string& folder) {
  const auto deadline = Clock::now() + 5s;
  for (auto left = processesWithFolder(folder); !left.empty() && Clock::now() < deadline;
       left = processesWithFolder(folder)) {
    for (const pid_t pid : left) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(10ms);  // an ended process's environment reads empty
  }
}

// A program killed outright (SIGKILL, or a signal it does not handle)
// cannot remove its browser's folder: the next browser removes the folders
// whose owner, the process that made them, has gone, and ends what still
// runs from them.
void removeAbandonedFolders() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
    if (!entry.path().filename().string().starts_with("webdrive-")) continue;
    std::ifstream owner(entry.path() / "owner");
    pid_t pid = 0;
    if (!(owner >> pid) || pid <= 0) continue;  // being made, or not ours
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
      endProcessesWithFolder(entry.path());
      std::filesystem::remove_all(entry.path(), error);
    }
  }
}

}  // namespace

std::string engineName(Engine engine) {
  switch (engine) {
    case Engine::chromium:
      return "chromium";
    case Engine::firefox:
      return "firefox";
    case Engine::webkit:
      return "webkit";
  }
  return "?";
}

std::string engineTitle(Engine engine) {
  switch (engine) {
    case Engine::chromium:
      return "Chromium";
    case Engine::firefox:
      return "Firefox ESR";
    case Engine::webkit:
      return "WebKitGTK";
  }
  return "?";
}

Engine engineNamed(const std::string& name) {
  for (const Engine engine : kEngines)
    if (engineName(engine) == name) return engine;
  throw std::invalid_argument("no browser engine " + name + " (chromium, firefox or webkit)");
}

std::string findChromium() { return onPath({"chromium", "chromium-browser"}); }

std::string missingEngine(Engine engine) {
  if (onPath({"node", "nodejs"}).empty()) return "node is not installed (Debian's nodejs)";
  switch (engine) {
    case Engine::chromium:
      if (findChromium().empty()) return "chromium is not installed (Debian's chromium)";
      break;
    case Engine::firefox:
      if (onPath({"firefox-esr"}).empty()) return "firefox-esr is not installed (Debian's firefox-esr)";
      break;
    case Engine::webkit:
      if (onPath({"WebKitWebDriver"}).empty()) return "WebKitWebDriver is not installed (Debian's webkit2gtk-driver)";
      if (onPath({"Xvfb"}).empty()) return "Xvfb is not installed (Debian's xvfb)";
      return "";
  }
  const std::filesystem::path packages = std::filesystem::path(driverScript()).parent_path() / "node_modules";
  if (!std::filesystem::exists(packages / "puppeteer-core" / "package.json"))
    return "puppeteer-core is not installed in " + packages.string() + " (scripts/install-webdrive installs it)";
  return "";
}

Browser::Browser(Engine engine) : engine_(engine) {
  if (const std::string why = missingEngine(engine); !why.empty()) throw BrowserMissing(why);
  removeAbandonedFolders();
  char folder[] = "/tmp/webdrive-XXXXXX";
  if (!mkdtemp(folder)) throw std::runtime_error("cannot make a browser folder");
  folder_ = folder;
  std::ofstream(folder_ + "/owner") << getpid() << '\n';
  try {
    start();
    const Json ready = Json::parse(receiveLine(Clock::now() + 120s, "the browser's start"));
    if (ready.has("missing")) throw BrowserMissing(ready["missing"].string());
    if (!ready.has("ready"))
      fail("it did not start: " + (ready.has("failed") ? ready["failed"].string() : ready.text()));
  } catch (...) {
    stop();
    throw;
  }
}

void Browser::start() {
  for (const char* sub : {"/config", "/cache", "/home", "/tmp"}) std::filesystem::create_directory(folder_ + sub);
  std::vector<std::string> arguments{onPath({"node", "nodejs"}), driverScript(), engineName(engine_), folder_};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // What the browser keeps beyond its profile (its configuration, cache,
  // home and temporary files) in the folder too, and the folder's name for
  // finding all it starts. Made before fork: the child of a threaded
  // program may not allocate.
  std::vector<std::string> settings{std::string(kFolderVariable) + "=" + folder_,
                                    "XDG_CONFIG_HOME=" + folder_ + "/config",
                                    "XDG_CACHE_HOME=" + folder_ + "/cache",
                                    "HOME=" + folder_ + "/home",
                                    "TMPDIR=" + folder_ + "/tmp",
                                    std::string("NEWTON_FRACTAL_ATSPI_TREE=") + NEWTON_FRACTAL_ATSPI_TREE};
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view setting(*entry);
    bool replaced = false;
    for (const std::string& ours : settings)
      replaced = replaced || setting.starts_with(ours.substr(0, ours.find('=') + 1));
    if (!replaced) environment.push_back(*entry);
  }
  for (std::string& setting : settings) environment.push_back(setting.data());
  environment.push_back(nullptr);
  const std::string errorFile = folder_ + "/stderr";

  int toDriver[2], fromDriver[2];
  if (pipe2(toDriver, O_CLOEXEC) != 0) fail("pipe");
  if (pipe2(fromDriver, O_CLOEXEC) != 0) {
    close(toDriver[0]);
    close(toDriver[1]);
    fail("pipe");
  }
  // A driver that has ended must fail the command being written, not end
  // the program that writes it.
  signal(SIGPIPE, SIG_IGN);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent went before the line above
    const int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(toDriver[0], STDIN_FILENO);  // dup2 leaves the copies open across exec
    dup2(fromDriver[1], STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    execve(argv[0], argv.data(), environment.data());
    _exit(127);
  }
  setpgid(pid_, pid_);  // as the child does: whichever runs first
  close(toDriver[0]);
  close(fromDriver[1]);
  commands_ = toDriver[1];
  responses_ = fromDriver[0];
}

Browser::~Browser() { stop(); }

std::vector<pid_t> Browser::processesIn(const std::string& folder) { return processesWithFolder(folder); }

void Browser::stop() {
  // Its stdin closed, the driver closes the browser as its library does,
  // and ends; whatever is left then is killed.
  if (commands_ >= 0) close(commands_);
  commands_ = -1;
  if (pid_ > 0) {
    int status;
    const auto deadline = Clock::now() + 20s;
    while (waitpid(pid_, &status, WNOHANG) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ::kill(-pid_, SIGKILL);
    waitpid(pid_, &status, WNOHANG);
    pid_ = -1;
  }
  if (responses_ >= 0) close(responses_);
  responses_ = -1;
  if (!folder_.empty()) {
    endProcessesWithFolder(folder_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

void Browser::fail(const std::string& what) const {
  std::string message = engineName(engine_) + ": " + what;
  std::ifstream errors(folder_ + "/stderr");
  std::string last, line;
  while (std::getline(errors, line))
    if (!line.empty()) last = line;
  if (!last.empty()) message += " (the driver's last line on stderr: " + last + ")";
  throw std::runtime_error(message);
}

std::string Browser::receiveLine(Deadline deadline, const std::string& waitingFor) {
  for (;;) {
    const std::size_t end = received_.find('\n');
    if (end != std::string::npos) {
      std::string line = received_.substr(0, end);
      received_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) fail("no " + waitingFor + " in time");
    pollfd ready{responses_, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;
    char chunk[65536];
    const ssize_t n = read(responses_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("the driver has ended, waiting for " + waitingFor);
    received_.append(chunk, static_cast<std::size_t>(n));
  }
}

Json Browser::command(const std::string& op, Json params, std::chrono::milliseconds timeout) {
  const int id = nextId_++;
  params.set("id", id);
  params.set("op", op);
  const std::string text = params.text() + '\n';
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t n = write(commands_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("the driver has ended");
    written += static_cast<std::size_t>(n);
  }
  const Deadline deadline = Clock::now() + timeout;
  for (;;) {
    const Json answer = Json::parse(receiveLine(deadline, "answer to " + op));
    if (answer["id"].isNull() || answer["id"].integer() != id) continue;  // a command given up on earlier
    if (answer.has("error")) {
      const std::string what = op + ": " + answer["error"].string();
      if (answer.has("crashed") && answer["crashed"].boolean()) throw EngineCrashed(engineTitle(engine_) + ": " + what);
      throw std::runtime_error(engineTitle(engine_) + ": " + what);
    }
    return answer["value"];
  }
}

}  // namespace webdrive
