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
#include <vector>

#include "xdrive/process_file.h"

namespace webdrive {
namespace {

using Clock = std::chrono::steady_clock;

// At most this many events are kept unasked for: a page that logs without
// end must not fill the memory of a test that never asks.
constexpr std::size_t kKeptEvents = 10000;

bool executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The processes whose command line names `folder`: the browser's crash
// handlers among them, which leave its process group (they start sessions
// of their own) but keep their database in the folder.
std::vector<pid_t> processesNaming(const std::string& folder) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string commandLine = xdrive::readProcessFile(std::stoi(name), "cmdline");
    if (commandLine.find(folder + "/") != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// A program killed outright (SIGKILL, or a signal it does not handle)
// cannot remove its browser's folder: the next browser removes the folders
// whose owner, the process that made them, has gone.
void removeAbandonedFolders() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
    if (!entry.path().filename().string().starts_with("webdrive-")) continue;
    std::ifstream owner(entry.path() / "owner");
    pid_t pid = 0;
    if (!(owner >> pid) || pid <= 0) continue;  // being made, or not ours
    if (::kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), error);
  }
}

}  // namespace

std::string findChromium() {
  const char* const path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = folder + "/" + name;
      if (executable(candidate)) return candidate;
    }
  }
  return "";
}

Browser::Browser() {
  const std::string program = findChromium();
  if (program.empty()) throw BrowserMissing("chromium is not installed (Debian's chromium package)");
  removeAbandonedFolders();
  char folder[] = "/tmp/webdrive-XXXXXX";
  if (!mkdtemp(folder)) throw std::runtime_error("cannot make a profile folder");
  folder_ = folder;
  std::ofstream(folder_ + "/owner") << getpid() << '\n';
  try {
    start(program);
    command("Browser.getVersion");
  } catch (...) {
    stop();
    throw;
  }
}

void Browser::start(const std::string& program) {
  const std::string errorFile = folder_ + "/stderr";

  std::vector<std::string> arguments{program,
                                     "--headless=new",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-extensions",
                                     "--disable-dev-shm-usage",
                                     "--hide-scrollbars",
                                     "--mute-audio",
                                     "--user-data-dir=" + folder_ + "/profile",
                                     "--remote-debugging-pipe"};
  // Its sandbox refuses to run as root; any other user keeps it.
  if (geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.push_back("about:blank");

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // What it keeps beyond its profile (its configuration and cache folders,
  // its crash handlers' database) in the folder too. Made before fork: the child of a threaded program
  // may not allocate.
  std::vector<std::string> settings{"XDG_CONFIG_HOME=" + folder_ + "/config", "XDG_CACHE_HOME=" + folder_ + "/cache"};
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry)
    if (std::string_view(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0 &&
        std::string_view(*entry).rfind("XDG_CACHE_HOME=", 0) != 0)
      environment.push_back(*entry);
  for (std::string& setting : settings) environment.push_back(setting.data());
  environment.push_back(nullptr);

  int toBrowser[2], fromBrowser[2];
  if (pipe2(toBrowser, O_CLOEXEC) != 0) fail("pipe");
  if (pipe2(fromBrowser, O_CLOEXEC) != 0) {
    close(toBrowser[0]);
    close(toBrowser[1]);
    fail("pipe");
  }
  // A browser that has ended must fail the command being written, not end
  // the program that writes it.
  signal(SIGPIPE, SIG_IGN);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent went before the line above
    // Out of the way of fds 3 and 4 first, then onto them (dup2 leaves the
    // copies open across exec).
    const int in = fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
    const int out = fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
    if (in < 0 || out < 0 || dup2(in, 3) != 3 || dup2(out, 4) != 4) _exit(127);
    const int devNull = open("/dev/null", O_RDWR);
    const int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    execve(argv[0], argv.data(), environment.data());
    _exit(127);
  }
  setpgid(pid_, pid_);  // as the child does: whichever runs first
  close(toBrowser[0]);
  close(fromBrowser[1]);
  commands_ = toBrowser[1];
  responses_ = fromBrowser[0];
}

Browser::~Browser() { stop(); }

void Browser::stop() {
  if (commands_ >= 0) close(commands_);
  if (responses_ >= 0) close(responses_);
  commands_ = responses_ = -1;
  if (pid_ > 0) {
    // The whole group: the browser and the renderer, GPU and utility
    // processes it started; then those that left the group.
    ::kill(-pid_, SIGKILL);
    for (const pid_t other : processesNaming(folder_)) ::kill(other, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

void Browser::fail(const std::string& what) const {
  std::string message = "chromium: " + what;
  std::ifstream errors(folder_ + "/stderr");
  std::string last, line;
  while (std::getline(errors, line))
    if (!line.empty()) last = line;
  if (!last.empty()) message += " (its last line on stderr: " + last + ")";
  throw std::runtime_error(message);
}

void Browser::send(const Json& message) {
  const std::string text = message.text() + '\0';
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t n = write(commands_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("the browser has ended");
    written += static_cast<std::size_t>(n);
  }
}

Json Browser::receive(Deadline deadline, const std::string& waitingFor) {
  for (;;) {
    const std::size_t end = received_.find('\0');
    if (end != std::string::npos) {
      Json message = Json::parse(std::string_view(received_).substr(0, end));
      received_.erase(0, end + 1);
      return message;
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
    if (n <= 0) fail("the browser has ended, waiting for " + waitingFor);
    received_.append(chunk, static_cast<std::size_t>(n));
  }
}

Json Browser::command(const std::string& method, Json params, const std::string& session,
                      std::chrono::milliseconds timeout) {
  const int id = nextId_++;
  Json message = Json::object({{"id", id}, {"method", method}, {"params", std::move(params)}});
  if (!session.empty()) message.set("sessionId", session);
  send(message);
  const Deadline deadline = Clock::now() + timeout;
  for (;;) {
    Json answer = receive(deadline, "answer to " + method);
    if (!answer.has("id")) {
      if (events_.size() == kKeptEvents) events_.pop_front();
      events_.push_back(std::move(answer));
      continue;
    }
    if (answer["id"].integer() != id) continue;  // a command given up on earlier
    if (answer.has("error")) fail(method + ": " + answer["error"]["message"].string());
    return answer["result"];
  }
}

Json Browser::waitForEvent(const std::string& method, const std::string& session, std::chrono::milliseconds timeout) {
  const auto matches = [&](const Json& event) {
    return event["method"].string() == method &&
           (session.empty() ? !event.has("sessionId")
                            : event.has("sessionId") && event["sessionId"].string() == session);
  };
  for (auto event = events_.begin(); event != events_.end(); ++event)
    if (matches(*event)) {
      Json params = (*event)["params"];
      events_.erase(event);
      return params;
    }
  const Deadline deadline = Clock::now() + timeout;
  for (;;) {
    Json event = receive(deadline, "event " + method);
    if (event.has("id")) continue;  // the answer to a command given up on
    if (matches(event)) return event["params"];
    if (events_.size() == kKeptEvents) events_.pop_front();
    events_.push_back(std::move(event));
  }
}

}  // namespace webdrive
